#!/usr/bin/env bash
# Adds a streaming hot standby to the private server of tools/start-postgres.sh
# (QV_PG_STATE_DIR names its state folder): a base backup of the primary
# (pg_basebackup -R, so it follows the primary's WAL stream) started on
# another free loopback port with the primary's settings, its port added to
# the password file.  Prints for `eval`:
#   export QV_TEST_PG_STANDBY_URL=postgresql://qvtest@127.0.0.1:<port>/qvtest
# tools/stop-postgres.sh stops both; `start-postgres-standby.sh --stop` stops
# only the standby (its folder stays).  Everything else goes to stderr.
set -euo pipefail

fail() {
  echo "start-postgres-standby: $*" >&2
  exit 1
}

state=${QV_PG_STATE_DIR:-}
[[ -n $state && -f $state/port && -d $state/data ]] || fail "QV_PG_STATE_DIR does not name a server of tools/start-postgres.sh"
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -n $bindir && -x $bindir/pg_basebackup ]] || fail "PostgreSQL server binaries not found (Debian package postgresql)"

as_server=()
[[ $(id -u) -eq 0 ]] && as_server=(runuser -u postgres --)

if [[ ${1:-} == --stop ]]; then
  [[ -f $state/standby/postmaster.pid ]] || fail "no standby runs in $state/standby"
  "${as_server[@]}" "$bindir/pg_ctl" -D "$state/standby" -m fast -w stop >&2
  exit 0
fi

primary_port=$(cat "$state/port")
options=$(cat "$state/options")
sock=$state/socket
standby=$state/standby
[[ ! -e $standby ]] || fail "a standby exists already in $standby"
mkdir -p "$standby"

[[ $(id -u) -eq 0 ]] && chown postgres: "$standby"
chmod 700 "$standby"

# Replication through the primary's socket as its superuser (peer login).
"${as_server[@]}" "$bindir/pg_basebackup" -h "$sock" -p "$primary_port" -U postgres -D "$standby" \
  -R -X stream --checkpoint=fast >"$state/basebackup.log" 2>&1 \
  || { cat "$state/basebackup.log" >&2; fail "pg_basebackup failed"; }

# shellcheck source=tools/pg-start-on-free-port.sh
source "$(dirname "$0")/pg-start-on-free-port.sh"
if ! start_on_free_port "$standby" "$standby/server.log" "$state/pg_ctl-standby.log" "-c hot_standby=on $options" "$primary_port"; then
  cat "$state/pg_ctl-standby.log" >&2
  tail -n 30 "$standby/server.log" >&2 2>/dev/null || true
  fail "the standby did not start (state folder: $state)"
fi

# The test role's password, for the standby's port too.
passfile=$state/pgpass
password=$(head -n 1 "$passfile" | cut -d: -f5-)
printf '127.0.0.1:%s:*:qvtest:%s\n' "$port" "$password" >>"$passfile"

echo "start-postgres-standby: standby on 127.0.0.1:$port following 127.0.0.1:$primary_port" >&2
printf 'export QV_TEST_PG_STANDBY_URL=%q\n' "postgresql://qvtest@127.0.0.1:$port/qvtest"
