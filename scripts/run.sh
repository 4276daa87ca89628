#!/usr/bin/env bash
# Installs dependencies, builds the client (release) and starts it. With
# --build-only first, stops after the build (CI builds what this builds: file
# by file, so a file that compiles only next to others in a batch fails here).
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
fi

bash scripts/install-deps.sh

build_dir=${TALVO_RUN_BUILD_DIR:-build-release}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=OFF
cmake --build "$build_dir" --parallel "$(nproc)"

if [ ! -x "$build_dir/ui/talvo" ]; then
  echo "$build_dir/ui/talvo was not built; see the build output above." >&2
  exit 1
fi
[ "$build_only" = 1 ] && exit 0
exec "$build_dir/ui/talvo" "$@"
