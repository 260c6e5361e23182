#!/usr/bin/env bash
# Configures (once) and builds the project with ninja into ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QV_BUILD_DIR:-build}
if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QV_CMAKE_ARGS:-}
fi
cmake --build "$build" -j"$(nproc)"
