#!/usr/bin/env bash
# Sets everything up and runs every test, the server tests on a throw-away
# PostgreSQL server that is stopped again at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/setup.sh
cmake --build build -j"$(nproc)"
KOVA_TEST_PG_URL="$("$root/scripts/pg-test-server.sh" start)"
# A server test that finds no server fails here instead of skipping.
export KOVA_TEST_PG_URL KOVA_TEST_REQUIRE_PG=1
trap '"$root/scripts/pg-test-server.sh" stop' EXIT
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
