#!/usr/bin/python3
"""The batch report in a real browser: headless Chromium, driven through
Selenium, opens a report that make_report.py wrote (with the page the
program carries, from write_report_page) and uses it as a person would.

    browser_test.py CASE --work DIR --page-writer PROGRAM [--chromium PATH] [--chromedriver PATH]
                    [--labelmex PATH] [--screenshot PNG]

CASE is one of
  small    a batch of 12 with a failure, a skip and per-object rows: one row
           per input, the failure's message, sorting both ways, each filter
           and its count, the search, thumbnails, links, each input's page
  many     10,000 inputs: a bounded number of rows drawn, the last inputs
           reached by scrolling, thumbnails loaded as rows come into view,
           and how long sorting takes (printed, not judged)
  command  the records of a real run of the command, one file of which is
           not an image; the screenshot for the README comes from here
Every case also checks that the browser logged no error and that every
request stayed inside the report's folder.

Exits 77 (skipped) when Chromium is missing, except on CI or where Debian's
chromium package is installed: there a missing browser, driver or Selenium
is a failure.
"""
import argparse
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

PACKAGES = ("chromium", "chromium-driver", "python3-selenium")
VIEW = (1280, 800)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def debian_installed(package):
    try:
        status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    except OSError:
        return False
    return "install ok installed" in status.stdout


def find_tools(args):
    """The browser, its driver and Selenium, or exit: 77 where a missing
    browser may be skipped, 1 where it may not."""
    def program(given, names):
        if given and Path(given).is_file():
            return given
        return next((shutil.which(n) for n in names if shutil.which(n)), None)

    chromium = program(args.chromium, ["chromium", "chromium-browser", "google-chrome-stable", "google-chrome"])
    chromedriver = program(args.chromedriver, ["chromedriver"])
    selenium_found = importlib.util.find_spec("selenium") is not None
    missing = [what for what, found in (("Chromium", chromium), ("ChromeDriver", chromedriver),
                                        (f"Selenium for {sys.executable}", selenium_found)) if not found]
    if not missing:
        return chromium, chromedriver
    installed = [p for p in PACKAGES if debian_installed(p)]
    say = f"missing {', '.join(missing)} (Debian: apt-get install {' '.join(PACKAGES)})"
    if chromium is None and not installed and not os.environ.get("CI"):
        print(f"skipped: {say}")
        sys.exit(77)
    why = "on CI" if os.environ.get("CI") else f"with {', '.join(installed or ['Chromium'])} installed"
    print(f"FAILED: cannot run the browser tests {why}: {say}")
    sys.exit(1)


class Browser:
    """Headless Chromium with its console and network requests recorded."""

    def __init__(self, chromium, chromedriver, work):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--lang=en-US"):
            options.add_argument(flag)
        # Chromium's sandbox refuses to start as root; users are not root.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        self.profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=work)
        options.add_argument(f"--user-data-dir={self.profile}")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        self.driver = webdriver.Chrome(service=Service(chromedriver), options=options)
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": VIEW[0], "height": VIEW[1], "deviceScaleFactor": 1, "mobile": False})
        self.console = []
        self.requests = []
        self.take_logs()
        self.console, self.requests = [], []  # the browser's own start page, not ours

    def take_logs(self):
        self.console += self.driver.get_log("browser")
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] != "Network.requestWillBeSent":
                continue
            # Pages of the browser's own (chrome://) fetch their parts too.
            if message["params"].get("documentURL", "").startswith("chrome"):
                continue
            self.requests.append(message["params"]["request"]["url"])

    def open(self, path):
        self.driver.get(Path(path).as_uri() if not str(path).startswith("file:") else str(path))
        self.wait(lambda: self.js("return document.readyState") == "complete", "the page never finished loading")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, condition, message, seconds=20):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if condition():
                return
            time.sleep(0.05)
        raise Failure(message)

    def next_frame(self):
        self.driver.execute_async_script("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)


# --- Reading the page ---------------------------------------------------------

READ_ROWS = """
var table = document.getElementById(arguments[0]);
var keys = Array.from(table.tHead.rows[0].cells).map(th => th.dataset.key);
return Array.from(table.tBodies[0].rows).filter(tr => !tr.classList.contains("spacer")).map(tr => {
    var cells = {}, k = 0;
    Array.from(tr.cells).forEach(td => { cells[keys[k]] = td.textContent; k += td.colSpan; });
    var message = tr.querySelector("td.message");
    var rect = tr.getBoundingClientRect();
    return {n: tr.dataset.n ? Number(tr.dataset.n) : null, status: tr.className, cells: cells,
            message: message ? message.textContent : null, top: rect.top, bottom: rect.bottom,
            links: Array.from(tr.querySelectorAll("a.file")).map(a => [a.textContent, a.href]),
            unlinked: Array.from(tr.querySelectorAll("span.file")).map(s => s.textContent)};
});
"""


def rows(browser, table="inputs"):
    return browser.js(READ_ROWS, table)


def number(text):
    """A figure as the page shows it (en-US: 1,016)."""
    return float(text.replace(",", "")) if text.strip() else None


def heading_button(browser, key, table="inputs"):
    from selenium.webdriver.common.by import By
    return browser.driver.find_element(By.CSS_SELECTOR, f"#{table} th[data-key='{key}'] button")


def sort_state(browser, key, table="inputs"):
    return browser.js(f"return document.querySelector('#{table} th[data-key=\"{key}\"]').getAttribute('aria-sort')")


def filter_counts(browser, fieldset="filters"):
    labels = browser.js(f"return Array.from(document.querySelectorAll('#{fieldset} label.filter'))"
                        ".map(l => [l.dataset.filter, l.querySelector('.count').textContent])")
    return {key: int(re.sub(r"[^\d]", "", text)) for key, text in labels}


def choose_filter(browser, value, fieldset="filters"):
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    radio = browser.driver.find_element(By.CSS_SELECTOR, f"#{fieldset} input[value='{value}']")
    radio.send_keys(Keys.SPACE)  # the keyboard, as a user without a mouse would
    browser.wait(lambda: radio.is_selected(), f"the filter {value} did not take")


def thumbnails_in_view(browser):
    """[alt, loaded] for each thumbnail inside the view."""
    return browser.js("""
        return Array.from(document.querySelectorAll('img.thumbnail')).filter(img => {
            var r = img.getBoundingClientRect();
            return r.bottom > 0 && r.top < innerHeight;
        }).map(img => [img.alt, img.complete && img.naturalWidth > 0]);""")


def wait_for_thumbnails(browser, at_least):
    def loaded():
        seen = thumbnails_in_view(browser)
        return len(seen) >= at_least and all(ok for _, ok in seen)
    browser.wait(loaded, f"thumbnails in view did not load: {thumbnails_in_view(browser)}")


def natural_key(text):
    return [int(part) if part.isdigit() else part.lower() for part in re.split(r"(\d+)", text)]


def file_of(url):
    check(url.startswith("file://"), f"a link that is not a file: {url}")
    return Path(urllib.parse.unquote(urllib.parse.urlparse(url).path))


def check_clean(browser, folder, also=None):
    """No console error, and nothing loaded from outside the report folder
    (or folders: `also` is a second report opened in the same browser)."""
    browser.take_logs()
    errors = [e for e in browser.console if e["level"] in ("SEVERE", "ERROR") or "Content Security" in e["message"]]
    check(not errors, f"the browser logged errors: {errors}")
    inside = tuple(Path(f).resolve().as_uri() + "/" for f in (folder, also) if f is not None)
    outside = [url for url in browser.requests if not url.startswith(inside)]
    check(not outside, f"requests outside {' and '.join(inside)}: {outside}")
    check(browser.requests, "no request was recorded at all: the network log is not working")
    print(f"no console error; all {len(browser.requests)} requests inside the report folder")


# --- The cases ----------------------------------------------------------------

def small_case(browser, work, page, args):
    import make_report
    import report_fixtures
    folder = work / "report"
    expected = report_fixtures.write_small(folder, page)
    browser.open(folder / "index.html")

    # One row per input; failures first, then the batch's order.
    shown = rows(browser)
    check([r["n"] for r in shown] == [5] + [n for n in range(1, 13) if n != 5],
          f"rows, in the default order: {[r['n'] for r in shown]}")
    by_n = {r["n"]: r for r in shown}
    check(by_n[5]["status"] == "failed" and by_n[5]["message"] == report_fixtures.SMALL_ERROR,
          f"the failure's row: {by_n[5]}")
    check(by_n[8]["status"] == "skipped" and "skipped" in by_n[8]["message"], f"the skipped row: {by_n[8]}")
    figures = ("labels", "split_labels", "pieces_merged", "pieces_cleared", "pixels_changed", "pixels_merged",
               "pixels_cleared", "seconds")
    for n, (record, _) in expected.items():
        if n in (5, 8):
            continue
        got = {key: number(by_n[n]["cells"][key]) for key in figures}
        check(got == {key: record[key] for key in figures}, f"input {n}'s figures: {got}, expected {record}")
        check(by_n[n]["cells"]["input"] == record["input"], f"input {n}'s name: {by_n[n]['cells']['input']}")
    print("one row per input, the failure first with its message, every figure as recorded")

    # Links lead to the files, names with '#', '%' and spaces included; a
    # name that is not UTF-8 gets none; a failure's outputs, never written,
    # get none.
    for r in shown:
        for role, url in r["links"]:
            check(file_of(url).is_file(), f"input {r['n']}'s {role} link leads nowhere: {url}")
    check(set(by_n[10]["unlinked"]) == {"input", "labels", "preview"} and not by_n[10]["links"],
          f"the Latin-1 name's files: {by_n[10]}")
    check([role for role, _ in by_n[5]["links"]] == ["input"], f"the failure's links: {by_n[5]['links']}")
    check(any(file_of(url).name == "B01 #7 50%.tif" for _, url in by_n[6]["links"]), f"{by_n[6]['links']}")
    print("every link leads to its file")

    # Sorting: numbers as numbers, both ways, rows without the figure last.
    changed = {n: rec["pixels_changed"] for n, (rec, _) in expected.items() if "pixels_changed" in rec}
    ascending = sorted(changed, key=lambda n: (changed[n], n)) + [5, 8]
    descending = sorted(changed, key=lambda n: (-changed[n], n)) + [5, 8]
    heading_button(browser, "pixels_changed").click()
    check([r["n"] for r in rows(browser)] == ascending and sort_state(browser, "pixels_changed") == "ascending",
          f"by pixels changed, ascending: {[r['n'] for r in rows(browser)]}, expected {ascending}")
    heading_button(browser, "pixels_changed").click()
    check([r["n"] for r in rows(browser)] == descending and sort_state(browser, "pixels_changed") == "descending",
          f"by pixels changed, descending: {[r['n'] for r in rows(browser)]}, expected {descending}")
    # Names in natural order (A4 before A10), from the keyboard.
    from selenium.webdriver.common.keys import Keys
    names = {n: rec["input"] for n, (rec, _) in expected.items()}
    heading_button(browser, "input").send_keys(Keys.ENTER)
    by_name = sorted(names, key=lambda n: natural_key(names[n]))
    check([r["n"] for r in rows(browser)] == by_name and sort_state(browser, "pixels_changed") == "none",
          f"by name: {[r['cells']['input'] for r in rows(browser)]}")
    heading_button(browser, "input").send_keys(Keys.ENTER)
    check([r["n"] for r in rows(browser)] == by_name[::-1], "by name, reversed")
    print("sorts by figures as numbers and by names in natural order, both ways, by click and by keyboard")

    # Filters, each with its count, and the search narrowing the counts.
    statuses = {n: ("failed" if n == 5 else "skipped" if n == 8 else "changed" if changed[n] else "unchanged")
                for n in expected}
    want = {s: sum(1 for v in statuses.values() if v == s) for s in ("failed", "changed", "unchanged", "skipped")}
    want["all"] = len(expected)
    check(filter_counts(browser) == want, f"filter counts: {filter_counts(browser)}, expected {want}")
    for value in ("failed", "changed", "unchanged", "skipped", "all"):
        choose_filter(browser, value)
        got = sorted(r["n"] for r in rows(browser))
        check(got == sorted(n for n in expected if value == "all" or statuses[n] == value),
              f"the filter {value} shows {got}")
        check(f"Showing {want[value]} of 12 rows." == browser.js("return document.getElementById('shown').textContent"),
              "the count of rows shown")
    search = browser.driver.find_element("id", "search")
    search.send_keys("b0")
    in_b = [n for n in expected if "/B0" in names[n]]
    got_counts = filter_counts(browser)
    check(got_counts["all"] == len(in_b) and got_counts["changed"] == sum(statuses[n] == "changed" for n in in_b),
          f"counts while finding b0: {got_counts}")
    check(sorted(r["n"] for r in rows(browser)) == sorted(in_b), "rows while finding b0")
    search.send_keys(Keys.BACKSPACE, Keys.BACKSPACE)  # as typed: clear() sends no input event
    browser.wait(lambda: len(rows(browser)) == 12, "clearing the search did not bring every row back")
    print("each filter shows its count of rows; the search narrows rows and counts")

    # The view lives in the address: a reload keeps sort and filter.
    heading_button(browser, "pixels_changed").click()
    heading_button(browser, "pixels_changed").click()
    choose_filter(browser, "changed")
    before = [r["n"] for r in rows(browser)]
    check(browser.driver.current_url.endswith("#sort=pixels_changed&order=descending&show=changed"),
          f"the address: {browser.driver.current_url}")
    browser.driver.refresh()
    browser.wait(lambda: [r["n"] for r in rows(browser)] == before, "a reload lost the sort or the filter")
    print("a reload keeps the sort and the filter")

    # Thumbnails: every one in view loads, with its alternative text.
    choose_filter(browser, "all")
    wait_for_thumbnails(browser, 5)
    alts = [alt for alt, _ in thumbnails_in_view(browser)]
    check(all(alt.startswith("preview of plate/") for alt in alts), f"thumbnail texts: {alts}")
    print(f"{len(alts)} thumbnails in view loaded")

    # An input's page: its per-object rows, sortable and filtered by fate;
    # the next and previous inputs; a failure's page.
    from selenium.webdriver.common.by import By
    browser.driver.find_element(By.CSS_SELECTOR, "#inputs tr[data-n='3'] a.name").click()
    browser.wait(lambda: browser.driver.current_url.endswith("input.html#3"), "the name does not open its page")
    browser.wait(lambda: len(rows(browser, "pieces")) == len(expected[3][1]), "input 3's pieces never showed")

    def pieces_shown():
        return [{"label": int(number(r["cells"]["label"])), "piece_pixels": int(number(r["cells"]["piece_pixels"])),
                 "fate": r["cells"]["fate"]} for r in rows(browser, "pieces")]

    def pieces_of(n):
        return [{k: p[k] for k in ("label", "piece_pixels", "fate")} for p in expected[n][1]]
    check(pieces_shown() == pieces_of(3), f"input 3's pieces: {pieces_shown()}")
    check(browser.js("return document.getElementById('title').textContent") == names[3], "input 3's title")
    check(filter_counts(browser, "fates") == {"all": 2, "merged": 1, "cleared": 1},
          f"fate counts: {filter_counts(browser, 'fates')}")
    choose_filter(browser, "cleared", "fates")
    check([p["fate"] for p in pieces_shown()] == ["cleared"], "the cleared filter")
    choose_filter(browser, "all", "fates")
    heading_button(browser, "piece_pixels", "pieces").click()
    heading_button(browser, "piece_pixels", "pieces").click()
    check(pieces_shown() == sorted(pieces_of(3), key=lambda p: -p["piece_pixels"]), "pieces by size, descending")
    browser.driver.find_element(By.ID, "next").click()
    browser.wait(lambda: browser.js("return document.getElementById('title').textContent") == names[4],
                 "next input")
    browser.wait(lambda: pieces_shown() == pieces_of(4), "input 4's pieces")
    browser.driver.find_element(By.ID, "previous").click()
    browser.driver.find_element(By.ID, "previous").click()
    browser.wait(lambda: browser.js("return document.getElementById('title').textContent") == names[2],
                 "previous input")
    check(browser.js("return document.getElementById('pieces-section').hidden"), "input 2 has no pieces to show")
    browser.open(str((folder / "input.html").as_uri()) + "#5")
    state = browser.js("return document.getElementById('state').textContent")
    check(report_fixtures.SMALL_ERROR in state, f"the failure's page says: {state}")
    print("an input's page shows its pieces, sorts and filters them, and leads to the next and previous inputs")

    if args.screenshot:
        browser.open(folder / "index.html")
        wait_for_thumbnails(browser, 5)
        browser.driver.save_screenshot(str(args.screenshot))
    check_clean(browser, folder)

    # A batch stopped halfway: the rows that finished, and how far it got.
    partial = work / "partial"
    report = make_report.Report(partial, "fragment-merge", 12, page=page)
    for n in (2, 1, 4):
        report.add(n, dict(expected[n][0], changes=expected[n][1]))
    browser.open(partial / "index.html")
    check(sorted(r["n"] for r in rows(browser)) == [1, 2, 4], "the rows of a batch stopped halfway")
    state = browser.js("return document.getElementById('state').textContent")
    check("still running, or stopped without a word: 3 of 12 inputs finished" in state, f"its state: {state}")
    # A rows.js cut mid-line (what the writer's whole lines prevent) is
    # said on the page, not only in the console.
    with open(partial / "rows.js", "a") as cut:
        cut.write('labelmexReport.row({"n":5,')
    browser.open(partial / "index.html")
    check("rows.js could not be read" in browser.js("return document.querySelector('header').textContent"),
          "a cut rows.js is not reported on the page")
    print("a batch stopped halfway shows its finished rows and how far it got; a cut rows.js is said so")


def many_case(browser, work, page, args):
    import report_fixtures
    folder = work / "report"
    count = 10000
    expected = report_fixtures.write_many(folder, page, count)
    started = time.monotonic()
    browser.open(folder / "index.html")
    browser.wait(lambda: rows(browser), "no row drawn")
    print(f"opened {count} rows in {time.monotonic() - started:.2f} s (page load, as Selenium sees it)")
    failed = sorted(n for n, r in expected.items() if r["error"] is not None)
    ok = sorted(n for n, r in expected.items() if r["error"] is None)

    def drawn():
        return browser.js("return document.querySelectorAll('#inputs tbody tr:not(.spacer)').length")

    most_drawn = 150
    check(drawn() <= most_drawn, f"{drawn()} rows drawn of {count}")
    check(browser.js("return document.getElementById('inputs').getAttribute('aria-rowcount')") == str(count + 1),
          "aria-rowcount")
    check(filter_counts(browser) == {"all": count, "failed": len(failed),
                                     "changed": sum(1 for n in ok if expected[n]["pixels_changed"] > 0),
                                     "unchanged": sum(1 for n in ok if expected[n]["pixels_changed"] == 0)},
          f"counts: {filter_counts(browser)}")

    # Only thumbnails near the view are asked for.
    choose_filter(browser, "changed")
    wait_for_thumbnails(browser, 5)
    browser.take_logs()
    asked = [u for u in browser.requests if "/thumbs/" in u]
    check(0 < len(asked) <= most_drawn, f"{len(asked)} thumbnails asked for at the top")

    # The end of the table is reached by scrolling, and its thumbnails load.
    choose_filter(browser, "all")
    browser.js("window.scrollTo(0, document.documentElement.scrollHeight)")
    last = ok[-1]

    def last_in_view():
        shown = rows(browser)
        return shown and shown[-1]["n"] == last and 0 <= shown[-1]["bottom"] <= VIEW[1] + 1
    browser.wait(last_in_view, f"scrolling to the end does not show input {last}")
    wait_for_thumbnails(browser, 3)
    check(drawn() <= most_drawn, f"{drawn()} rows drawn at the end")
    browser.take_logs()
    asked = {u for u in browser.requests if "/thumbs/" in u}
    check(len(asked) <= 2 * most_drawn, f"{len(asked)} thumbnails asked for after one scroll to the end")
    print(f"the last input is reached by scrolling; {drawn()} rows drawn, {len(asked)} of {len(ok)} thumbnails loaded")

    # Sorting all 10,000: the right rows on top, and the time it takes from
    # the click to the next frame drawn.
    browser.js("window.scrollTo(0, 0)")
    timings = []
    for key, label in (("pixels_changed", "pixels changed"), ("pixels_changed", "pixels changed, reversed"),
                       ("input", "name"), ("n", "#")):
        elapsed = browser.driver.execute_async_script("""
            var done = arguments[arguments.length - 1], t = performance.now();
            document.querySelector("#inputs th[data-key='" + arguments[0] + "'] button").click();
            requestAnimationFrame(() => done(performance.now() - t));""", key)
        timings.append(f"{label} {elapsed:.0f} ms")
        if label == "pixels changed":
            top = [r["n"] for r in rows(browser)][:10]
            check(top == sorted(ok, key=lambda n: (expected[n]["pixels_changed"], n))[:10], f"top rows: {top}")
        if label == "pixels changed, reversed":
            top = [r["n"] for r in rows(browser)][:10]
            check(top == sorted(ok, key=lambda n: (-expected[n]["pixels_changed"], n))[:10], f"top rows: {top}")
    print(f"sorting {count} rows, click to next frame: {', '.join(timings)}")
    choose_filter(browser, "failed")
    shown = rows(browser)
    check(shown and all(r["status"] == "failed" for r in shown), "the failed filter")
    check(browser.js("return document.getElementById('shown').textContent") == f"Showing {len(failed)} of 10,000 rows.",
          "the count shown")
    check_clean(browser, folder)


def command_case(browser, work, page, args):
    import report_fixtures
    folder = work / "report"
    records = report_fixtures.write_from_command(folder, page, args.labelmex, work)
    browser.open(folder / "index.html")
    shown = rows(browser)
    check(len(shown) == len(records), f"{len(shown)} rows for {len(records)} records")
    failures = [(n, r) for n, r in enumerate(records, start=1) if r["error"] is not None]
    check(len(failures) == 1, f"the batch should have one failure: {failures}")
    n, failure = failures[0]
    check(shown[0]["n"] == n and shown[0]["message"] == failure["error"], f"the failure on top: {shown[0]}")
    for r in shown:
        record = records[r["n"] - 1]
        check(r["cells"]["input"] == record["input"], f"row {r['n']}: {r['cells']['input']}")
        if record["error"] is None:
            check(number(r["cells"]["pixels_changed"]) == record["pixels_changed"], f"row {r['n']}'s figures")
        for role, url in r["links"]:
            check(file_of(url).is_file(), f"row {r['n']}'s {role} link leads nowhere: {url}")
    wait_for_thumbnails(browser, len(records) - 1 if len(records) < 10 else 8)
    print(f"{len(records)} records of a real batch: one row each, the failure on top, links to the written files")
    if args.screenshot:
        browser.driver.save_screenshot(str(args.screenshot))
        print(f"screenshot: {args.screenshot}")

    # marker-flood: the markers name the row, the mask is among its files,
    # its own figures are the columns, and growth counts as a change.
    grown = work / "grown-report"
    record = report_fixtures.write_marker_flood(grown, page, args.labelmex, work)
    browser.open(grown / "index.html")
    [row] = rows(browser)
    figures = ("pixels_grown", "mask_pixels_unreached", "largest_distance")
    headings = browser.js("return Array.from(document.querySelectorAll('#inputs th')).map(th => th.dataset.key)")
    check(headings == ["n", "picture", "input", *figures, "seconds", "files"], f"marker-flood columns: {headings}")
    check(row["cells"]["input"] == record["markers"] and
          all(number(row["cells"][key]) == record[key] for key in figures), f"the marker-flood row: {row}")
    check([role for role, _ in row["links"]] == ["markers", "mask", "labels", "distance", "preview"] and
          all(file_of(url).is_file() for _, url in row["links"]), f"its files: {row['links']}")
    check(filter_counts(browser) == {"all": 1, "failed": 0, "changed": 1, "unchanged": 0}, "its filters")
    wait_for_thumbnails(browser, 1)
    print("a marker-flood batch: its figures, its markers and mask, its thumbnail")
    check_clean(browser, folder, also=grown)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=("small", "many", "command"))
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--page-writer", required=True)
    parser.add_argument("--chromium")
    parser.add_argument("--chromedriver")
    parser.add_argument("--labelmex")
    parser.add_argument("--screenshot", type=Path)
    args = parser.parse_args()
    chromium, chromedriver = find_tools(args)

    shutil.rmtree(args.work, ignore_errors=True)
    page = args.work / "page"
    page.mkdir(parents=True)
    subprocess.run([args.page_writer, str(page)], check=True)
    browser = Browser(chromium, chromedriver, args.work)
    try:
        {"small": small_case, "many": many_case, "command": command_case}[args.case](browser, args.work, page, args)
    except Failure as e:
        print(f"FAILED: {e}")
        return 1
    finally:
        browser.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
