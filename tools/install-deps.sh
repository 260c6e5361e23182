#!/usr/bin/env bash
# Installs the Debian packages the build, the host and the tests need, when
# any of them is missing.  Safe to run again; does nothing when all are there.
# (QtPrintSupport comes with qt6-base-dev; the report tests read their PDFs
# back with poppler-utils' pdftotext.)
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config python3 dpkg-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-5compat-dev
  libgl-dev libsqlite3-dev libpq-dev libsodium-dev
  libxlsxwriter-dev libminizip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-microhei
  poppler-utils
  postgresql
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
