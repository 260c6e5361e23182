#!/usr/bin/env bash
# Stops the private PostgreSQL server of tools/start-postgres.sh (and its
# standby, if one was started) and removes its state folder (QV_PG_STATE_DIR, as printed by the start script).
set -euo pipefail
state=${QV_PG_STATE_DIR:-${1:-}}
[[ -n $state ]] || { echo "stop-postgres: QV_PG_STATE_DIR is not set" >&2; exit 1; }
[[ -d $state/data ]] || { echo "stop-postgres: no server state in $state" >&2; exit 1; }
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_server=()
if [[ $(id -u) -eq 0 ]]; then
  as_server=(runuser -u postgres --)
fi
# A standby of tools/start-postgres-standby.sh goes first.
if [[ -f $state/standby/postmaster.pid ]]; then
  "${as_server[@]}" "$bindir/pg_ctl" -D "$state/standby" -m fast -w stop >&2
fi
if [[ -f $state/data/postmaster.pid ]]; then
  "${as_server[@]}" "$bindir/pg_ctl" -D "$state/data" -m fast -w stop >&2
fi
rm -rf -- "$state"
