#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs every program from there: each
# prints its version, and the installed engine and picture tool draw the sky table
# example in a run folder of their own.
#   install_test.sh <build folder> <source folder> <version>
set -u
build=$1 source=$2 version=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
# The engine prints its version on standard error (its standard output is reserved for
# what callers read), every tool on standard output; the other stream stays empty.
for program in lakelight lakelight-png lakelight-scene lakelight-phase-table lakelight-view \
    lakelight-sweep lakelight-explore; do
    [ -x "$prefix/bin/$program" ] || fail "$program is not installed in $prefix/bin"
    "$prefix/bin/$program" --version >"$prefix/out" 2>"$prefix/err"
    status=$?
    out=$(cat "$prefix/out") err=$(cat "$prefix/err")
    if [ "$program" = lakelight ]; then
        expected_out="" expected_err="$program $version"
    else
        expected_out="$program $version" expected_err=""
    fi
    [ "$out" = "$expected_out" ] ||
        fail "$program --version printed \"$out\" on standard output, not \"$expected_out\""
    [ "$err" = "$expected_err" ] ||
        fail "$program --version printed \"$err\" on standard error, not \"$expected_err\""
    [ $status -eq 0 ] || fail "$program --version ended with status $status"
done

run="$prefix/run"
mkdir "$run" && cd "$run" || fail "no run folder"
PATH="$prefix/bin:$PATH"
[ "$(command -v lakelight)" = "$prefix/bin/lakelight" ] || fail "lakelight is not found on the PATH"
lakelight-scene build "$source/examples/sky-table/scene.toml" -o . >/dev/null ||
    fail "the installed lakelight-scene did not build the sky table scene"
lakelight T
status=$?
[ $status -eq 1 ] || fail "the installed engine ended mode T with status $status, not 1"
lakelight-png T >/dev/null || fail "the installed lakelight-png did not draw the table"
[ -s Dest_Making_Table_SolarColor.png ] || fail "no PNG"
exit 0
