#!/usr/bin/env python3
"""browser_test.py - the page in headless Chromium, driven through selenium as a person would use it.

  browser_test.py --page sc5view.html --reference DIR --screenshots DIR [--big FILE] [--huge FILE]
                  [--cut FILE] EXAMPLE.cal ...

Each example is opened through the file input; every sheet's tab is clicked and its grid compared cell
by cell with sc5view's text output (DIR/<name>.txt): each cell holds the characters of its column's
place in sc5view's line. A file that is no worksheet must give a message while the page keeps working;
the CSV, JSON, XLSX and ODS downloads must be the bytes of sc5view's files; a file dropped on the page opens;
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
import csv
import html
import functools
import http.server
import json
import os
import pathlib
import re
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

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
        driver.execute_script("arguments[0].scrollTop = arguments[1] * sc5page.rowHeight()", grid, start)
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
    text = driver.execute_script("return document.getElementById('messages').textContent")
    check("%s: %s" % (path.name, reason) in text, "%s: message %r, sc5view's reason %r" % (path.name, text, reason))
    compare_workbook(driver, path, reference, shots)
    print("ok   %s: cut short, the page says %r" % (path.name, reason))


def check_not_worksheet(driver, folder, example):
    bad = folder / "notes.txt"
    bad.write_text("Item,Jan,Feb\nRent,650,650\n")
    open_file(driver, bad)
    text = wait_for(driver, "document.getElementById('messages').textContent")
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
    """The CSV of the first sheet and the JSON, XLSX and ODS of the workbook, against sc5view's files."""
    choose_workbook(driver, example.name)
    click(driver, "#sheets button", 0)
    for button, name in (("download-csv", example.stem + ".sheet1.csv"), ("download-json", example.stem + ".json"),
                         ("download-xlsx", example.stem + ".xlsx"), ("download-ods", example.stem + ".ods")):
        if not check(driver.find_element(By.ID, button).is_displayed(), "no button %s" % button):
            continue
        driver.find_element(By.ID, button).click()
        target = pathlib.Path(download_dir) / name
        if check(wait_file(target), "no download %s" % name):
            if check(target.read_bytes() == (reference / name).read_bytes(), "%s differs from sc5view's" % name):
                print("ok   download %s: %d bytes, the same as sc5view's" % (name, target.stat().st_size))


def check_streamed_download(driver, download_dir, reference, path):
    """A workbook's JSON comes from the worker in parts of about a megabyte, never whole in the module,
    and the parts make sc5view's file."""
    choose_workbook(driver, path.name)
    driver.find_element(By.ID, "download-json").click()
    target = pathlib.Path(download_dir) / (path.stem + ".json")
    if check(wait_file(target, timeout=120), "no download %s" % target.name):
        how = driver.execute_script("return sc5page.lastDownload()")
        want = (reference / target.name).read_bytes()
        check(target.read_bytes() == want, "%s differs from sc5view's" % target.name)
        check(how["parts"] >= len(want) // 2**20, "%s came in %d parts for %d bytes" % (target.name, how["parts"], len(want)))
        print("ok   download %s: %d bytes in %d parts, the same as sc5view's" % (target.name, len(want), how["parts"]))
    driver.find_element(By.ID, "download-xlsx").click()
    target = pathlib.Path(download_dir) / (path.stem + ".xlsx")
    if check(wait_file(target, timeout=120), "no download %s" % target.name):
        if check(target.read_bytes() == (reference / target.name).read_bytes(), "%s differs from sc5view's" % target.name):
            print("ok   download %s: %d bytes, the same as sc5view's" % (target.name, target.stat().st_size))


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
    click(driver, "#workbooks .close[data-name=%s]" % json.dumps(name))
    wait_for(driver, "!sc5page.workbooks().some(w => w.name === %s)" % json.dumps(name), timeout=5)
    after = [w["name"] for w in workbooks(driver)]
    check(name not in after and len(after) == len(before) - 1, "closing %s: %s -> %s" % (name, before, after))
    print("ok   closed %s: %d workbooks left" % (name, len(after)))


# ---- working in a workbook: the cursor, the cell bar, finding, copying ----------------------------

def reference_document(reference, stem):
    """sc5view's JSON document; each cell also carries "raw": its value as the document writes it."""
    text = (reference / (stem + ".json")).read_text(encoding="utf-8")
    doc = json.loads(text)
    # One cell per line, in the document's order.
    lines = [line for line in text.split("\n") if line.startswith('  {"ref": ')]
    cells = [c for s in doc["sheets"] for c in s["cells"]]
    check(len(lines) == len(cells), "%s.json: %d cell lines for %d cells" % (stem, len(lines), len(cells)))
    for cell, line in zip(cells, lines):
        m = re.search(r'"value": ([^,]*),', line)
        cell["raw"] = m.group(1) if m else None
    return doc


def cursor(driver):
    return driver.execute_script("return sc5page.cursor()")


def bar(driver):
    return driver.execute_script("""
      const out = {};
      for (const id of ['ref', 'kind', 'value', 'shown', 'display', 'iso', 'align', 'selection']) {
        const el = document.getElementById('cell-' + id);
        out[id] = el.parentElement.hidden ? '' : el.textContent;
      }
      return out;""")


def keys(driver, *sequence):
    ActionChains(driver).send_keys(*sequence).perform()


def chord(driver, modifier, key):
    ActionChains(driver).key_down(modifier).send_keys(key).key_up(modifier).perform()


def go_to(driver, ref):
    chord(driver, Keys.CONTROL, "g")
    box = driver.switch_to.active_element
    check(box.get_attribute("id") == "goto", "Ctrl+G focused %r, not the Go to box" % box.get_attribute("id"))
    box.send_keys(ref, Keys.ENTER)


def bar_shows(driver, ref):
    return wait_for(driver, "document.getElementById('cell-ref').textContent === %s && "
                            "document.getElementById('cell-kind').textContent !== ''" % json.dumps(ref), timeout=5)


def check_cursor_moves(driver, name):
    """Click, arrows, Shift+arrows, Home/End, Ctrl+Home/End, PgUp/PgDn and Ctrl+A move the cursor and the
    selection as in a spreadsheet; the selection's headings are highlighted."""
    choose_workbook(driver, name)
    click(driver, "#sheets button", 0)
    wait_shown(driver, name, 0)
    rows = next(w for w in workbooks(driver) if w["name"] == name)["sheets"][0]["rows"]
    cols = driver.execute_script("return document.querySelectorAll('#grid-head > .cell').length")
    last_row, last_col = rows - 1, cols - 1
    check(click(driver, "#cell-1-1"), "no cell B2 to click")
    c = cursor(driver)
    check((c["row"], c["col"], c["selection"]) == (1, 1, [1, 1, 1, 1]), "after clicking B2 the cursor is %s" % c)
    check(driver.switch_to.active_element.get_attribute("id") == "grid", "clicking a cell did not focus the grid")
    page = driver.execute_script("return Math.max(1, Math.floor(document.getElementById('grid').clientHeight / sc5page.rowHeight()) - 1)")
    S, C = Keys.SHIFT, Keys.CONTROL
    cases = [  # keys, then the cursor's row and column and the selection [r0, c0, r1, c1]
        ([Keys.ARROW_RIGHT], (1, 2, [1, 2, 1, 2])),
        ([Keys.ARROW_DOWN], (2, 2, [2, 2, 2, 2])),
        ([Keys.ARROW_LEFT, Keys.ARROW_UP], (1, 1, [1, 1, 1, 1])),
        ([(S, Keys.ARROW_DOWN), (S, Keys.ARROW_RIGHT)], (1, 1, [1, 1, 2, 2])),
        ([(S, Keys.ARROW_UP), (S, Keys.ARROW_UP)], (1, 1, [0, 1, 1, 2])),
        ([Keys.HOME], (1, 0, [1, 0, 1, 0])),
        ([Keys.END], (1, last_col, [1, last_col, 1, last_col])),
        ([(C, Keys.HOME)], (0, 0, [0, 0, 0, 0])),
        ([(C, Keys.END)], (last_row, last_col, [last_row, last_col, last_row, last_col])),
        ([(C, Keys.HOME), Keys.PAGE_DOWN], (min(page, last_row), 0, [min(page, last_row), 0, min(page, last_row), 0])),
        ([Keys.PAGE_UP], (0, 0, [0, 0, 0, 0])),
        ([Keys.ARROW_UP, Keys.ARROW_LEFT], (0, 0, [0, 0, 0, 0])),
        ([Keys.ARROW_DOWN, (C, "a")], (1, 0, [0, 0, last_row, last_col])),
    ]
    for sequence, want in cases:
        for k in sequence:
            if isinstance(k, tuple):
                chord(driver, *k)
            else:
                keys(driver, k)
        c = cursor(driver)
        check((c["row"], c["col"], c["selection"]) == (want[0], want[1], want[2]),
              "%s: after %r the cursor is %s, expected %s" % (name, sequence, c, want))
    # Two rows and two columns selected: their headings are highlighted, no others.
    keys(driver, Keys.ARROW_DOWN)
    chord(driver, S, Keys.ARROW_DOWN)
    chord(driver, S, Keys.ARROW_RIGHT)
    wait_for(driver, "document.querySelectorAll('#grid-head .cell.sel').length === 2", timeout=3)
    lit = driver.execute_script("""return {cols: Array.from(document.querySelectorAll('#grid-head .cell.sel')).map(e => e.dataset.col),
        rows: Array.from(document.querySelectorAll('#grid-rows .num.sel')).map(e => e.textContent),
        cur: document.querySelector('#grid-rows .cell.cur').id,
        active: document.getElementById('grid').getAttribute('aria-activedescendant')}""")
    check(lit == {"cols": ["0", "1"], "rows": ["3", "4"], "cur": "cell-2-0", "active": "cell-2-0"},
          "%s: highlighted headings and cursor %s" % (name, lit))
    print("ok   %s: %d cursor moves as a spreadsheet makes them; the selection's headings highlighted" % (name, len(cases)))


def check_cell_bar(driver, path, reference, shots):
    """The cell bar of one cell of each kind and display style, reached by Go to, against sc5view's JSON."""
    name = path.name
    choose_workbook(driver, name)
    doc = reference_document(reference, path.stem)
    shown = 0
    for sheet in doc["sheets"]:
        cells = sheet["cells"]
        click(driver, "#sheets button", sheet["sheet"] - 1)
        wait_shown(driver, name, sheet["sheet"] - 1)
        first = driver.execute_script("return document.querySelectorAll('#grid-head > .cell')[0].textContent.trim()")
        first_col = next(i for i, c in enumerate(sheet["columns"]) if c["name"] == first)
        seen = set()
        for cell in cells:
            kind = (cell["kind"], cell.get("display", {}).get("style"), "iso" in cell, cell["align"])
            if kind in seen:
                continue
            seen.add(kind)
            go_to(driver, cell["ref"].lower())
            if not check(bar_shows(driver, cell["ref"]), "%s: the bar does not show %s: %s" % (name, cell["ref"], bar(driver))):
                continue
            got = bar(driver)
            want = {"ref": cell["ref"], "kind": cell["kind"], "align": cell["align"], "selection": "",
                    "value": "", "shown": "", "display": "", "iso": ""}
            if cell["kind"] == "text":
                want["shown"] = cell["text"]
            elif cell["kind"] == "number":
                d = cell["display"]
                want.update(value=cell["raw"], shown=cell["shown"],
                            display="%s (type %d, flags %d, detail %d)" % (d["style"], d["type"], d["flags"], d["detail"]))
                if "iso" in cell:
                    want["iso"] = cell["iso"] if cell["iso"] is not None else "no calendar date"
            else:
                want.update(value="ERROR (bytes %s)" % cell["bytes"], shown="ERROR")
            check(got == want, "%s %s: the cell bar shows %s, sc5view's JSON %s" % (name, cell["ref"], got, want))
            c = cursor(driver)
            check((c["row"], c["col"] + first_col) == (cell["row"], cell["col"]), "%s: Go to %s put the cursor at %s" % (name, cell["ref"], c))
            shown += 1
            if kind[0] == "number" and kind[2] and not (shots / "cell-bar-date.png").exists():
                driver.save_screenshot(str(shots / "cell-bar-date.png"))
    # An empty cell and a reference that is not on the sheet.
    click(driver, "#sheets button", 0)
    go_to(driver, "A1")
    go_to(driver, "ZZZ99999")
    invalid = driver.execute_script("return document.getElementById('goto').getAttribute('aria-invalid')")
    check(invalid == "true", "%s: Go to a cell beyond the sheet is not marked invalid (%r)" % (name, invalid))
    driver.find_element(By.ID, "goto").send_keys(Keys.BACKSPACE)
    invalid = driver.execute_script("return document.getElementById('goto').getAttribute('aria-invalid')")
    check(invalid is None, "%s: the Go to box stays marked invalid while it is edited (%r)" % (name, invalid))
    driver.find_element(By.ID, "goto").send_keys(Keys.ESCAPE)
    print("ok   %s: the cell bar of %d cells (one of each kind, style and alignment) as sc5view's JSON" % (name, shown))


def find_text(cell):
    return cell["text"] if cell["kind"] == "text" else cell["shown"] if cell["kind"] == "number" else "ERROR"


def check_find(driver, path, reference, queries, shots):
    """Find counts every cell of the workbook whose text holds the query, as counted from sc5view's JSON;
    next and previous walk the matches in the document's order."""
    name = path.name
    choose_workbook(driver, name)
    doc = json.loads((reference / (path.stem + ".json")).read_text(encoding="utf-8"))
    for query in queries:
        matches = [(s["sheet"] - 1, c) for s in doc["sheets"] for c in s["cells"] if query.lower() in find_text(c).lower()]
        chord(driver, Keys.CONTROL, "f")
        box = driver.switch_to.active_element
        check(box.get_attribute("id") == "find", "Ctrl+F focused %r" % box.get_attribute("id"))
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(query, Keys.ENTER)
        if not matches:
            if check(wait_for(driver, "document.getElementById('find-count').textContent === 'no match'", timeout=10),
                     "%s: find %r: %r, sc5view's JSON has no match" % (name, query, driver.find_element(By.ID, "find-count").text)):
                print("ok   %s: find %r: no match, as in sc5view's JSON" % (name, query))
            continue
        want = "1 of %s %s" % (format(len(matches), ","), "match" if len(matches) == 1 else "matches")
        got = wait_for(driver, "document.getElementById('find-count').textContent === %s && document.getElementById('find-count').textContent"
                       % json.dumps(want), timeout=20)
        check(got == want, "%s: find %r counts %r, sc5view's JSON %d" % (name, query, driver.find_element(By.ID, "find-count").text, len(matches)))
        walk = [0, 1, 0, len(matches) - 1, 0] if len(matches) > 1 else [0, 0]
        steps = [None, Keys.ENTER, (Keys.SHIFT, Keys.ENTER), (Keys.SHIFT, Keys.ENTER), Keys.ENTER]
        for step, at in zip(steps, walk):
            if step == Keys.ENTER:
                box.send_keys(Keys.ENTER)
            elif step:
                chord(driver, *step)
            sheet, cell = matches[at]
            ok = wait_for(driver, "document.getElementById('cell-ref').textContent === %s && sc5page.cursor().sheet === %d"
                          % (json.dumps(cell["ref"]), sheet), timeout=5)
            check(ok, "%s: find %r match %d: the cursor is at %s %s, sc5view's JSON has %s of sheet %d"
                  % (name, query, at + 1, cursor(driver), bar(driver)["ref"], cell["ref"], sheet + 1))
        print("ok   %s: find %r: %d matches as counted from sc5view's JSON; next and previous in order" % (name, query, len(matches)))
        if not (shots / "find.png").exists():
            driver.save_screenshot(str(shots / "find.png"))


# Listens after the page's own copy handler and keeps what it put on the clipboard, both flavours.
WATCH_COPY = """
window.__copied = null;
window.addEventListener('copy', (e) => {
  window.__copied = {text: e.clipboardData.getData('text/plain'), html: e.clipboardData.getData('text/html')};
});
"""


def check_copy(driver, path, reference, shots):
    """Ctrl+C puts the selection on the clipboard as tab-separated text and as an HTML table, each cell the
    value sc5view's CSV holds, the texts marked as texts."""
    name = path.name
    choose_workbook(driver, name)
    click(driver, "#sheets button", 0)
    wait_shown(driver, name, 0)
    with open(reference / (path.stem + ".sheet1.csv"), newline="", encoding="utf-8") as f:
        csv_rows = list(csv.reader(f))
    doc = reference_document(reference, path.stem)
    first_col = next(i for i, c in enumerate(doc["sheets"][0]["columns"]) if c["name"] == doc["sheets"][0]["range"]["first"])
    texts = {(c["row"], c["col"] - first_col) for c in doc["sheets"][0]["cells"] if c["kind"] == "text"}
    driver.execute_script(WATCH_COPY)
    cases = [((0, 0), (0, 0)), ((1, 0), (4, 2)), ((0, 0), (len(csv_rows) - 1, len(csv_rows[0]) - 1))]
    for (r0, c0), (r1, c1) in cases:
        check(click(driver, "#cell-%d-%d" % (r0, c0)), "no cell %d,%d" % (r0, c0))
        for _ in range(r1 - r0):
            chord(driver, Keys.SHIFT, Keys.ARROW_DOWN)
        for _ in range(c1 - c0):
            chord(driver, Keys.SHIFT, Keys.ARROW_RIGHT)
        check(wait_for(driver, "sc5page.copyReady()", timeout=10), "%s: the copy of the selection was not prepared" % name)
        driver.execute_script("window.__copied = null")
        chord(driver, Keys.CONTROL, "c")
        got = wait_for(driver, "window.__copied", timeout=5)
        rows = [row[c0:c1 + 1] for row in csv_rows[r0:r1 + 1]]

        def tsv_field(v):
            return '"' + v.replace('"', '""') + '"' if any(ch in v for ch in '\t"\r\n') else v
        want_text = "".join("\t".join(tsv_field(v) for v in row) + "\r\n" for row in rows)
        # Text cells are marked as texts, so that a spreadsheet runs none as a formula.
        want_html = "<table>" + "".join(
            "<tr>" + "".join(('<td sdnum="1033;0;@">' if (r, c) in texts else "<td>") +
                             html.escape(v, quote=True).replace("&#x27;", "'") + "</td>"
                             for c, v in enumerate(row, c0)) + "</tr>" for r, row in enumerate(rows, r0)) + "</table>"
        if not check(got is not None, "%s: Ctrl+C put nothing on the clipboard" % name):
            continue
        check(got["text"] == want_text, "%s: copied text %r, from sc5view's CSV %r" % (name, got["text"][:200], want_text[:200]))
        # The browser wraps the HTML flavour in a document of its own; the table is the page's.
        check(want_html in got["html"], "%s: copied HTML %r, from sc5view's CSV %r" % (name, got["html"][:300], want_html[:300]))
        print("ok   %s: Ctrl+C of %d x %d cells: %d bytes of tab-separated text and an HTML table, both as sc5view's CSV"
              % (name, r1 - r0 + 1, c1 - c0 + 1, len(want_text.encode())))
        # Both flavours as copied, for a look at what a spreadsheet makes of them.
        (shots / ("copied-%dx%d.tsv" % (r1 - r0 + 1, c1 - c0 + 1))).write_text(got["text"], encoding="utf-8", newline="")
        (shots / ("copied-%dx%d.html" % (r1 - r0 + 1, c1 - c0 + 1))).write_text(got["html"], encoding="utf-8", newline="")


# ---- accessibility and layout ---------------------------------------------------------------------

def check_axe(driver, axe_source, state):
    """axe-core's rules over the page as it is now: no violation."""
    if not axe_source:
        return
    driver.execute_script(axe_source)
    result = driver.execute_async_script("""
      const done = arguments[arguments.length - 1];
      axe.run(document, {resultTypes: ['violations']}).then(
        r => done({violations: r.violations.map(v => ({id: v.id, impact: v.impact, nodes: v.nodes.length,
                                                         first: v.nodes[0] && v.nodes[0].target.join(' ')})),
                   passes: r.passes.length}),
        e => done({error: String(e)}));""")
    if not check("error" not in result, "axe on %s: %s" % (state, result.get("error"))):
        return
    if check(not result["violations"], "axe on %s: %d violations: %s" % (state, len(result["violations"]), result["violations"])):
            print("ok   axe-core on %s: %d violations, %d rules passed" % (state, len(result["violations"]), result["passes"]))


def check_keyboard(driver, name):
    """A workbook closes from the keyboard: Tab from its tab to its close button, then Enter."""
    tab = driver.find_element(By.CSS_SELECTOR, "#workbooks .tab[data-name=%s]" % json.dumps(name))
    driver.execute_script("arguments[0].focus()", tab)
    keys(driver, Keys.TAB)
    close = driver.switch_to.active_element
    check(close.get_attribute("aria-label") == "Close " + name, "Tab from the %s tab reached %r" % (name, close.get_attribute("aria-label")))
    keys(driver, Keys.ENTER)
    gone = wait_for(driver, "!sc5page.workbooks().some(w => w.name === %s)" % json.dumps(name), timeout=5)
    check(gone, "Enter on the close button did not close %s" % name)
    workers = driver.execute_script("return sc5page.memory().workers === sc5page.workbooks().length")
    check(workers, "closing %s left its reader running" % name)
    print("ok   keyboard: Tab, Enter closed %s and its reader" % name)


def check_first_tab_stop(driver):
    """On the fresh page the first Tab stop is the file input, shown on its visible label."""
    keys(driver, Keys.TAB)
    first = driver.switch_to.active_element.get_attribute("id")
    ring = driver.execute_script("return getComputedStyle(document.querySelector('label[for=files]')).outlineStyle")
    check(first == "files" and ring != "none", "first Tab stop %r, its label's outline %r" % (first, ring))
    print("ok   the first Tab stop is the file input; its label shows the focus (outline %s)" % ring)


def check_damaged_marks(driver, name):
    """A damaged workbook's tab says so; its message can be dismissed and stays with its workbook."""
    choose_workbook(driver, name)
    mark = driver.execute_script("return document.querySelector('#workbooks .tab[data-name=%s]').textContent" % json.dumps(name))
    check(mark.endswith("(damaged)"), "%s: the tab reads %r, not marked damaged" % (name, mark))
    count = lambda: driver.execute_script("return document.querySelectorAll('#messages .message').length")
    before = count()
    check(before >= 1, "%s: no message shown" % name)
    check(click(driver, "#messages .dismiss"), "no Dismiss button")
    check(count() == before - 1, "%s: Dismiss left %d of %d messages" % (name, count(), before))
    print("ok   %s: tab marked %r; its message dismissed" % (name, mark[len(name):].strip()))


def check_rows_grow(driver, shots):
    """A larger grid font makes taller rows, and a cell's text fits its row."""
    driver.execute_script("document.head.insertAdjacentHTML('beforeend', '<style id=big>#grid { font-size: 26px; }</style>');"
                          "window.dispatchEvent(new Event('resize'))")
    wait_for(driver, "sc5page.rowHeight() > 30", timeout=5)
    sizes = driver.execute_script("""const c = document.querySelector('#grid-rows .row .cell');
      return {row: sc5page.rowHeight(), box: c.getBoundingClientRect().height, text: c.scrollHeight};""")
    check(sizes["row"] == 40 and sizes["box"] >= sizes["text"] - 1, "rows at a 26 px font: %s" % sizes)
    driver.save_screenshot(str(shots / "large-font.png"))
    driver.execute_script("document.getElementById('big').remove(); window.dispatchEvent(new Event('resize'))")
    wait_for(driver, "sc5page.rowHeight() === 20", timeout=5)
    print("ok   a 26 px grid font: rows of %d px, the cell's text %d px tall fits" % (sizes["row"], sizes["text"]))


def check_column_resize(driver, name):
    """Dragging a heading's right edge widens its column, the heading and the cells alike."""
    choose_workbook(driver, name)
    click(driver, "#sheets button", 0)
    wait_shown(driver, name, 0)
    width = lambda css: driver.execute_script("return document.querySelector(arguments[0]).getBoundingClientRect().width", css)
    before = (width("#grid-head .cell[data-col='1']"), width("#cell-0-1"))
    grip = driver.find_element(By.CSS_SELECTOR, "#grid-head .cell[data-col='1'] .grip")
    ActionChains(driver).click_and_hold(grip).move_by_offset(60, 0).release().perform()
    wait_for(driver, "document.getElementById('cell-0-1').getBoundingClientRect().width > %f" % (before[1] + 30), timeout=3)
    after = (width("#grid-head .cell[data-col='1']"), width("#cell-0-1"))
    check(abs(after[0] - before[0] - 60) <= 2 and abs(after[1] - after[0]) < 1,
          "%s: column B %s px wide before the drag, %s after" % (name, before, after))
    print("ok   %s: column B dragged from %.0f to %.0f px, its cells with it" % (name, before[0], after[0]))


def check_dark_and_phone(driver, shots):
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    colours = driver.execute_script("return [getComputedStyle(document.getElementById('grid')).backgroundColor,"
                                    " getComputedStyle(document.body).color]")
    check(colours[0] != "rgb(255, 255, 255)", "dark mode: the grid stays %s" % colours[0])
    driver.save_screenshot(str(shots / "dark.png"))
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": "light"}]})
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {"width": 390, "height": 844, "deviceScaleFactor": 2, "mobile": True})
    driver.execute_script("window.dispatchEvent(new Event('resize'))")
    time.sleep(0.3)
    top = driver.execute_script("return document.getElementById('grid').getBoundingClientRect().top")
    check(top < 844 * 0.3, "phone: the grid starts at %d of 844 px" % top)
    # The workbook tabs stay on one line and scroll sideways.
    tabs = driver.execute_script("""const n = document.getElementById('workbooks'), t = n.querySelector('.workbook');
      return {height: n.clientHeight, tab: t.offsetHeight, scroll: n.scrollWidth, width: n.clientWidth};""")
    check(tabs["height"] < 2 * tabs["tab"] and tabs["scroll"] > tabs["width"], "phone: the workbook tabs %s" % tabs)
    driver.save_screenshot(str(shots / "phone.png"))
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    print("ok   dark mode: grid %s, text %s; on a 390 x 844 phone the grid starts at %d px" % (colours[0], colours[1], top))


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
    if early and early["state"] == "reading":
        driver.save_screenshot(str(shots / ("%s-reading.png" % path.stem)))
    check(wait_done(driver, name, timeout=600), name + ": did not finish")
    driver.execute_script("window.__frames.stop = true")
    t = driver.execute_script("return sc5page.timings()")
    if must_see_early:
        # The reader hands rows over as it makes them: the page shows them before the last one is read.
        check(0 < t["firstRows"] < t["finished"],
              "%s: the first rows were not on screen before the reading finished (%s)" % (name, t))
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
    if not must_see_early:
        # Closed, the workbook's reader ends and the module's memory goes with it.
        check_close(driver, name)
        driver.execute_cdp_cmd("HeapProfiler.collectGarbage", {})
        after = driver.execute_script("return {used: performance.memory.usedJSHeapSize, wasm: sc5page.memory().wasmBytes}")
        check(after["wasm"] < memory["wasm"], "%s: module memory %d before closing, %d after" % (name, memory["wasm"], after["wasm"]))
        check(after["used"] < memory["used"], "%s: JS heap %d before closing, %d after" % (name, memory["used"], after["used"]))
        print("     closed: module memory %.1f MB (was %.1f MB), JS heap used %.1f MB" % (
            after["wasm"] / 2**20, memory["wasm"] / 2**20, after["used"] / 2**20))


def check_headings_stay(driver, name, rows, shot):
    """Scrolled down and to the right, the column letters and row numbers are still at the grid's edges."""
    grid = driver.find_element(By.ID, "grid")
    middle = rows // 2
    driver.execute_script("arguments[0].scrollTop = arguments[1] * sc5page.rowHeight(); arguments[0].scrollLeft = 600", grid, middle)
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
    """The same page from a static server: it starts, opens a worksheet and asks the server for nothing
    but its own files; its service worker then keeps it working with the server gone."""
    handler = functools.partial(QuietHandler, directory=str(page.parent))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    stopped = False
    try:
        requests_made(driver)  # what the log holds so far belongs to the page opened from disk
        origin = "http://127.0.0.1:%d/" % server.server_address[1]
        url = origin + page.name
        driver.get(url)
        check(wait_for(driver, "window.sc5page && sc5page.ready()", 20), "served: the page's module did not start")
        open_file(driver, example)
        check(wait_done(driver, example.name), "served: %s did not finish" % example.name)
        rows = sum(s["rows"] for s in workbooks(driver)[0]["sheets"])
        want = sum(len(s["lines"]) for s in text_grid(reference / (example.stem + ".txt")))
        check(rows == want, "served: %s has %d rows, sc5view %d" % (example.name, rows, want))
        check(wait_for(driver, "sc5page.offline()", 20), "served: no service worker controls the page")
        # The reader's worker starts from a blob: URL the page makes of its own text: no request leaves it.
        own = {url, origin + "sc5view.webmanifest", origin + "sc5view-icon.svg", origin + "sc5view-sw.js"}
        urls = [u for u in requests_made(driver) if not u.startswith("blob:" + origin)]
        check(url in urls and set(urls) <= own, "served: requests %s, only the page's own files expected" % urls)
        print("ok   served from %s: %s opened with %d rows; requests: %s" % (url, example.name, rows, sorted(set(urls))))
        server.shutdown()
        server.server_close()
        stopped = True
        driver.get(url)
        check(wait_for(driver, "window.sc5page && sc5page.ready()", 20), "offline: the page did not start without its server")
        open_file(driver, example)
        check(wait_done(driver, example.name), "offline: %s did not finish" % example.name)
        rows = sum(s["rows"] for s in workbooks(driver)[0]["sheets"])
        check(rows == want, "offline: %s has %d rows, sc5view %d" % (example.name, rows, want))
        manifest = driver.execute_cdp_cmd("Page.getAppManifest", {})
        handlers = json.loads(manifest.get("data") or "{}").get("file_handlers", [])
        check(not manifest.get("errors") and any(".cal" in sum(h["accept"].values(), []) for h in handlers),
              "offline: the manifest %s, errors %s" % (handlers, manifest.get("errors")))
        print("ok   the server stopped, the page started from its service worker and opened %s with %d rows;"
              " its manifest opens .cal files" % (example.name, rows))
    finally:
        if not stopped:
            server.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--page", required=True, type=pathlib.Path)
    parser.add_argument("--reference", required=True, type=pathlib.Path)
    parser.add_argument("--screenshots", required=True, type=pathlib.Path)
    parser.add_argument("--big", type=pathlib.Path)
    parser.add_argument("--huge", type=pathlib.Path, action="append", default=[])
    parser.add_argument("--cut", type=pathlib.Path)
    parser.add_argument("--axe", type=pathlib.Path, help="axe-core's axe.min.js, to check the page's accessibility")
    parser.add_argument("examples", nargs="+", type=pathlib.Path)
    args = parser.parse_args()
    args.screenshots.mkdir(parents=True, exist_ok=True)
    for old_shot in args.screenshots.glob("*.png"):
        old_shot.unlink()
    examples = [p.resolve() for p in args.examples]

    with tempfile.TemporaryDirectory() as work:
        driver = start_browser(work)
        try:
            page_url = args.page.resolve().as_uri()
            driver.get(page_url)
            check(wait_for(driver, "window.sc5page && sc5page.ready()", 20), "the page's module did not start")
            driver.save_screenshot(str(args.screenshots / "empty.png"))
            note = driver.execute_script("const n = document.getElementById('empty-note'); return n.offsetHeight > 0 && n.textContent")
            check(bool(note) and "Open" in note, "the empty page does not say what to do: %r" % note)
            axe = args.axe.read_text(encoding="utf-8") if args.axe else None
            check_axe(driver, axe, "the empty page")
            check_first_tab_stop(driver)
            check_examples(driver, examples, args.reference, args.screenshots)
            check_not_worksheet(driver, pathlib.Path(work), examples[0])
            check_downloads(driver, work, args.reference, examples[0])
            check_downloads(driver, work, args.reference, next((p for p in examples if p.name == "showcase.cal"), examples[0]))
            check_drop(driver, examples[0])
            showcase = next((p for p in examples if p.name == "showcase.cal"), examples[0])
            check_cursor_moves(driver, showcase.name)
            check_cell_bar(driver, showcase, args.reference, args.screenshots)
            check_axe(driver, axe, "a sound workbook with the cursor on a date")
            check_copy(driver, showcase, args.reference, args.screenshots)
            check_find(driver, showcase, args.reference, ["a", "total", "ERROR", "1", "no such text"], args.screenshots)
            check_axe(driver, axe, "the find box with its matches")
            check_rows_grow(driver, args.screenshots)
            check_column_resize(driver, showcase.name)
            check_dark_and_phone(driver, args.screenshots)
            if args.cut:
                check_cut(driver, args.cut.resolve(), args.reference, args.screenshots)
                check_axe(driver, axe, "a damaged workbook with its message")
                check_damaged_marks(driver, args.cut.name)
            check_close(driver, examples[-1].name)
            check_keyboard(driver, "dropped-" + examples[0].name)
            for path, early in [(args.big, True)] + [(h, False) for h in args.huge]:
                if path:
                    measure_large(driver, path.resolve(), early, args.screenshots)
            if args.big:
                check_streamed_download(driver, work, args.reference, args.big.resolve())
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
