#!/usr/bin/env bash
# The fuzz targets, built with clang (libFuzzer with AddressSanitizer and UBSan) in build/fuzz:
#   ./scripts/fuzz.sh build                                   builds every target and the seeds
#   ./scripts/fuzz.sh run <target> [seconds] [options...]      runs one (600 s unless told)
# Targets: png gif jpeg svg bmp metafile metafileplayer zip settings formtext menus elements format fieldcodes rtf
# textload write cod xml docx odt doc sfnt hotkeys; options go to libFuzzer. Several targets may run at once after one build. The inputs a run finds gather in
# build/fuzz/corpus/<target>; findings go to build/fuzz/findings/<target>-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
case "${1:-}" in
  build)
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_COMPILER=clang -DZEX_SANITIZE=ON -DZEX_FUZZ=ON >/dev/null
    cmake --build "$build" -j "${JOBS:-4}"
    ;;
  run)
    target=${2:?usage: fuzz.sh run <target> [seconds] [libFuzzer options...]}
    seconds=${3:-600}
    shift $(($# < 3 ? $# : 3))
    program="$build/fuzz/fuzz_$target"
    [ -x "$program" ] || { echo "no $program: run ./scripts/fuzz.sh build first" >&2; exit 2; }
    # Every folder of seeds the target has: kept with the test data, or made by the build.
    seeds=()
    for dir in "$root/tests/data/gfx/seeds/$target" "$root/tests/data/document/seeds/$target" \
        "$root/tests/data/files/seeds/$target" "$root/tests/data/formats/seeds/$target" "$build/fuzz/seeds/$target"; do
      [ -d "$dir" ] && seeds+=("$dir")
    done
    [ "$target" = rtf ] && seeds+=("$root/tests/data/rtf/seeds")
    [ "$target" = metafileplayer ] && seeds+=("$root/tests/data/gfx/seeds/metafile")
    [ ${#seeds[@]} -gt 0 ] || { echo "no seeds for $target" >&2; exit 2; }
    # A target's dictionary (fuzz/<target>.dict) gives the fuzzer the words of its input.
    [ -f "$root/fuzz/$target.dict" ] && set -- -dict="$root/fuzz/$target.dict" "$@"
    mkdir -p "$build/corpus/$target" "$build/findings"
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    # The target that draws text through the system's SVG renderer meets its text stack's own
    # leaks (fuzz/system-leaks.supp); it unwinds fully so that the suppression sees whole stacks.
    case "$target" in
      svg)
        export ASAN_OPTIONS=${ASAN_OPTIONS:-fast_unwind_on_malloc=0:malloc_context_size=64}
        export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/system-leaks.supp:print_suppressions=0}
        ;;
    esac
    exec "$program" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$target-" "$@" "$build/corpus/$target" "${seeds[@]}"
    ;;
  *)
    echo "usage: fuzz.sh build | fuzz.sh run <target> [seconds] [libFuzzer options...]" >&2
    exit 2
    ;;
esac
