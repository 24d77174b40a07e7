#!/usr/bin/env bash
# Sets everything up and runs every test, the server tests on a throw-away
# PostgreSQL server that is stopped again at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/setup.sh
KOVA_TEST_PG_URL="$("$root/scripts/pg-test-server.sh" start)"
export KOVA_TEST_PG_URL
trap '"$root/scripts/pg-test-server.sh" stop' EXIT
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
