#!/usr/bin/env bash
# Makes the Debian package from an existing build (cpack; nothing is built
# again when the build is up to date) and checks it as a site would meet it:
# every package it depends on is installed or known to apt, the binaries find their
# libraries relative to themselves only, and quorvia unpacked into a fresh
# folder prints its version and its command list, creates a production
# database and opens the bill window on it (plug-in from lib/quorvia, scripts
# from share/quorvia).  Usage: tools/check-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-${QV_BUILD_DIR:-build}}" && pwd)

fail() {
  echo "check-package: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; fail "cpack failed"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$(ls "$build"/quorvia_"$version"_*.deb 2>/dev/null | head -n 1)
[[ -n $deb ]] || fail "no package quorvia_${version}_*.deb in $build"
echo "check-package: $(basename "$deb")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Dependencies: names only, without versions and alternatives.
depends=$(dpkg-deb -f "$deb" Depends)
[[ -n $depends ]] || fail "the package names no dependencies"
while read -r name; do
  [[ -n $name ]] || continue
  dpkg-query -W "$name" >/dev/null 2>&1 || apt-cache show "$name" >/dev/null 2>&1 || fail "depends on $name, which apt does not know"
done < <(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/:any//; s/[[:space:]]//g')

dpkg-deb -x "$deb" "$work/root"
prefix=$work/root/usr
for path in bin/quorvia lib/quorvia/QVFiacct.so lib/quorvia/libqvdb.so share/quorvia/scripts/329.sql \
            share/applications/quorvia.desktop share/icons/hicolor/scalable/apps/quorvia.svg; do
  [[ -e $prefix/$path ]] || fail "the package lacks /usr/$path"
done
for binary in "$prefix/bin/quorvia" "$prefix"/lib/quorvia/*.so; do
  paths=$(readelf -d "$binary" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
  IFS=: read -ra entries <<<"$paths:"
  for entry in "${entries[@]}"; do
    [[ $entry == '$ORIGIN'* ]] || fail "$(basename "$binary") has the run path '$paths' (only \$ORIGIN-relative entries, none empty)"
  done
done

# Run it from the unpacked folder, with a home of its own.
run() {
  env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
    XDG_DATA_HOME="$work/home/data" XDG_STATE_HOME="$work/home/state" XDG_RUNTIME_DIR="$work" \
    QUORVIA_PASSWORD=package-check-1 "$prefix/bin/quorvia" "$@"
}
mkdir -p "$work/home"
run --version | grep -q "^quorvia [0-9]" || fail "quorvia --version does not print its version"
run --list-commands >"$work/commands.xml" || fail "quorvia --list-commands failed"
grep -qF '票据管理' "$work/commands.xml" || fail "the command list lacks 票据管理"
run --init-db "sqlite:$work/site.db" >"$work/init.log" 2>&1 || { cat "$work/init.log" >&2; fail "quorvia --init-db failed"; }
run --db "sqlite:$work/site.db" --user admin --command 4 --screenshot "$work/bills.png" >"$work/bills.log" 2>&1 \
  || { cat "$work/bills.log" >&2; fail "the bill window did not open from the package"; }
[[ -s $work/bills.png ]] || fail "no screenshot of the bill window"
# The window reports what it cannot read (a script not found) as an error
# line but still opens.
if grep -q '^quorvia: ' "$work/bills.log"; then
  cat "$work/bills.log" >&2
  fail "the bill window reported errors"
fi
echo "check-package: the package runs from $(basename "$deb")"
