#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and UBSan) and runs
# every test through ctest. Extra arguments go to ctest (for example -R Memory). A run without
# arguments then runs the tests of the threaded pieces once more under ThreadSanitizer, in a
# build folder of their own (build/tsan).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/test"
# Clones in other folders share cached objects.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEX_SANITIZE=ON -DZEX_TESTS=ON -DZEX_BENCH=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Tests never use the user's display, sound device or settings.
unset DISPLAY WAYLAND_DISPLAY
export SDL_AUDIODRIVER=dummy
jobs=$(nproc 2>/dev/null || echo 2)
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
[ $# -eq 0 ] || exit 0
tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEX_TSAN=ON >/dev/null
cmake --build "$tsan" --target test_tsan
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
cd "$tsan"
ctest --output-on-failure -j "$jobs"
