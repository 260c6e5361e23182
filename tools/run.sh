#!/usr/bin/env bash
# Sets everything up and starts the host with the finance module.
# Extra arguments go to quorvia (see `build/bin/quorvia --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
exec build/bin/quorvia "$@"
