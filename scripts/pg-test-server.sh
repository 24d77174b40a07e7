#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests: its own data folder under
# build/, a local socket there and 127.0.0.1 on a fixed port.
#   pg-test-server.sh start   prints the URL of the server's admin database
#   pg-test-server.sh stop
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD/build/pg-test"
port="${KOVA_TEST_PG_PORT:-54329}"
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -n "$bin" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }

# The server refuses to run as root; run it as the postgres account then.
as_owner=()
if [ "$(id -u)" -eq 0 ]; then as_owner=(runuser -u postgres --); fi

case "${1:-}" in
  start)
    if [ ! -f "$root/data/PG_VERSION" ]; then
      rm -rf "$root"
      mkdir -p "$root/data" "$root/socket"
      [ ${#as_owner[@]} -eq 0 ] || chown -R postgres:postgres "$root"
      "${as_owner[@]}" "$bin/initdb" -D "$root/data" -U kova_admin --auth=trust -E UTF8 --locale=C.UTF-8 >"$root/initdb.log"
    fi
    if ! "${as_owner[@]}" "$bin/pg_ctl" -D "$root/data" status >/dev/null 2>&1; then
      "${as_owner[@]}" "$bin/pg_ctl" -D "$root/data" -l "$root/server.log" -w \
        -o "-p $port -k $root/socket -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null
    fi
    echo "postgresql://kova_admin@127.0.0.1:$port/postgres"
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
