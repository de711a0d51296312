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


# name -> (who fixes it, the rule). Keep each rule as narrow as the disagreement it names.
KNOWN = {
}


def known_class(d):
    """The name of the known disagreement `d` is, or None."""
    for name, (_, rule) in KNOWN.items():
        if rule(d):
            return name
    return None
