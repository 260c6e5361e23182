# shellcheck shell=bash disable=SC2154,SC2034  # as_server, bindir and sock come from the caller; port goes back to it
# Sourced by tools/start-postgres.sh and tools/start-postgres-standby.sh.
#
# start_on_free_port DATA LOG CTL_LOG OPTIONS [AVOID_PORT]
# Starts the server of DATA (as `as_server`, with `bindir` and `sock` set by
# the caller) on a free loopback port and sets `port`.  Ports are drawn below
# the kernel's range for outgoing connections, so a port a client connection
# holds locally is never taken for a server; a port some other process binds
# between the check and the start is given up for another.
start_on_free_port() {
  local data=$1 pg_log=$2 ctl_log=$3 options=$4 avoid=${5:-}
  local low=0 candidate size _attempt
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
  for _attempt in $(seq 1 20); do
    if ((low > 11000)); then
      candidate=$((10000 + RANDOM % (low - 10000)))
    else
      candidate=$((20000 + RANDOM % 40000))
    fi
    [[ $candidate != "$avoid" ]] || continue
    ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null || continue
    size=$(stat -c %s "$pg_log" 2>/dev/null || echo 0)
    if "${as_server[@]}" "$bindir/pg_ctl" -D "$data" -l "$pg_log" -w -t 60 \
         -o "-c listen_addresses=127.0.0.1 -p $candidate -c unix_socket_directories=$sock $options" \
         start >"$ctl_log" 2>&1; then
      port=$candidate
      return 0
    fi
    tail -c +$((size + 1)) "$pg_log" 2>/dev/null | grep -q "could not bind" || return 1
    echo "port $candidate was taken meanwhile; trying another" >&2
  done
  return 1
}
