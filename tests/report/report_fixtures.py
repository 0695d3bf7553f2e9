"""Reports for the browser tests, written with make_report: a small batch
whose every value the test knows (a failure, a skip, names that need
escaping, figures that sort differently as text and as numbers, per-object
rows), a batch of 10,000 inputs, and the reports of real runs of the
command's two subcommands."""
import json
import os
import random
import subprocess
import sys
from pathlib import Path

from PIL import Image, ImageDraw

import make_report

HERE = Path(__file__).resolve().parent


def cells_picture(seed, width=480, height=200):
    """A stand-in for a preview: before and after panels of coloured discs."""
    rng = random.Random(seed)
    picture = Image.new("RGB", (width, height), (40, 40, 40))
    draw = ImageDraw.Draw(picture)
    panel = (width - 12) // 2
    discs = [(rng.randrange(panel), rng.randrange(height - 8), rng.randrange(6, 16),
              tuple(rng.randrange(60, 256) for _ in range(3))) for _ in range(40)]
    for left in (4, 8 + panel):
        draw.rectangle([left, 4, left + panel - 1, height - 5], fill=(0, 0, 0))
        for x, y, r, colour in discs:
            draw.ellipse([left + x - r, 4 + y - r, left + x + r, 4 + y + r], fill=colour)
    return picture


def touch(path):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"")


# The small batch: (n, name, labels, split, merged, cleared, changed). Each
# changed input's pieces make up its figures; None is a failure or a skip.
SMALL = [
    (1, "plate/A01.tif", 320, 3, 2, 1, 100),
    (2, "plate/A02.tif", 290, 0, 0, 0, 0),
    (3, "plate/A10.tif", 301, 2, 1, 1, 9),
    (4, "plate/A4.tif", 315, 1, 1, 0, 1016),
    (5, "plate/A03.tif", None, None, None, None, None),  # fails
    (6, "plate/B01 #7 50%.tif", 288, 2, 2, 0, 10),
    (7, "plate/B02.tif", 276, 0, 0, 0, 0),
    (8, "plate/B03.tif", None, None, None, None, None),  # skipped
    (9, "plate/B04.tif", 333, 4, 3, 1, 57),
    (10, "plate/caf\ufffd.tif", 300, 0, 0, 0, 0),  # a Latin-1 name: no link
    (11, "plate/B05.tif", 312, 1, 0, 1, 12),
    (12, "plate/B06.tif", 299, 0, 0, 0, 0),
]
SMALL_ERROR = "plate/A03.tif: not a TIFF file (it starts with \"<htm\"): <script>alert(1)</script>"


def small_pieces(n, merged, cleared, changed):
    """Per-object rows whose pixels add up to `changed`."""
    rows = []
    count = merged + cleared
    for k in range(count):
        pixels = changed // count + (1 if k < changed % count else 0)
        fate = "merged" if k < merged else "cleared"
        rows.append({"label": 10 * n + k, "piece_pixels": pixels, "row": 5 + k, "column": 40 - k, "fate": fate,
                     "new_label": 0 if fate == "cleared" else 100 + k, "contacts": 0 if fate == "cleared" else k + 1})
    return rows


def write_small(folder, page):
    """The small batch, its rows written in a finishing order that is not the
    input order; outputs are empty files beside the report so that the
    links can be followed. Returns {n: (record, pieces)}."""
    work = Path(folder).parent
    report = make_report.Report(folder, "fragment-merge", len(SMALL), page=page,
                                started="2026-03-02T09:14:05Z")
    expected = {}
    for n, name, labels, split, merged, cleared, changed in sorted(SMALL, key=lambda s: (s[0] * 7) % 13):
        stem = Path(name).stem
        outputs = {"labels": f"repaired/{stem}.tif", "preview": f"previews/{stem}.png"}
        record = {"command": "fragment-merge", "input": name, "outputs": outputs}
        pieces = []
        if n == 5:
            record.update(seconds=0.004, error=SMALL_ERROR)
        elif n == 8:
            record.update(seconds=0, skipped=True, error=None)
        else:
            pieces = small_pieces(n, merged, cleared, changed)
            merged_pixels = sum(p["piece_pixels"] for p in pieces if p["fate"] == "merged")
            record.update(labels=labels, split_labels=split, pieces_merged=merged, pieces_cleared=cleared,
                          pixels_changed=changed, pixels_merged=merged_pixels,
                          pixels_cleared=changed - merged_pixels, seconds=round(0.01 * n + 0.003, 3), error=None)
        if "\ufffd" in name:
            def latin1(text):
                return text.encode("utf-8").replace("\ufffd".encode("utf-8"), b"\xe9").hex()
            record["input_hex"] = latin1(name)
            outputs.update({role + "_hex": latin1(path) for role, path in list(outputs.items())})
        for path in [name] + [p for role, p in outputs.items() if not role.endswith("_hex")]:
            if "\ufffd" not in path:
                touch(work / path)
        links = make_report.links_of(record, folder, work)
        preview = cells_picture(n) if n not in (5, 8) else None
        report.add(n, dict(record, changes=pieces), links=links, preview=preview)
        expected[n] = (record, pieces)
    report.finish(ended="2026-03-02T09:16:40Z")
    return expected


def write_many(folder, page, count=10000):
    """`count` inputs with seeded figures, about one in twenty failed. The
    thumbnails are links to a few pictures (each input still has a file of
    its own to load). Returns the records by n."""
    rng = random.Random(2026)
    report = make_report.Report(folder, "fragment-merge", count, page=page)
    pictures = []
    for k in range(8):
        path = Path(folder) / "thumbs" / f"picture-{k}.png"
        picture = make_report.thumbnail(cells_picture(100 + k))
        picture.save(path)
        pictures.append(path)
    size = {"width": picture.width, "height": picture.height}
    expected = {}
    lines = []
    for n in range(1, count + 1):
        name = f"plate_{(n - 1) // 384 + 1:02d}/well_{n:05d}.tif"
        record = {"command": "fragment-merge", "input": name, "outputs": {"labels": f"repaired/well_{n:05d}.tif"}}
        meta = {"n": n, "links": {"inputs": {"input": "../" + name},
                                  "outputs": {"labels": f"../repaired/well_{n:05d}.tif"}}}
        if rng.random() < 0.05:
            record.update(seconds=0.002, error=f"{name}: cannot read the file: Input/output error")
        else:
            merged, cleared = rng.randrange(8), rng.randrange(6)
            record.update(labels=rng.randrange(200, 3000), split_labels=merged + cleared, pieces_merged=merged,
                          pieces_cleared=cleared, pixels_changed=rng.randrange(0, 5000) if merged + cleared else 0,
                          seconds=round(rng.uniform(0.01, 2), 3), error=None)
            thumb = Path(folder) / "thumbs" / f"{n}.png"
            os.link(pictures[n % len(pictures)], thumb)
            meta["thumbnail"] = dict(size, file=f"thumbs/{n}.png")
        expected[n] = record
        lines.append(f"labelmexReport.row({make_report.json_text(meta)}, {make_report.json_text(record)});\n")
    # The same lines report.add would append, written at once: 10,000
    # appends and thumbnails drawn one by one would only slow the test.
    with open(Path(folder) / "rows.js", "a", encoding="utf-8") as rows:
        rows.writelines(lines)
    report.finish()
    return expected


def write_from_command(folder, page, labelmex, work):
    """A real batch: generated label images and one file that is not an
    image, repaired by the command with previews and --json, then written
    as a report by make_report's command line. Returns the records."""
    work = Path(work)
    plate = work / "plate"
    subprocess.run([sys.executable, str(HERE.parent / "workflow" / "make_label_images.py"), str(plate), "11", "384"],
                   check=True)
    (plate / "plate_004.tif").write_text("<html>not an image</html>\n")
    images = sorted(p.name for p in plate.iterdir())
    run = subprocess.run([str(labelmex), "fragment-merge", *[f"plate/{i}" for i in images], "-o", "repaired/",
                          "--preview", "previews/", "-j", "1", "--json", "records.jsonl", "-q"], cwd=work)
    if run.returncode not in (0, 1):
        raise RuntimeError(f"labelmex exited with {run.returncode}")
    subprocess.run([sys.executable, str(HERE / "make_report.py"), str(folder), str(work / "records.jsonl"),
                    "--page", str(page), "--base", str(work)], check=True)
    return [json.loads(line) for line in (work / "records.jsonl").read_text().splitlines()]


def write_marker_flood(folder, page, labelmex, work):
    """The command's demo markers and mask grown, with distances and a
    preview, as a report of one row. Returns the record."""
    work = Path(work)
    subprocess.run([str(labelmex), "demo", "demo"], cwd=work, check=True, stdout=subprocess.DEVNULL)
    (work / "grown").mkdir()
    subprocess.run([str(labelmex), "marker-flood", "demo/markers.tif", "demo/mask.png", "-o", "grown/cells.tif",
                    "--distance", "grown/steps.tif", "--preview", "grown/cells.png", "--json", "grown.jsonl", "-q"],
                   cwd=work, check=True)
    subprocess.run([sys.executable, str(HERE / "make_report.py"), str(folder), str(work / "grown.jsonl"),
                    "--page", str(page), "--base", str(work)], check=True)
    return json.loads((work / "grown.jsonl").read_text())
