#!/usr/bin/env bash
# Runs every bundled example and draws it: docs/gallery/<example>.png and docs/gallery.md.
#
# An example is a folder examples/<example>/ with its parameter file and a README.md whose
# first line is its title ending in "(mode X)", X the mode letter, or in "(lakelight-view)"
# for a view scene (scene.toml, drawn by lakelight-view: its view.png and plan.png); the first paragraph after
# the title says what the scene is and becomes the example's line in the gallery. Each
# example runs in a temporary copy of its folder, so examples/ is left as it was. The engine
# ends with status 1 when it wrote its result (the callers' convention), lakelight-png with 0
# when it wrote the picture (the usual one). The pictures are shrunk to at most
# GALLERY_MAX_SIDE pixels a side (480 unless set). Nothing in docs/ changes unless every
# example ran and was drawn. Run it after `make release`; rerun it when an example is added
# or changed.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${LAKELIGHT_BIN:-$root/build/release/bin}
engine=$bin/lakelight
picture=$bin/lakelight-png
view=$bin/lakelight-view
max_side=${GALLERY_MAX_SIDE:-480}

for program in "$engine" "$picture" "$view"; do
    [ -x "$program" ] || { echo "make-gallery: $program is missing; run make release" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/gallery"
failed=0

{
    echo "# Gallery"
    echo
    echo "Every bundled example of [examples/](../examples/), run by the engine and drawn by"
    echo "\`lakelight-png\` (see [pictures.md](pictures.md) for what the pictures show and how"
    echo "they are exposed). Made by \`tools/make-gallery.sh\`, which runs every folder"
    echo "\`examples/<name>/\` whose README.md title ends in \"(mode X)\"; rerun it after adding"
    echo "or changing an example. Pictures larger than $max_side pixels a side are shrunk."
} > "$work/gallery.md"

for folder in "$root"/examples/*/; do
    name=$(basename "$folder")
    readme=$folder/README.md
    if [ ! -f "$readme" ]; then
        echo "make-gallery: examples/$name has no README.md (title ending in \"(mode X)\")" >&2
        failed=1
        continue
    fi
    # A sweep makes tables of many runs, not a picture of its own.
    if [ -f "$folder/sweep.toml" ]; then
        echo "examples/$name: a sweep (lakelight-sweep), no picture"
        continue
    fi
    title=$(head -n 1 "$readme" | sed 's/^#[[:space:]]*//')
    # The first paragraph after the title, on one line.
    scene=$(awk 'NR == 1 { next }
                 /^[[:space:]]*$/ { if (started) exit; next }
                 { started = 1; sub(/^[[:space:]]+/, ""); printf "%s%s", sep, $0; sep = " " }' "$readme")
    # A view scene: lakelight-view ends with status 0 when it wrote the picture.
    if head -n 1 "$readme" | grep -q '(lakelight-view)[[:space:]]*$'; then
        # Run on the scene where it is (its spectra are named relative to it), the pictures
        # going to the temporary folder.
        if ! "$view" "$folder/scene.toml" -o "$work/$name/out" > /dev/null; then
            echo "make-gallery: lakelight-view in examples/$name failed" >&2
            failed=1
            continue
        fi
        cp "$work/$name/out/view.png" "$work/gallery/$name.png"
        cp "$work/$name/out/plan.png" "$work/gallery/$name-plan.png"
        echo "examples/$name, lakelight-view: docs/gallery/$name.png and $name-plan.png"
        {
            echo
            echo "## $title"
            echo
            echo "![$name](gallery/$name.png)"
            echo
            echo "![$name-plan](gallery/$name-plan.png)"
            echo
            echo "[examples/$name](../examples/$name/): $scene"
        } >> "$work/gallery.md"
        continue
    fi
    # "(mode X)", or "(modes X and Y)" for an example whose modes run one after the other.
    modes=$(head -n 1 "$readme" |
            sed -n -e 's/.*(mode \([A-Z]\))[[:space:]]*$/\1/p' \
                   -e 's/.*(modes \([A-Z]\) and \([A-Z]\))[[:space:]]*$/\1 \2/p')
    if [ -z "$modes" ]; then
        echo "make-gallery: examples/$name/README.md: the first line must end in \"(mode X)\"" \
             "or \"(modes X and Y)\"" >&2
        failed=1
        continue
    fi

    cp -r "$folder" "$work/$name"
    pictures=()
    for mode in $modes; do
        (cd "$work/$name" && "$engine" "$mode" < /dev/null > /dev/null)
        status=$?
        if [ "$status" -ne 1 ]; then
            echo "make-gallery: lakelight $mode in examples/$name ended with status $status" \
                 "(1 means written)" >&2
            failed=1
            continue 2
        fi
        # Mode H writes a phase table and a spectrum, not an image.
        [ "$mode" = H ] && continue
        png=$name.png
        [ "$modes" = "${modes% *}" ] || png=$name-$mode.png
        if ! report=$(cd "$work/$name" &&
                      "$picture" "$mode" --max-side "$max_side" -o "$work/gallery/$png"); then
            echo "make-gallery: lakelight-png $mode in examples/$name failed" >&2
            failed=1
            continue 2
        fi
        echo "examples/$name, mode $mode: ${report/$work\//docs/}"
        pictures+=("$png")
    done
    [ ${#pictures[@]} -eq 0 ] && continue
    {
        echo
        echo "## $title"
        echo
        for png in "${pictures[@]}"; do echo "![${png%.png}](gallery/$png)"; done
        echo
        echo "[examples/$name](../examples/$name/): $scene"
    } >> "$work/gallery.md"
done

if [ "$failed" -ne 0 ]; then
    echo "make-gallery: docs/ left as it was" >&2
    exit 1
fi
mkdir -p "$root/docs/gallery"
rm -f "$root"/docs/gallery/*.png
cp "$work"/gallery/*.png "$root/docs/gallery/"
cp "$work/gallery.md" "$root/docs/gallery.md"
echo "make-gallery: wrote docs/gallery.md and $(ls "$work"/gallery/*.png | wc -l) pictures in docs/gallery/"
