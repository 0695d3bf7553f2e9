#!/usr/bin/env bash
# Sample sheets as spreadsheets save them: a UTF-8 byte-order mark (Excel's
# "CSV UTF-8") must not hide the first column, a .TSV is tab-separated,
# unknown columns are left alone; a sheet without `image`, one that is not
# UTF-8 and a row without an image are refused, naming the sheet.
#   run_sample_sheet_test.sh LABELMEX SNAKEMAKE SOURCE_DIR WORK
set -euo pipefail
labelmex=$1 snakemake=$2 source=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "sample sheet test: $*" >&2; exit 1; }
workflow() { "$snakemake" -s "$source/workflow/Snakefile" --cores 2 --quiet --config "labelmex=$labelmex" "$@"; }

/usr/bin/python3 "$source/tests/workflow/make_label_images.py" images 2 64
"$labelmex" fragment-merge images/plate_000.tif -o direct_000.tif --quiet
"$labelmex" fragment-merge images/plate_001.tif -o direct_001.tif --quiet

bom=$'\xef\xbb\xbf'
printf '%ssample,image\nfirst,images/plate_000.tif\nsecond,images/plate_001.tif\n' "$bom" > bom.csv
printf '%simage\tnotes\tsample\nimages/plate_001.tif\tdim\tthird\n' "$bom" > upper.TSV
workflow samples=bom.csv output_dir=out_bom > bom.log 2>&1 || { cat bom.log; fail "bom.csv refused"; }
[ "$(ls out_bom/labels | tr '\n' ' ')" = "first.tif second.tif " ] || fail "bom.csv: outputs $(ls out_bom/labels)"
cmp out_bom/labels/first.tif direct_000.tif || fail "bom.csv: first is not plate_000 repaired"
cmp out_bom/labels/second.tif direct_001.tif || fail "bom.csv: second is not plate_001 repaired"
workflow samples=upper.TSV output_dir=out_upper > upper.log 2>&1 || { cat upper.log; fail "upper.TSV refused"; }
[ "$(ls out_upper/labels)" = third.tif ] || fail "upper.TSV: outputs $(ls out_upper/labels)"
cmp out_upper/labels/third.tif direct_001.tif || fail "upper.TSV: third is not plate_001 repaired"

# sheet, content, what the refusal must say
refused() {
  printf "$2" > "$1"
  if workflow samples="$1" output_dir="out_$1" > "$1.log" 2>&1; then fail "$1 was accepted"; fi
  grep -qF -- "$3" "$1.log" || { cat "$1.log"; fail "$1: no \"$3\""; }
  [ ! -e "out_$1" ] || fail "$1: outputs were written"
}
refused paths.csv "${bom}sample,path\na,images/plate_000.tif\n" "paths.csv: no column 'image' (columns: sample, path)"
refused empty.csv '' "empty.csv: no column 'image' (columns: none)"
refused commas.tsv 'sample,image\na,images/plate_000.tif\n' "commas.tsv: no column 'image' (columns: sample,image)"
refused latin.csv 'sample,image\nd\xe9j\xe0,images/plate_000.tif\n' "latin.csv: not UTF-8 text (a byte 0xe9)"
refused short.csv 'sample,image\na,images/plate_000.tif\nb\n' "short.csv, line 3: no image"
echo "sample sheet test: passed"
