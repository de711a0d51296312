"""The text an ods cell holds for a text of sc5view: an XML document cannot hold the control
characters 1 to 31 other than tab and line feed, so the ods writer puts there (and for 127) the
pictures code page 437 shows for those bytes."""
PICTURES = ("\u2400\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
            "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC")


def as_ods_text(text):
    return "".join(PICTURES[ord(ch)] if ord(ch) < 32 and ch not in "\t\n" else "\u2302" if ch == "\x7f" else ch
                   for ch in text)
