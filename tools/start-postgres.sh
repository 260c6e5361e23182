#!/usr/bin/env bash
# Starts a private PostgreSQL server for the database tests: a new cluster in
# a state folder, listening on a free loopback port, with a test role (may
# create databases) whose random password is kept in a password file.
# QV_PG_SERVER_OPTIONS adds server settings ("-c log_statement=all"); they
# are kept for tools/start-postgres-standby.sh.
# Prints the environment for `eval`:
#   export QV_TEST_PG_URL=postgresql://qvtest@127.0.0.1:<port>/qvtest
#   export PGPASSFILE=<state>/pgpass
#   export QV_PG_STATE_DIR=<state>      (tools/stop-postgres.sh reads it)
# Everything else goes to stderr.  Fails loudly when the server does not start.
set -euo pipefail

fail() {
  echo "start-postgres: $*" >&2
  exit 1
}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -n $bindir && -x $bindir/initdb ]] || fail "PostgreSQL server binaries not found (Debian package postgresql)"

state=${QV_PG_STATE_DIR:-}
if [[ -z $state ]]; then
  state=$(mktemp -d "${TMPDIR:-/tmp}/qv-postgres.XXXXXX")
fi
mkdir -p "$state"
chmod 755 "$state"
data=$state/data
sock=$state/socket
mkdir -p "$data" "$sock"

# The server refuses to run as root: it runs as the postgres OS user then.
as_server=()
if [[ $(id -u) -eq 0 ]]; then
  id postgres >/dev/null 2>&1 || fail "running as root but there is no 'postgres' OS user"
  chown postgres: "$data" "$sock"
  as_server=(runuser -u postgres --)
fi
chmod 700 "$data"

"${as_server[@]}" "$bindir/initdb" -D "$data" -E UTF8 --locale=C \
  --auth-local=peer --auth-host=scram-sha-256 -U postgres >"$state/initdb.log" 2>&1 \
  || { cat "$state/initdb.log" >&2; fail "initdb failed (log: $state/initdb.log)"; }

options="-c max_connections=200 -c autovacuum=off ${QV_PG_SERVER_OPTIONS:-}"
printf '%s\n' "$options" >"$state/options"
# shellcheck source=tools/pg-start-on-free-port.sh
source "$(dirname "$0")/pg-start-on-free-port.sh"
if ! start_on_free_port "$data" "$data/server.log" "$state/pg_ctl.log" "$options"; then
  cat "$state/pg_ctl.log" >&2
  tail -n 30 "$data/server.log" >&2 2>/dev/null || true
  fail "the PostgreSQL server did not start (state folder: $state)"
fi
printf '%s\n' "$port" >"$state/port"

password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
# The password travels on stdin, never on a command line.
# pg_signal_backend lets the tests' DROP DATABASE ... WITH (FORCE) end a
# maintenance process still working in a test database.
printf "CREATE ROLE qvtest LOGIN CREATEDB PASSWORD '%s';\nGRANT pg_signal_backend TO qvtest;\nCREATE DATABASE qvtest OWNER qvtest;\n" "$password" \
  | "${as_server[@]}" "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$port" -U postgres -d postgres >&2 \
  || fail "creating the test role and database failed"

passfile=$state/pgpass
( umask 077; printf '127.0.0.1:%s:*:qvtest:%s\n' "$port" "$password" >"$passfile" )
chmod 600 "$passfile"

echo "start-postgres: server on 127.0.0.1:$port, state folder $state" >&2
printf 'export QV_TEST_PG_URL=%q\n' "postgresql://qvtest@127.0.0.1:$port/qvtest"
printf 'export PGPASSFILE=%q\n' "$passfile"
printf 'export QV_PG_STATE_DIR=%q\n' "$state"
