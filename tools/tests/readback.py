"""What the scripts that read sc5view's outputs back share: the OpenDocument names, a paragraph's text
as a reader takes it, the cells of a table, column letters, and the report of what failed."""

import re

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "number": "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0",
    "calcext": "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0",
    "manifest": "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
}


def q(name):
    """An ElementTree tag or attribute name from its prefixed form, "table:table-cell"."""
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def paragraph_text(p):
    """The characters of a text:p as an OpenDocument reader takes them: in its text, every run of
    white space is one space and none leads or ends the paragraph; the space and tab elements stand
    for their characters."""
    def plain(text, first, last):
        text = re.sub(r"[ \t\r\n]+", " ", text or "")
        if first:
            text = text.lstrip(" ")
        if last:
            text = text.rstrip(" ")
        return text

    children = list(p)
    out = [plain(p.text, True, not children)]
    for i, child in enumerate(children):
        if child.tag == q("text:s"):
            out.append(" " * int(child.get(q("text:c"), "1")))
        elif child.tag == q("text:tab"):
            out.append("\t")
        out.append(plain(child.tail, False, i == len(children) - 1))
    return "".join(out)


def value_cells(table):
    """(row, col, rows repeated, columns repeated, table:table-cell) of every cell of a table:table
    that holds a value, counting the repeated rows and cells that lie between them."""
    r = 0
    for row in table.iter(q("table:table-row")):
        rows = int(row.get(q("table:number-rows-repeated"), "1"))
        c = 0
        for cell in row.iter(q("table:table-cell")):
            cols = int(cell.get(q("table:number-columns-repeated"), "1"))
            if cell.get(q("office:value-type")) is not None:
                yield r, c, rows, cols, cell
            c += cols
        r += rows


def column_index(name):
    """The 0-based column of a column name: "A" is 0, "AA" is 26."""
    n = 0
    for ch in name:
        n = n * 26 + ord(ch) - ord("A") + 1
    return n - 1


def report(failures, passed, failed=None, mark="FAIL: "):
    """The end of a read-back script: each failure on a line of its own after `mark`, then `passed` when
    there was none, or `failed` (where given) when there were. Returns the exit status: 1 after any
    failure, else 0."""
    for f in failures:
        print(mark + str(f))
    line = failed if failures else passed
    if line is not None:
        print(line)
    return 1 if failures else 0
