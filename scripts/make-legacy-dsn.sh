#!/bin/sh
# Sets up the ODBC data source Kova96 that the legacy import reads: the SQLite
# ODBC driver over one legacy database file, in ini files of a folder of its
# own (the machine's own ODBC set-up is left alone).
#
#   scripts/make-legacy-dsn.sh FOLDER DATABASE_FILE
#
# Prints the environment that makes the ODBC calls of a program read them:
#   eval "$(scripts/make-legacy-dsn.sh /some/folder /some/Kova96.Db)"
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 FOLDER DATABASE_FILE" >&2
  exit 2
fi
folder=$1
database=$2

# The driver library: as the machine's driver list names it, resolved against
# the usual ODBC driver folders when the list gives a bare file name.
find_driver() {
  listed=$(odbcinst -q -d -n SQLite3 2>/dev/null | sed -n 's/^Driver[ ]*=[ ]*//p' | head -n 1)
  for candidate in "$listed" \
      /usr/lib/*/odbc/"${listed:-libsqlite3odbc.so}" /usr/lib/odbc/"${listed:-libsqlite3odbc.so}" \
      /usr/lib/*/odbc/libsqlite3odbc.so /usr/lib64/libsqlite3odbc.so /usr/local/lib/libsqlite3odbc.so \
      /usr/lib/libsqlite3odbc.so; do
    case $candidate in
      /*) if [ -f "$candidate" ]; then echo "$candidate"; return 0; fi ;;
    esac
  done
  return 1
}

driver=$(find_driver) || {
  echo "$0: the SQLite ODBC driver (libsqlite3odbc.so) is not installed" >&2
  exit 1
}

mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
# The driver opens the file from wherever the program runs.
case $database in
  /*) ;;
  *) database=$(pwd)/$database ;;
esac
cat >"$folder/odbcinst.ini" <<EOF
[SQLite3]
Description=SQLite3 ODBC Driver
Driver=$driver
EOF
# NoCreat: a missing legacy file is a failed connection, not a new empty database.
cat >"$folder/odbc.ini" <<EOF
[Kova96]
Description=Legacy database of the earlier release
Driver=SQLite3
Database=$database
NoCreat=1
Timeout=5000
EOF
# Each value in single quotes, a quote inside it closed, escaped and reopened,
# so that whatever the folder's name holds it reaches eval as one word.
shell_word() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
echo "export ODBCSYSINI=$(shell_word "$folder") ODBCINI=$(shell_word "$folder/odbc.ini")"
