#!/usr/bin/env bash
# Cross-compiles for Windows the parts that need no library Debian lacks for
# Windows (cmake/windows_check.cmake) with MinGW-w64, every warning an error,
# and runs their tests under wine. The build folder is the argument
# (build/windows by default). Without the cross compiler it skips (77),
# except where CI is set; without wine it compiles and links only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/windows}"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "no MinGW-w64 cross compiler (g++-mingw-w64-x86-64-posix): scripts/setup.sh installs it"
  [ -z "${CI:-}" ] || exit 1
  exit 77
fi
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j"$(nproc)"
# The wine the toolchain found (cmake/mingw-w64.cmake).
wine="$(sed -n 's/^KOVA_WINE:FILEPATH=//p' "$out/CMakeCache.txt")"
if [ ! -x "$wine" ]; then
  echo "no wine64: the Windows build compiled and linked; its tests were not run"
  [ -z "${CI:-}" ] || exit 1
  exit 0
fi
# A wine configuration of the build's own, quiet, its server ended with the tests.
export WINEPREFIX="$out/wine" WINEDEBUG=-all
trap '"$(dirname "$wine")/wineserver" -k 2>/dev/null || true' EXIT
cd "$out"
ctest --output-on-failure -j"$(nproc)"
