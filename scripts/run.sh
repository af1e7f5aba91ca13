#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and runs zex with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" --target zex
exec "$root/build/release/zex" "$@"
