#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and runs zex with the given arguments.
#   ./scripts/run.sh [FILE]                 runs zex from the build folder
#   ./scripts/run.sh --setup [ARGUMENTS]    builds zex and zex_setup and runs the installer
# The build folder is $ZEX_BUILD_DIR, build/release by default; a folder that is configured
# already keeps its configuration (CI runs the installer line against its test build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEX_BUILD_DIR:-$root/build/release}
"$root/scripts/install-deps.sh"

# Under sudo, the build stays the invoking user's: only the installer runs as root.
as_builder() {
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    sudo -u "$SUDO_USER" -- "$@"
  else
    "$@"
  fi
}

targets=(zex)
setup=0
if [ "${1:-}" = "--setup" ]; then
  shift
  setup=1
  targets=(zex zex_setup)
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  as_builder cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
as_builder cmake --build "$build" --target "${targets[@]}"
if [ "$setup" = 1 ]; then
  exec "$build/zex_setup" "$@"
fi
exec "$build/zex" "$@"
