#!/usr/bin/env bash
# Starts a private PostgreSQL cluster for tests on a loopback port and prints its conninfo.
#   scripts/pg-test-server.sh start [DIR]   -> prints "host=127.0.0.1 port=N dbname=qvtest user=..."
#   scripts/pg-test-server.sh stop DIR
# Runs the server as the postgres user when started as root (initdb refuses root).
# Only the conninfo goes to standard output; the tools' complaints go to standard error.
set -euo pipefail
cmd=${1:-start}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/initdb" ] || { echo "pg-test-server: PostgreSQL server binaries not found" >&2; exit 1; }
# The postgres user may not enter the caller's folder (a clone under /root, any 0700 folder), and
# its tools would say so on every call: they run from the root folder instead.
as_pg() { if [ "$(id -u)" -eq 0 ]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi; }
dbuser=$( [ "$(id -u)" -eq 0 ] && echo postgres || id -un )

case "$cmd" in
start)
  dir=${2:-$(mktemp -d /tmp/qvpg.XXXXXX)}
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  # A free port on loopback, chosen by the kernel.
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  as_pg "$bindir/initdb" -D "$dir/data" -A trust -U "$dbuser" -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  as_pg "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c max_connections=100" start >/dev/null \
    || { cat "$dir/server.log" >&2; exit 1; }
  as_pg "$bindir/createdb" -h 127.0.0.1 -p "$port" -U "$dbuser" qvtest
  echo "$port" > "$dir/port"
  echo "host=127.0.0.1 port=$port dbname=qvtest user=$dbuser"
  ;;
stop)
  dir=${2:?directory}
  [ -d "$dir" ] && dir=$(cd "$dir" && pwd)
  [ -d "$dir/data" ] && as_pg "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
*) echo "usage: $0 start [DIR] | stop DIR" >&2; exit 2 ;;
esac
