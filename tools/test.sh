#!/usr/bin/env bash
# Sets everything up and runs all tests: installs the packages, builds, starts
# a private PostgreSQL server for the database tests, runs CTest, then makes
# the Debian package from the same build and runs it unpacked
# (tools/check-package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export LC_ALL=C.UTF-8
tools/install-deps.sh
QV_CMAKE_ARGS="${QV_CMAKE_ARGS:-} -DQV_WERROR=ON" tools/build.sh

pg_env=""
if [[ -x tools/start-postgres.sh ]]; then
  pg_env=$(tools/start-postgres.sh)
  eval "$pg_env"
  trap '"$root/tools/stop-postgres.sh" || true' EXIT
fi

(cd "${QV_BUILD_DIR:-build}" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@")
tools/check-package.sh "${QV_BUILD_DIR:-build}"
