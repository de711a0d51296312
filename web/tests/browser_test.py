#!/usr/bin/env python3
"""browser_test.py - the page in headless Chromium, driven through selenium as a person would use it.

  browser_test.py --page sc5view.html --reference DIR --screenshots DIR [--big FILE] [--huge FILE]
                  [--cut FILE] EXAMPLE.cal ...

Each example is opened through the file input; every sheet's tab is clicked and its grid compared cell
by cell with sc5view's text output (DIR/<name>.txt): each cell holds the characters of its column's
place in sc5view's line. A file that is no worksheet must give a message while the page keeps working;
the CSV and JSON downloads must be the bytes of sc5view's files; a file dropped on the page opens;
a closed workbook goes away; a workbook cut short (--cut) is shown as far as it could be read,
with sc5view's report of it. --big opens a large workbook and requires the
first rows to be on screen before the reading has finished; --huge measures a larger one the same way.
Times, the page's memory (the browser's own figures) and the longest gap between two frames while
reading are printed. Chrome's performance log must show the page's own load and no other request.
The same page served over HTTP must start, open a worksheet and ask the server for nothing but itself.
Screenshots go to the screenshot folder. Exit status 0 when every check passed.
"""
import argparse
import base64
import functools
import http.server
import json
import os
import pathlib
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL " + what)
    return ok


def start_browser(download_dir):
    options = webdriver.ChromeOptions()
    for arg in ("--headless=new", "--window-size=1400,1000", "--disable-gpu", "--enable-precise-memory-info"):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    options.add_experimental_option("prefs", {"download.default_directory": download_dir,
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": download_dir})
    driver.execute_cdp_cmd("Performance.enable", {})
    return driver


def wait_for(driver, script, timeout=60.0, interval=0.02):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = driver.execute_script("return " + script)
        if value:
            return value
        time.sleep(interval)
    return None


def click(driver, css, index=0, timeout=10.0):
    """Clicks the index-th element of css, finding it again when the page has just rebuilt it."""
    end = time.monotonic() + timeout
    while True:
        try:
            found = driver.find_elements(By.CSS_SELECTOR, css)
            if len(found) > index:
                found[index].click()
                return True
        except StaleElementReferenceException:
            pass
        if time.monotonic() > end:
            return False
        time.sleep(0.05)


def wait_shown(driver, name, sheet, row=0):
    """Waits until the grid shows sheet `sheet` of workbook `name` with row `row` among the rendered ones."""
    script = ("(() => { const d = document.getElementById('grid-rows').dataset;"
              " return d.workbook === %s && d.sheet === '%d' && (+d.first <= %d && %d < +d.last || +d.last === 0); })()"
              % (json.dumps(name), sheet, row, row))
    return wait_for(driver, script, timeout=10)


def workbooks(driver):
    return driver.execute_script("return sc5page.workbooks()")


def open_file(driver, path):
    driver.find_element(By.ID, "files").send_keys(str(path))


def wait_done(driver, name, timeout=120.0):
    script = ("sc5page.workbooks().some(w => w.name === %s && w.state !== 'reading')" % json.dumps(name))
    return wait_for(driver, script, timeout)


def text_grid(path):
    """sc5view's text output: per sheet its heading line and row lines."""
    sheets = []
    for line in pathlib.Path(path).read_text(encoding="utf-8").split("\n"):
        if line.startswith("== ") and line.endswith(" =="):
            sheets.append({"heading": None, "lines": []})
            continue
        if not sheets or (line == "" and sheets[-1]["heading"] is None):
            continue
        if sheets[-1]["heading"] is None:
            sheets[-1]["heading"] = line
        else:
            sheets[-1]["lines"].append(line)
    for s in sheets:
        while s["lines"] and s["lines"][-1] == "":
            s["lines"].pop()
    return sheets


# The grid as the page shows it: the heading cells and the rendered rows, scrolled through.
READ_ROWS = """
const rows = {};
for (const r of document.querySelectorAll('#grid-rows .row'))
  rows[r.dataset.row] = Array.from(r.children).map(c => c.textContent);
return rows;
"""


def page_grid(driver, name, sheet, count):
    head = driver.execute_script(
        "return Array.from(document.querySelectorAll('#grid-head > *')).map(c => c.textContent)")
    rows = {}
    grid = driver.find_element(By.ID, "grid")
    for start in range(0, max(count, 1), 40):
        driver.execute_script("arguments[0].scrollTop = arguments[1] * 20", grid, start)
        check(wait_shown(driver, name, sheet, start), "%s sheet %d: row %d not rendered" % (name, sheet + 1, start + 1))
        rows.update(driver.execute_script(READ_ROWS))
    driver.execute_script("arguments[0].scrollTop = 0", grid)
    return head, rows


def column_slices(heading_widths, line):
    """The line cut where the page cuts it: row number room, then each width and its gap."""
    at = 6
    cells = []
    for i, w in enumerate(heading_widths):
        cells.append(line[at:] if i == len(heading_widths) - 1 else line[at:at + w + 1])
        at += w + 1
    return cells


def compare_sheet(driver, name, index, want):
    widths = driver.execute_script(
        "return Array.from(document.querySelectorAll('#grid-head > .cell')).map(c => parseFloat(c.style.width || c.style.minWidth) - 1)")
    head, rows = page_grid(driver, name, index, len(want["lines"]))
    compared = 0
    names = [h.strip() for h in head[1:]]
    want_names = want["heading"].split()
    check(names == want_names, "%s sheet %d: columns %s, sc5view %s" % (name, index + 1, names, want_names))
    check(len(rows) == len(want["lines"]),
          "%s sheet %d: %d rows shown, sc5view %d" % (name, index + 1, len(rows), len(want["lines"])))
    for r, line in enumerate(want["lines"]):
        got = rows.get(str(r))
        if not check(got is not None, "%s sheet %d: row %d not shown" % (name, index + 1, r + 1)):
            break
        check(got[0].strip() == str(r + 1), "%s sheet %d row %d: row number %r" % (name, index + 1, r + 1, got[0]))
        expected = column_slices([int(w) for w in widths], line)
        for c, (g, e) in enumerate(zip(got[1:], expected)):
            if not check(g.rstrip() == e.rstrip(), "%s sheet %d row %d column %s: %r, sc5view %r"
                         % (name, index + 1, r + 1, want_names[c] if c < len(want_names) else c, g, e)):
                return compared
            compared += 1
        check(len(got) - 1 == len(widths), "%s sheet %d row %d: %d cells" % (name, index + 1, r + 1, len(got) - 1))
    return compared


def choose_workbook(driver, name):
    check(click(driver, "#workbooks button[data-name=%s]" % json.dumps(name)), "no workbook button " + name)


def compare_workbook(driver, path, reference, shots):
    """Every tab of an opened workbook against sc5view's text grid."""
    name = path.name
    wb = next((w for w in workbooks(driver) if w["name"] == name), None)
    if not check(wb is not None, name + ": no workbook"):
        return
    choose_workbook(driver, name)
    want = text_grid(reference / (path.stem + ".txt"))
    check(len(wb["sheets"]) == len(want), "%s: %d tabs, sc5view %d sheets" % (name, len(wb["sheets"]), len(want)))
    cells = 0
    for i, sheet_want in enumerate(want):
        if not check(click(driver, "#sheets button", i), "%s: no tab %d" % (name, i + 1)):
            break
        check(wait_shown(driver, name, i), "%s: sheet %d not shown after its tab was clicked" % (name, i + 1))
        current = driver.execute_script("return document.querySelector('#sheets button.current').dataset.sheet")
        check(current == str(i), "%s: tab %d not current after the click (%s is)" % (name, i + 1, current))
        cells += compare_sheet(driver, name, i, sheet_want)
        driver.save_screenshot(str(shots / ("%s-sheet%d.png" % (path.stem, i + 1))))
    print("ok   %s: %d tabs, %d cells as sc5view's text grid" % (name, len(want), cells))


def check_examples(driver, examples, reference, shots):
    # All at once, as a person picks several files: each becomes a workbook of its own.
    open_file(driver, "\n".join(str(p) for p in examples))
    for path in examples:
        check(wait_done(driver, path.name), path.name + ": did not finish")
    names = [w["name"] for w in workbooks(driver)]
    check(names == [p.name for p in examples], "workbooks %s for the files %s" % (names, [p.name for p in examples]))
    for path in examples:
        wb = next((w for w in workbooks(driver) if w["name"] == path.name), None)
        check(wb is not None and wb["state"] == "done", "%s: %s" % (path.name, wb))
        compare_workbook(driver, path, reference, shots)


def check_cut(driver, path, reference, shots):
    """A workbook the end of the file cuts short: shown as far as it could be read, with sc5view's report."""
    reason = (reference / (path.stem + ".err")).read_text().strip().replace("sc5view: %s: " % path.name, "")
    open_file(driver, path)
    check(wait_done(driver, path.name), path.name + ": did not finish")
    wb = next(w for w in workbooks(driver) if w["name"] == path.name)
    check(wb["state"] == "damaged", "%s: state %s" % (path.name, wb["state"]))
    text = driver.execute_script("return document.getElementById('message').textContent")
    check("%s: %s" % (path.name, reason) in text, "%s: message %r, sc5view's reason %r" % (path.name, text, reason))
    compare_workbook(driver, path, reference, shots)
    print("ok   %s: cut short, the page says %r" % (path.name, reason))


def check_not_worksheet(driver, folder, example):
    bad = folder / "notes.txt"
    bad.write_text("Item,Jan,Feb\nRent,650,650\n")
    open_file(driver, bad)
    text = wait_for(driver, "!document.getElementById('message').hidden && document.getElementById('message').textContent")
    check(bool(text) and "notes.txt: not a SuperCalc 5 worksheet" in text, "no message for a text file: %r" % text)
    # The page keeps working: a worksheet opened after it is shown.
    open_file(driver, example)
    check(wait_done(driver, example.name), "after the text file, %s did not open" % example.name)
    print("ok   a text file: message %r; the page opened %s after it" % (text, example.name))


def wait_file(path, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end and not path.exists():
        time.sleep(0.1)
    time.sleep(0.2)  # the browser renames the finished download into place
    return path.exists()


def check_downloads(driver, download_dir, reference, example):
    """The CSV of the first sheet and the JSON of the workbook, against sc5view's files."""
    choose_workbook(driver, example.name)
    click(driver, "#sheets button", 0)
    for button, name in (("download-csv", example.stem + ".sheet1.csv"), ("download-json", example.stem + ".json")):
        driver.find_element(By.ID, button).click()
        target = pathlib.Path(download_dir) / name
        if check(wait_file(target), "no download %s" % name):
            if check(target.read_bytes() == (reference / name).read_bytes(), "%s differs from sc5view's" % name):
                print("ok   download %s: %d bytes, the same as sc5view's" % (name, target.stat().st_size))


def check_drop(driver, example):
    """A file dropped on the page opens like one chosen: the drop event carries it as a File."""
    data = base64.b64encode(example.read_bytes()).decode("ascii")
    driver.execute_script("""
      const bytes = Uint8Array.from(atob(arguments[0]), c => c.charCodeAt(0));
      const dt = new DataTransfer();
      dt.items.add(new File([bytes], arguments[1]));
      document.getElementById('grid').dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
    """, data, "dropped-" + example.name)
    name = "dropped-" + example.name
    if check(wait_done(driver, name), "a dropped file did not open"):
        wb = next(w for w in workbooks(driver) if w["name"] == name)
        check(wb["state"] == "done" and wb["sheets"], "dropped %s: %s" % (name, wb))
        print("ok   dropped %s: %d sheets, %d cells" % (name, len(wb["sheets"]), wb["cells"]))


def check_close(driver, name):
    before = [w["name"] for w in workbooks(driver)]
    click(driver, "#workbooks button[data-name=%s] .close" % json.dumps(name))
    wait_for(driver, "!sc5page.workbooks().some(w => w.name === %s)" % json.dumps(name), timeout=5)
    after = [w["name"] for w in workbooks(driver)]
    check(name not in after and len(after) == len(before) - 1, "closing %s: %s -> %s" % (name, before, after))
    print("ok   closed %s: %d workbooks left" % (name, len(after)))


# Watches frames while a workbook streams: the longest gap between two frames says whether the tab froze.
WATCH_FRAMES = """
window.__frames = { last: performance.now(), longest: 0, count: 0 };
(function tick(now) {
  const f = window.__frames;
  f.longest = Math.max(f.longest, now - f.last); f.last = now; f.count++;
  if (!f.stop) requestAnimationFrame(tick);
})(performance.now());
"""


def measure_large(driver, path, must_see_early, shots):
    name = path.name
    driver.execute_script(WATCH_FRAMES)
    open_file(driver, path)
    seen = wait_for(driver, "document.querySelectorAll('#grid-rows .row').length > 0 && "
                            "JSON.stringify(sc5page.workbooks().find(w => w.name === %s))" % json.dumps(name),
                    timeout=120, interval=0.005)
    early = json.loads(seen) if seen else None
    if must_see_early:
        check(early is not None and early["state"] == "reading",
              "%s: the first rows were not on screen before the reading finished (%s)" % (name, early))
    if early and early["state"] == "reading":
        driver.save_screenshot(str(shots / ("%s-reading.png" % path.stem)))
    check(wait_done(driver, name, timeout=600), name + ": did not finish")
    driver.execute_script("window.__frames.stop = true")
    t = driver.execute_script("return sc5page.timings()")
    wb = next(w for w in workbooks(driver) if w["name"] == name)
    frames = driver.execute_script("return window.__frames")
    # Garbage left from the reading is not the page's: collect it before the figures are taken.
    driver.execute_cdp_cmd("HeapProfiler.collectGarbage", {})
    metrics = {m["name"]: m["value"] for m in driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
    memory = driver.execute_script(
        "return {used: performance.memory.usedJSHeapSize, total: performance.memory.totalJSHeapSize, "
        "wasm: sc5page.memory().wasmBytes, nodes: document.getElementsByTagName('*').length}")
    driver.save_screenshot(str(shots / ("%s-done.png" % path.stem)))
    check_headings_stay(driver, name, wb["sheets"][0]["rows"], shots / ("%s-scrolled.png" % path.stem))
    rows = sum(s["rows"] for s in wb["sheets"])
    print("ok   %s: %d bytes, %d cells, %d sheets, %d rows; first rows %.0f ms, end %.0f ms after choosing the file;"
          " longest frame gap %.0f ms over %d frames" % (
              name, path.stat().st_size, wb["cells"], len(wb["sheets"]), rows, t["firstRows"] - t["chosen"],
              t["finished"] - t["chosen"], frames["longest"], frames["count"]))
    print("     memory at the end: JS heap used %.1f MB of %.1f MB (performance.memory), CDP JSHeapUsedSize %.1f MB,"
          " module memory %.1f MB, %d DOM nodes (CDP Nodes %d)" % (
              memory["used"] / 2**20, memory["total"] / 2**20, metrics.get("JSHeapUsedSize", 0) / 2**20,
              memory["wasm"] / 2**20, memory["nodes"], metrics.get("Nodes", 0)))
    check(wb["state"] == "done", "%s: state %s" % (name, wb["state"]))


def check_headings_stay(driver, name, rows, shot):
    """Scrolled down and to the right, the column letters and row numbers are still at the grid's edges."""
    grid = driver.find_element(By.ID, "grid")
    middle = rows // 2
    driver.execute_script("arguments[0].scrollTop = arguments[1] * 20; arguments[0].scrollLeft = 600", grid, middle)
    check(wait_shown(driver, name, 0, middle), "%s: row %d not rendered after scrolling" % (name, middle + 1))
    edges = driver.execute_script("""
      const g = document.getElementById('grid').getBoundingClientRect();
      const h = document.getElementById('grid-head').getBoundingClientRect();
      const n = document.querySelector('#grid-rows .row .num').getBoundingClientRect();
      return {gridTop: g.top, headTop: h.top, gridLeft: g.left, numberLeft: n.left,
              scrolled: document.getElementById('grid').scrollLeft};""")
    check(edges["scrolled"] > 0 and abs(edges["headTop"] - edges["gridTop"]) < 1 and
          abs(edges["numberLeft"] - edges["gridLeft"]) < 1, "%s: headings moved away when scrolled: %s" % (name, edges))
    driver.save_screenshot(str(shot))
    driver.execute_script("arguments[0].scrollTop = 0; arguments[0].scrollLeft = 0", grid)
    print("ok   %s: scrolled to row %d and %d px right, column letters and row numbers stay at the edges"
          % (name, middle + 1, edges["scrolled"]))


def requests_made(driver):
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def check_served(driver, page, example, reference):
    """The same page from a static server: it starts, opens a worksheet and asks the server for nothing more."""
    handler = functools.partial(QuietHandler, directory=str(page.parent))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        requests_made(driver)  # what the log holds so far belongs to the page opened from disk
        url = "http://127.0.0.1:%d/%s" % (server.server_address[1], page.name)
        driver.get(url)
        check(wait_for(driver, "window.sc5page && sc5page.ready()", 20), "served: the page's module did not start")
        open_file(driver, example)
        check(wait_done(driver, example.name), "served: %s did not finish" % example.name)
        rows = sum(s["rows"] for s in workbooks(driver)[0]["sheets"])
        want = sum(len(s["lines"]) for s in text_grid(reference / (example.stem + ".txt")))
        check(rows == want, "served: %s has %d rows, sc5view %d" % (example.name, rows, want))
        urls = requests_made(driver)
        check(urls == [url], "served: requests %s, only the page's own expected" % urls)
        print("ok   served from %s: %s opened with %d rows; requests: %s" % (url, example.name, rows, urls))
    finally:
        server.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--page", required=True, type=pathlib.Path)
    parser.add_argument("--reference", required=True, type=pathlib.Path)
    parser.add_argument("--screenshots", required=True, type=pathlib.Path)
    parser.add_argument("--big", type=pathlib.Path)
    parser.add_argument("--huge", type=pathlib.Path)
    parser.add_argument("--cut", type=pathlib.Path)
    parser.add_argument("examples", nargs="+", type=pathlib.Path)
    args = parser.parse_args()
    args.screenshots.mkdir(parents=True, exist_ok=True)
    examples = [p.resolve() for p in args.examples]

    with tempfile.TemporaryDirectory() as work:
        driver = start_browser(work)
        try:
            page_url = args.page.resolve().as_uri()
            driver.get(page_url)
            check(wait_for(driver, "window.sc5page && sc5page.ready()", 20), "the page's module did not start")
            driver.save_screenshot(str(args.screenshots / "empty.png"))
            check_examples(driver, examples, args.reference, args.screenshots)
            check_not_worksheet(driver, pathlib.Path(work), examples[0])
            check_downloads(driver, work, args.reference, examples[0])
            check_drop(driver, examples[0])
            if args.cut:
                check_cut(driver, args.cut.resolve(), args.reference, args.screenshots)
            check_close(driver, examples[-1].name)
            for path, early in ((args.big, True), (args.huge, False)):
                if path:
                    measure_large(driver, path.resolve(), early, args.screenshots)
            if any(w["name"] == "showcase.cal" for w in workbooks(driver)):
                choose_workbook(driver, "showcase.cal")
                click(driver, "#sheets button", 1)
                wait_shown(driver, "showcase.cal", 1)
                driver.save_screenshot(str(args.screenshots / "showcase-final.png"))
            urls = requests_made(driver)
            own = [u for u in urls if u == page_url]
            others = [u for u in urls if u != page_url and not u.startswith(("blob:", "data:"))]
            local = [u for u in urls if u.startswith(("blob:", "data:"))]
            check(len(own) == 1, "the performance log does not show the page's own load once: %s" % own)
            check(not others, "network requests after the page loaded: %s" % others[:10])
            print("ok   performance log: %d request(s) in all: the page itself%s; no other" % (
                len(urls), ", %d local blob: download(s)" % len(local) if local else ""))
            errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
            check(not errors, "browser console errors: %s" % errors[:3])
            check_served(driver, args.page.resolve(), examples[0], args.reference)
        finally:
            driver.quit()
    print("browser_test: %s (screenshots in %s)" % ("%d failures" % len(failures) if failures else "all checks passed",
                                                     args.screenshots))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
