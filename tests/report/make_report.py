#!/usr/bin/python3
"""Writes a labelmex batch report in the format of docs/report_format.md,
the way the command is to write it with --report: the page files first,
then batch.js, then each input's thumbnail, per-object rows and line in
rows.js as the input finishes, then batch.js again.

As a module (the browser tests):

    report = make_report.Report(folder, "fragment-merge", inputs=12)
    report.add(n, record, links=..., preview=PIL_IMAGE_OR_PNG_PATH, changes=[...])
    report.finish()

As a command, from the records of a run of the command (--json), with
thumbnails made from their previews and links worked out from their paths:

    make_report.py DIR RECORDS.jsonl [--page DIR] [--base DIR] [--inputs N]

Records are numbered in the order of their lines (a batch run with -j 1
writes them in input order). --base is the folder the command ran in
(default: this one); --page the folder of the page files (default: the
source tree's report/page/).
"""
import argparse
import datetime
import io
import json
import os
import re
import sys
from pathlib import Path

from PIL import Image

PAGE_FILES = ("index.html", "input.html", "report.css", "table.js", "report.js")
THUMBNAIL_BOX = (200, 100)
SOURCE_PAGE = Path(__file__).resolve().parents[2] / "report" / "page"
INPUT_ROLES = ("input", "markers", "mask")


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def json_text(value):
    """One line of JSON: control characters escaped, UTF-8 kept as it is."""
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def write_whole(path, data):
    """Writes to a temporary name beside `path`, then renames into place, so a
    reader sees the old file or the new one, never part of one."""
    path = Path(path)
    temporary = path.with_name(f".{path.name}.{os.getpid()}.tmp")
    temporary.write_bytes(data)
    os.replace(temporary, path)


def append_line(path, text):
    """Appends one line with one write; a short write is cut back off, so the
    file holds whole lines only."""
    data = (text + "\n").encode("utf-8")
    fd = os.open(path, os.O_WRONLY | os.O_APPEND)
    try:
        before = os.lseek(fd, 0, os.SEEK_END)
        if os.write(fd, data) != len(data):
            os.ftruncate(fd, before)
            raise OSError(f"{path}: short write")
    finally:
        os.close(fd)


def thumbnail(picture):
    """The preview picture reduced to fit in THUMBNAIL_BOX, proportions kept."""
    small = picture.convert("RGB")
    small.thumbnail(THUMBNAIL_BOX, Image.Resampling.BOX)
    return small


def link_path(path, folder, base):
    """`path` (as a record gives it, relative to `base`) as a path relative to
    the report folder, '/' between folders; FILE.mat:NAME links to FILE.mat."""
    match = re.fullmatch(r"(.*\.mat):[^/]*", path, flags=re.IGNORECASE)
    if match:
        path = match.group(1)
    target = os.path.abspath(os.path.join(base, path))
    return os.path.relpath(target, os.path.abspath(folder)).replace(os.sep, "/")


def links_of(record, folder, base):
    """Links by role for every input and output whose name is UTF-8 (a name
    that is not has a KEY_hex twin and gets no link)."""
    outputs = record.get("outputs") or {}
    return {
        "inputs": {role: link_path(record[role], folder, base) for role in INPUT_ROLES
                   if isinstance(record.get(role), str) and role + "_hex" not in record},
        "outputs": {role: link_path(path, folder, base) for role, path in outputs.items()
                    if isinstance(path, str) and not role.endswith("_hex") and role + "_hex" not in outputs},
    }


class Report:
    """A report being written into `folder`."""

    def __init__(self, folder, command, inputs, page=SOURCE_PAGE, version="0.1.0", started=None):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        if any(self.folder.iterdir()) and not (self.folder / "batch.js").exists():
            raise ValueError(f"{folder}: holds files but is not a report (no batch.js)")
        for name in PAGE_FILES:
            write_whole(self.folder / name, (Path(page) / name).read_bytes())
        self.batch = {"command": command, "version": version, "inputs": inputs, "started": started or utc_now(),
                      "ended": None, "state": "running"}
        self._write_batch()
        (self.folder / "rows.js").write_bytes(b"")
        (self.folder / "thumbs").mkdir(exist_ok=True)
        (self.folder / "inputs").mkdir(exist_ok=True)

    def _write_batch(self):
        write_whole(self.folder / "batch.js", f"labelmexReport.batch({json_text(self.batch)});\n".encode("utf-8"))

    def add(self, n, record, links=None, preview=None, changes=None):
        """Input n finished with `record` (its --json record). `preview`: a PIL
        image or a PNG file to make the thumbnail from; `changes`: its
        per-object rows (taken from record["changes"] when not given)."""
        record = dict(record)
        if changes is None and isinstance(record.get("changes"), list):
            changes = record["changes"]
        record.pop("changes", None)
        meta = {"n": n}
        if preview is not None:
            picture = thumbnail(preview if isinstance(preview, Image.Image) else Image.open(preview))
            png = io.BytesIO()
            picture.save(png, format="PNG")
            name = f"thumbs/{n}.png"
            write_whole(self.folder / name, png.getvalue())
            meta["thumbnail"] = {"file": name, "width": picture.width, "height": picture.height}
        if changes:
            name = f"inputs/{n}.js"
            write_whole(self.folder / name, f"labelmexReport.details({n}, {json_text(changes)});\n".encode("utf-8"))
            meta["details"] = {"file": name, "rows": len(changes)}
        if links is not None:
            meta["links"] = links
        append_line(self.folder / "rows.js", f"labelmexReport.row({json_text(meta)}, {json_text(record)});")

    def finish(self, state="finished", message=None, ended=None):
        self.batch.update(state=state, ended=ended or utc_now())
        if message is not None:
            self.batch["message"] = message
        self._write_batch()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("records")
    parser.add_argument("--page", default=SOURCE_PAGE)
    parser.add_argument("--base", default=".")
    parser.add_argument("--inputs", type=int, help="inputs the batch was given (default: the records' count)")
    args = parser.parse_args()
    records = [json.loads(line) for line in Path(args.records).read_text(encoding="utf-8").splitlines() if line]
    if not records:
        sys.exit(f"{args.records}: no records")
    report = Report(args.folder, records[0]["command"], args.inputs or len(records), page=args.page)
    for n, record in enumerate(records, start=1):
        preview = (record.get("outputs") or {}).get("preview")
        preview_file = Path(args.base, preview) if isinstance(preview, str) else None
        if record.get("error") is not None or record.get("skipped") or not (preview_file and preview_file.is_file()):
            preview_file = None
        report.add(n, record, links=links_of(record, args.folder, args.base), preview=preview_file)
    report.finish("finished" if len(records) >= report.batch["inputs"] else "interrupted")


if __name__ == "__main__":
    main()
