"""Disagreements between sc5view's outputs that are known and being fixed, each by the rule that
recognises it. The agreement check (check_agreement.py) and the LibreOffice check fail on every
disagreement that no rule here recognises, and count the recognised ones. A rule is removed as soon as
its fix lands: the checks then fail on what it let through.

A disagreement is a dict: output (csv, xlsx, ods, grid, json, stops, "libreoffice xlsx", ...), cell (sc5view's JSON cell,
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


def _digits_past_the_15th(d):
    # A value of more than 15 integer digits in a format of fixed decimals: sc5view shows its 15
    # significant digits and zeros after them ($9,007,199,254,740,990.00), LibreOffice every digit of
    # the double ($9,007,199,254,740,991.00).
    if not d["output"].startswith("libreoffice") or abs(_value(d) or 0) < 1e15:
        return False
    want = "".join(ch for ch in d["expected"] if ch.isdigit())
    got = "".join(ch for ch in str(d["got"]) if ch.isdigit())
    return len(want) == len(got) and want[:15] == got[:15] and set(want[15:]) <= {"0"} and want != got


# name -> (who fixes it, the rule). Keep each rule as narrow as the disagreement it names.
KNOWN = {
    "LibreOffice shows the digits past the 15th": ("numbers", _digits_past_the_15th),
}


def known_class(d):
    """The name of the known disagreement `d` is, or None."""
    for name, (_, rule) in KNOWN.items():
        if rule(d):
            return name
    return None
