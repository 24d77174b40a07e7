#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests: its own data folder under
# build/, a local socket there and 127.0.0.1 on a fixed port.
#   pg-test-server.sh start   prints the URL of the server's admin database (over the socket)
#   pg-test-server.sh stop
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD/build/pg-test"
port="${KOVA_TEST_PG_PORT:-54329}"
# Socket paths are short on every system; a deep clone would pass the limit.
socket_dir="${TMPDIR:-/tmp}/kova-pg-$(id -u)-$port"
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -n "$bin" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }

# The server refuses to run as root; run it as the postgres account then.
as_owner=()
if [ "$(id -u)" -eq 0 ]; then as_owner=(runuser -u postgres --); fi

case "${1:-}" in
  start)
    if [ ! -f "$root/data/PG_VERSION" ]; then
      rm -rf "$root"
      mkdir -p "$root/data"
      [ ${#as_owner[@]} -eq 0 ] || chown -R postgres:postgres "$root"
      # The admin logs on through the socket; every network logon needs its password.
      "${as_owner[@]}" "$bin/initdb" -D "$root/data" -U kova_admin --auth-local=trust --auth-host=scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 >"$root/initdb.log"
    fi
    mkdir -p "$socket_dir"
    [ ${#as_owner[@]} -eq 0 ] || chown postgres:postgres "$socket_dir"
    if ! "${as_owner[@]}" "$bin/pg_ctl" -D "$root/data" status >/dev/null 2>&1; then
      "${as_owner[@]}" "$bin/pg_ctl" -D "$root/data" -l "$root/server.log" -w \
        -o "-p $port -k $socket_dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null
    fi
    socket=$(printf '%s' "$socket_dir" | sed 's|/|%2F|g')
    echo "postgresql://kova_admin@$socket:$port/postgres"
    ;;
  stop)
    if [ -f "$root/data/PG_VERSION" ]; then
      "${as_owner[@]}" "$bin/pg_ctl" -D "$root/data" -m fast stop >/dev/null 2>&1 || true
    fi
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
