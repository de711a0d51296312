"""Disagreements between sc5view's outputs that are known and being fixed, each by the rule that
recognises it. The agreement checks (check_agreement.py, the Python package's tests) fail on every
disagreement that no rule here recognises, and count the recognised ones. A rule is removed as soon as
its fix lands: the checks then fail on what it let through.

A disagreement is a dict: output (csv, xlsx, ods, grid, stops, python, ...), cell (sc5view's JSON cell,
or None), expected, got (what the reader found)."""
import re


def _text(d):
    return (d["cell"] or {}).get("text", "")


def _style(d):
    return ((d["cell"] or {}).get("display") or {}).get("style")


def _value(d):
    return (d["cell"] or {}).get("value")


def _is_number(text):
    try:
        float(text)
        return True
    except (TypeError, ValueError):
        return False


def _has_control(text):
    return any(ord(c) < 32 or ord(c) == 127 for c in text)


def _raw_controls(d):
    # A control character written as it is (CSV), as '?' (the grid) or as its _xHHHH_ escape (xlsx),
    # where every output is to show the picture code page 437 has for its byte.
    text = _text(d)
    if not _has_control(text) or not isinstance(d["got"], str):
        return False
    if d["output"] == "csv":
        return d["got"] == text
    if d["output"] == "grid":
        return d["got"] == "".join("?" if ch in _PICTURE_SET else ch for ch in d["expected"])
    if d["output"] == "xlsx":
        return d["got"] == text
    return False


_ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def _unescaped_underscore(d):
    # A text that holds what looks like an escape (_x0041_) written without escaping its underscore
    # (_x005F_x0041_), so that a reader decodes it; control characters beside it written as they are
    # now or as their pictures.
    text = _text(d)
    if d["output"] != "xlsx" or not _ESCAPE.search(text):
        return False
    for shown in (text, d["expected"] or ""):
        written = "".join("_x%04X_" % ord(ch) if ord(ch) < 32 and ch not in "\t\n" else ch for ch in shown)
        if d["got"] == _ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), written):
            return True
    return False


def _sixteen_digits(d):
    # libxlsxwriter prints numbers with %.16G.
    v = _value(d)
    if d["output"] != "xlsx" or v is None or not isinstance(d["got"], str):
        return False
    try:
        return float(d["got"].split(" ")[0]) == float("%.16G" % v)
    except ValueError:
        return False


def _no_calendar_date(d):
    # A date- or time-shown number that no calendar date stands for (below day 1, day 60, years past
    # 9999) written as a date all the same, or a year past 65535 wrapped into 1 to 9999.
    v = _value(d)
    if _style(d) not in ("date", "time") or v is None:
        return False
    beyond = v < 1 or 60 <= v < 61 or v >= 2958466
    if d["output"] == "json":
        return beyond and d["expected"] is None
    if d["output"] == "ods":
        # Day 60 is written as its day number, the others as a date of another day.
        return beyond and (d["expected"] is None or 60 <= v < 61 and _is_number(d["got"]))
    if d["output"] == "xlsx":
        return beyond and str(d["got"]).endswith(" as a date")
    return False


def _grid_hashes(d):
    # A date- or time-shown number without a calendar date fills its width with '#' even where its
    # shown text fits.
    return (d["output"] == "grid" and _style(d) in ("date", "time") and (d["cell"] or {}).get("iso") is None
            and set(d["got"]) == {"#"} and len(d["cell"]["shown"]) <= len(d["got"]))


# name -> (who fixes it, the rule). Keep each rule as narrow as the disagreement it names.
KNOWN = {
    # The xlsx writer's numbers have 16 significant digits, not the 17 a double may need.
    "xlsx numbers cut to 16 digits": ("xlsx", _sixteen_digits),
    # The xlsx writer dates its document properties with the time of the run, not SOURCE_DATE_EPOCH.
    "xlsx dated by the clock": ("xlsx", lambda d: d["output"] == "stops" and d["where"].startswith("xlsx")
                                and d["got"] == ["docProps/core.xml"]),
    # The decoder takes the save block of a stop after the last row's last cell for a fault.
    "stop after the last cell": ("filter", lambda d: d["output"] == "stops"
                                 and "the save block names row -32768" in str(d["got"])),
    # A one-column sheet's empty cell is an empty line, which CSV readers take for no row.
    "CSV lone empty field": ("texts", lambda d: d["output"] == "csv" and d["got"] == [] and d["expected"] == "1 fields"),
    "control characters": ("texts", _raw_controls),
    "xlsx texts that look like escapes": ("xlsx", _unescaped_underscore),
    "days without a calendar date": ("numbers", _no_calendar_date),
    "grid # for a day without a date": ("numbers", _grid_hashes),
}


def known_class(d):
    """The name of the known disagreement `d` is, or None."""
    for name, (_, rule) in KNOWN.items():
        if rule(d):
            return name
    return None
