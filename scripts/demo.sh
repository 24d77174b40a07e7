#!/usr/bin/env bash
# Sets everything up, creates the demo district in an embedded database under
# out/demo/ (its own folder: nothing else is written or removed) and runs the main job on it: the export of one academic year, all
# blocks, through the headless front end.
#   scripts/demo.sh            comma-separated values (format 1)
#   scripts/demo.sh 4          one format by its number in the window's list (1 to 13)
#   scripts/demo.sh all        every format in turn
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

formats=(
  "1 - Comma Seperated Value ( .CSV )"
  "2 - dBASE-III format ( .Dbf )"
  "3 - Data Interchange Format ( DIF )"
  "4 - Microsoft Excel format ( .Xls )"
  "5 - Text with HTML formatting ( .Htm )"
  "6 - Gridwell Report ( .PSR )"
  "7 - Structured Query Language ( .SQL )"
  "8 - Microsoft Multiplan format ( .SYLK )"
  "9 - Tab-separated columns ( .Txt )"
  "10 - Lotus 1-2-3 format ( .Wks )"
  "11 - Lotus 1-2-3 format ( .Wk1 )"
  "12 - Windows Metafile format ( .Wmf )"
  "13 - Microsoft Excel 2007 workbook ( .Xlsx )"
)
choice="${1:-1}"
if [ "$choice" = all ]; then
  chosen=("${formats[@]}")
elif [[ "$choice" =~ ^([1-9]|1[0-3])$ ]]; then
  chosen=("${formats[$((choice - 1))]}")
else
  echo "usage: $0 [1-13|all]" >&2
  exit 2
fi

demo=out/demo
mkdir -p "$demo"
rm -f "$demo/district.db"
host=build/bin/kova-host
"$host" --db "sqlite:$demo/district.db" create-demo
export KOVA_PASSWORD=kova  # the demo district's administrator password
for item in "${chosen[@]}"; do
  # The export script with the chosen format in place of the comma-separated one.
  sed "s|select ddlb_1 \".*\"|select ddlb_1 \"$item\"|" scripts/export-demo.kova |
    "$host" --db "sqlite:$demo/district.db" --user KOVA --drive-c "$demo/drive-c" script -
done

if [ "$choice" = all ]; then
  # Every file opened by a real reader: LibreOffice for the sheets and the
  # picture (its rows, or the cells it draws), sqlite3 for the statements; a
  # report file is the toolkit's own (kova-host view).
  export_dir="$demo/drive-c/Kova2001/KovaAsst/Export"
  files() { find "$export_dir" -maxdepth 1 -name "*.$1" | sort; }
  groups=()
  add_group() {
    local extension=$1
    shift
    mapfile -t found < <(files "$extension")
    [ ${#found[@]} -gt 0 ] && groups+=(-- "$@" "${found[@]}")
  }
  add_group CSV sheet "Text - txt - csv (StarCalc):44,34,76"
  add_group Dbf dbf
  add_group DIF sheet "DIF:76"
  add_group Xls sheet -
  add_group Xlsx sheet -
  add_group HTM sheet "HTML (StarCalc)"
  add_group SQL sql
  add_group SYL sheet SYLK
  add_group Txt sheet "Text - txt - csv (StarCalc):9,34,76"
  add_group WKS sheet -
  add_group WK1 sheet -
  add_group WMF picture
  echo "Every file opened by its reader:"
  rm -rf "$demo/readers"
  /usr/bin/python3 tests/fmtexport/open_exports.py "$demo/readers" "${groups[@]}"
  # Each report with a time limit of its own, as the reader check gives each file.
  for report in $(files PSR); do
    if timeout 60 "$host" view -t "$report" >/dev/null; then
      echo "PSR $(basename "$report" .PSR) opens in kova-host view"
    else
      echo "PSR $(basename "$report" .PSR) unreadable in kova-host view"
    fi
  done
fi
