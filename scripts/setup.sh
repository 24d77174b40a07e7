#!/usr/bin/env bash
# Installs the Debian packages the toolkit needs (only the missing ones),
# then configures and builds the programs into build/ (scripts/test.sh builds
# the tests as well). MinGW-w64 and wine64 serve the Windows build's check
# (scripts/windows-check.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev
  libsqlite3-dev sqlite3 libminizip-dev libisal-dev libicu-dev
  libpq-dev libssl-dev postgresql-15 postgresql-15-orafce
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql
  qt6-base-dev xvfb xauth fonts-liberation2
  python3 python3-xlrd python3-dbfread
  libreoffice-calc-nogui libreoffice-draw-nogui libreoffice-base-drivers gnumeric libwmf-bin
  strace
  g++-mingw-w64-x86-64-posix wine64
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target programs
