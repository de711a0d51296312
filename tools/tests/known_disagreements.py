"""Disagreements between sc5view's outputs that are known and being fixed, each by the rule that
recognises it. The agreement checks (check_agreement.py, the Python package's tests) fail on every
disagreement that no rule here recognises, and count the recognised ones. A rule is removed as soon as
its fix lands: the checks then fail on what it let through.

A disagreement is a dict: output (csv, xlsx, ods, grid, stops, python, ...), cell (sc5view's JSON cell,
or None), expected, got (what the reader found)."""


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
    "days without a calendar date": ("numbers", _no_calendar_date),
    "grid # for a day without a date": ("numbers", _grid_hashes),
}


def known_class(d):
    """The name of the known disagreement `d` is, or None."""
    for name, (_, rule) in KNOWN.items():
        if rule(d):
            return name
    return None
