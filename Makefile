# The two set-up commands of the README: `make demo` and `make check`.
JOBS ?= $(shell nproc)
# Where `make install` puts bin/lakelight and the tools.
PREFIX ?= /usr/local

.PHONY: all deps release asan install demo check test-release test-asan lint format docs bench \
	clean fuzz-build fuzz fuzz-ci

all: release

deps:
	@tools/install-deps.sh

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

# Installs the engine and every tool into $(PREFIX)/bin (make install PREFIX=$$HOME/.local).
install: release
	cmake --install build/release --prefix "$(PREFIX)"

# Builds everything and renders the bundled view: a round lake seen from its bank.
demo: release
	build/release/bin/lakelight-view examples/lake-view/scene.toml -o examples/lake-view/out
	@echo "the picture: examples/lake-view/out/view.png (and plan.png, view.json beside it)"

test-release: release
	ctest --preset release -j $(JOBS)

test-asan: asan
	ctest --preset asan -j $(JOBS)

# Every check CI makes: formatting, then the tests under the sanitizers and in release.
check: lint test-asan test-release

lint: deps
	@files=$$(git ls-files '*.cpp' '*.h'); \
	if ! clang-format --dry-run --Werror $$files; then \
	  echo "formatting differs: run 'make format'" >&2; exit 1; fi

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Writes docs/file-formats.md again from the layout table; a test fails while it is stale.
docs: release
	build/release/bin/lakelight-scene docs > docs/file-formats.md.tmp
	mv docs/file-formats.md.tmp docs/file-formats.md

bench: release
	@for b in build/release/bin/*_bench; do echo "== $$b"; $$b; done

# The libFuzzer targets of fuzz/ (clang), not part of the normal build. `make fuzz` runs each
# for FUZZ_TIME seconds; `make fuzz-ci` each for a short fixed budget, as CI does.
FUZZ_TIME ?= 300
FUZZ_TARGETS = param_reader_fuzz mode_run_fuzz scene_build_fuzz png_result_fuzz phase_paste_fuzz \
	view_scene_fuzz view_spectrum_fuzz sweep_plan_fuzz sweep_manifest_fuzz explore_state_fuzz
fuzz-build: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target $(FUZZ_TARGETS)

fuzz: fuzz-build
	fuzz/run.sh --time $(FUZZ_TIME)

fuzz-ci: fuzz-build
	fuzz/run.sh --runs 30000 --time 20

clean:
	rm -rf build
