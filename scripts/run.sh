#!/usr/bin/env bash
# Installs dependencies, builds the client (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=${TALVO_RUN_BUILD_DIR:-build-release}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=OFF
cmake --build "$build_dir" --parallel "$(nproc)"

if [ ! -x "$build_dir/ui/talvo" ]; then
  echo "$build_dir/ui/talvo was not built; see the build output above." >&2
  exit 1
fi
exec "$build_dir/ui/talvo" "$@"
