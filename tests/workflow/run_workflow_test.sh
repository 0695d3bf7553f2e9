#!/usr/bin/env bash
# The Snakemake workflow on generated label images, with 4 cores: its
# labels must equal a serial labelmex batch's byte for byte, and its
# collected records must hold one record per image with the batch's
# figures. Then a sample sheet, previews and a refused sample name; then
# marker-flood pairs, by name as the command's batch pairs them, against
# that batch. (The cluster profile has a test of its own on a real Slurm:
# slurm_workflow_test.sh.)
#   run_workflow_test.sh LABELMEX SNAKEMAKE SOURCE_DIR WORK
set -euo pipefail
labelmex=$1 snakemake=$2 source=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "workflow test: $*" >&2; exit 1; }

/usr/bin/python3 "$source/tests/workflow/make_label_images.py" images 36 192
"$labelmex" fragment-merge images/*.tif -o serial/ -j 1 --json serial.jsonl --quiet

"$snakemake" -s "$source/workflow/Snakefile" --cores 4 --quiet \
  --config input_dir=images output_dir=results "labelmex=$labelmex" > snakemake.log 2>&1 \
  || { cat snakemake.log; fail "snakemake failed"; }
for f in serial/*.tif; do
  cmp "$f" "results/labels/$(basename "$f")" || fail "$(basename "$f") differs from the serial batch"
done
[ "$(ls results/labels | wc -l)" -eq 36 ] || fail "not 36 outputs"

/usr/bin/python3 - <<'PY' || fail "records"
import json
figures = ("labels", "split_labels", "pieces_merged", "pieces_cleared", "pixels_changed")
serial = {json.loads(l)["input"].split("/")[-1]: json.loads(l) for l in open("serial.jsonl")}
collected = [json.loads(l) for l in open("results/records.jsonl")]
assert len(collected) == 36, len(collected)
names = [r["input"].split("/")[-1] for r in collected]
assert names == sorted(names), "records not in sample order"
for r in collected:
    s = serial[r["input"].split("/")[-1]]
    assert r["error"] is None, r
    assert r["outputs"]["labels"].endswith("results/labels/" + r["input"].split("/")[-1]), r
    assert all(r[k] == s[k] for k in figures), (r, s)
assert sum(r["split_labels"] for r in collected) > 0, "the images had nothing to repair"
PY

# A sample sheet names its own outputs, relative paths from the sheet's
# folder; previews on request.
mkdir -p sheet
printf 'sample,image\nfirst,../images/plate_003.tif\nsecond,../images/plate_007.tif\n' > sheet/samples.csv
"$snakemake" -s "$source/workflow/Snakefile" --cores 4 --quiet \
  --config samples=sheet/samples.csv output_dir=from_sheet "labelmex=$labelmex" preview=true > sheet.log 2>&1 \
  || { cat sheet.log; fail "snakemake on a sample sheet failed"; }
cmp from_sheet/labels/first.tif serial/plate_003.tif || fail "sample first"
cmp from_sheet/labels/second.tif serial/plate_007.tif || fail "sample second"
[ -s from_sheet/previews/first.png ] || fail "no preview"
[ "$(wc -l < from_sheet/records.jsonl)" -eq 2 ] || fail "not 2 records from the sheet"

# A sample name that would escape the output folder is refused.
printf 'sample,image\n../../evil,../images/plate_003.tif\n' > sheet/bad.csv
if "$snakemake" -s "$source/workflow/Snakefile" --cores 1 --quiet \
     --config samples=sheet/bad.csv output_dir=bad "labelmex=$labelmex" > bad.log 2>&1; then
  fail "a sample name with a path was accepted"
fi
grep -q "use letters, digits" bad.log || { cat bad.log; fail "no reason given for the refused name"; }

# marker-flood: masks of three types, paired by name.
/usr/bin/python3 "$source/tests/workflow/make_marker_images.py" markers masks 12 160
"$labelmex" marker-flood markers/*.tif --masks masks -o serial_grown/ --distance serial_steps/ -j 1 \
  --json serial_grown.jsonl --quiet
"$snakemake" -s "$source/workflow/Snakefile" --cores 4 --quiet \
  --config marker_dir=markers mask_dir=masks distance=true output_dir=flood "labelmex=$labelmex" > flood.log 2>&1 \
  || { cat flood.log; fail "snakemake on marker-flood pairs failed"; }
[ "$(ls flood/grown | wc -l)" -eq 12 ] || fail "not 12 grown outputs"
for f in serial_grown/*.tif; do
  cmp "$f" "flood/grown/${f##*/}" || fail "grown ${f##*/} differs from the serial batch"
  cmp "serial_steps/${f##*/}" "flood/distances/${f##*/}" || fail "distances ${f##*/} differ from the serial batch"
done
/usr/bin/python3 - <<'PY' || fail "marker-flood records"
import json
figures = ("pixels_grown", "mask_pixels_unreached", "largest_distance")
name = lambda path: path.split("/")[-1]
serial = {name(json.loads(l)["markers"]): json.loads(l) for l in open("serial_grown.jsonl")}
collected = [json.loads(l) for l in open("flood/grown_records.jsonl")]
assert [name(r["markers"]) for r in collected] == sorted(serial), "records not in name order"
assert len({name(r["mask"]).split(".")[1] for r in collected}) == 3, "not masks of three types"
for r in collected:
    s = serial[name(r["markers"])]
    assert r["error"] is None and name(r["mask"]) == name(s["mask"]), (r, s)
    assert all(r[k] == s[k] for k in figures), (r, s)
PY

# A markers image with two masks stops the workflow before any job, as it
# stops the batch, naming both.
cp masks/plate_000.png masks/plate_000.tif
if "$labelmex" marker-flood markers/*.tif --masks masks -o twice_batch/ > twice_batch.log 2>&1; then
  fail "the batch took a markers image with two masks"
fi
if "$snakemake" -s "$source/workflow/Snakefile" --cores 1 --quiet \
     --config marker_dir=markers mask_dir=masks output_dir=twice "labelmex=$labelmex" > twice.log 2>&1; then
  fail "the workflow took a markers image with two masks"
fi
for log in twice_batch.log twice.log; do
  grep -qF "markers/plate_000.tif has 2 masks, masks/plate_000.png and masks/plate_000.tif" $log \
    || { cat $log; fail "$log: the two masks not named"; }
done
[ ! -e twice ] && [ ! -e twice_batch ] || fail "a refused run made its output folder"
echo "workflow test: passed"
