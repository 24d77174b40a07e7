#!/usr/bin/env bash
# Sets everything up, creates the demo district in an embedded database under
# out/ and runs the main job on it through the headless front end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
mkdir -p out
rm -f out/district.db
host=build/bin/kova-host
"$host" --db sqlite:out/district.db create-demo
export KOVA_PASSWORD="${KOVA_PASSWORD:-kova}"
"$host" --db sqlite:out/district.db --user KOVA --drive-c out/drive-c script scripts/change-password-demo.kova
