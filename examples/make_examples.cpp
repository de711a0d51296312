// make_examples.cpp - writes the bundled example workbooks into the folder given as its argument:
//
//   showcase.cal  texts of every kind, numbers in every format code of both codings, dates and times,
//                 errors, and a sheet of sparse rows with sheet, column and row formats
//   budget.cal    a small household budget: currency, percentages, a date and a notes sheet
//   wide.cal      one sheet of all 256 columns, A to IV
//
// The bytes depend on nothing but this file and the worksheet builder, so a run reproduces the
// committed files exactly.
#include "worksheet_builder.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace sc5::build;

namespace {

constexpr uint8_t kAlternative = 16;  // coding byte of a cell format in the alternative coding

// Format codes of the first coding: the low bits choose the format, 0x08/0x10/0x18 align texts
// left/right/centre, 0x80/0xC0 align numbers left/centre.
constexpr uint8_t kTextLeft = 0x08, kTextRight = 0x10, kTextCentre = 0x18;

// A cell written as a next-cell record: it lands one column after the cell before it.
CellSpec then(uint8_t column, Bytes body) {
    // The caller keeps `column` one above the cell pushed before it, as in then(1, ...) after
    // at(0, ...). After a gap the cell has to be written with at().
    CellSpec c = at(column, std::move(body));
    c.next = true;
    return c;
}

// The coding byte is fixed at 0, so `code` is read in the first coding and takes the kText
// alignments above.
Bytes label(const std::string& text, char prefix = '"', uint8_t code = 0) {
    return label_body(prefix, text, CellFormat{kLabelAttr, code, 0});
}

// The same code means different things in the two codings: 0x03 is scientific in the first and
// fixed with 3 decimals in the alternative one, so `alternative` has to match the table the code
// came from. uint8_t{0} keeps the conditional a uint8_t; a plain 0 would make it an int, which
// braces do not narrow to a byte.
Bytes number(double v, uint8_t code = 0, bool alternative = false) {
    return number_body(v, CellFormat{kValueAttr, code, alternative ? kAlternative : uint8_t{0}});
}

// `index` counts from 0, so row(7, ...) is the row a user sees as 8. Only the index and the cells
// are set; a row format is put into `code` afterwards, as sparse_sheet does.
RowSpec row(int16_t index, std::vector<CellSpec> cells) {
    RowSpec r;
    r.row = index;
    r.cells = std::move(cells);
    return r;
}

// Settings records: the sheet's size, a default width and format, and single column widths.
Bytes settings(int16_t rows, int16_t cols, uint8_t default_width, const std::vector<std::pair<int16_t, uint8_t>>& widths,
               uint8_t default_code = 0) {
    Bytes out = record(kSize, size_body(rows, cols));
    // The middle argument is 1 only for a nonzero code, so a default code of 0 means that no sheet
    // format is given. sparse_sheet passes 0x01 and gets (10, 1, 0x01); the other sheets get
    // (width, 0, 0).
    append(out, record(kDefaults, defaults_body(default_width, default_code ? 1 : 0, default_code)));
    // An empty list leaves every column at the default width. These records carry a width and no
    // format, so a column with a format needs a record of its own, appended by the caller.
    for (auto [column, width] : widths) append(out, record(kColumn, column_body(column, width)));
    return out;
}

// ---- showcase.cal ----------------------------------------------------------------------------------

SheetSpec texts_sheet() {
    SheetSpec s;
    s.settings = settings(20, 6, 9, {{0, 20}, {1, 14}, {2, 14}, {3, 14}, {4, 14}, {5, 14}});
    std::string long_text;
    while (long_text.size() < 300) long_text += "A label runs on over the empty cells to its right. ";
    // The sentence has 51 characters with its trailing space, so the loop stops after six copies
    // at 306 and the cut brings the text to exactly 300.
    long_text.resize(300);
    // Row 8 is left out on purpose of the index: rows carry their own numbers, so a skipped one is
    // simply empty. In the code page row the literal "\xF1" "5\xF8 \xAB" is split because a hex
    // escape takes every hex digit that follows, and the 5 would otherwise become part of it.
    s.rows = {
        row(0, {at(0, label("Texts of every kind"))}),
        row(1, {at(0, label("-", '\'')), then(1, label("-", '\'')), then(2, label("-", '\'')),
                then(3, label("-", '\'')), then(4, label("-", '\'')), then(5, label("-", '\''))}),
        row(2, {at(0, label("Label prefixes")), at(1, label("double quote", '"')), at(2, label("space", ' ')),
                at(3, label("caret", '^')), at(4, label("=~", '\''))}),
        row(3, {at(0, label("Aligned by format")), at(1, label("left", '"', kTextLeft)),
                at(2, label("right", '"', kTextRight)), at(3, label("centre", '"', kTextCentre)),
                at(4, label("rep right", '\'', kTextRight))}),
        row(4, {at(0, label("Display texts")), at(1, display_text_body("1`5 of 3`25")),
                at(2, display_text_body("left`side", CellFormat{kDisplayTextAttr, 0x80, 0})),
                at(3, display_text_body("centred", CellFormat{kDisplayTextAttr, 0xC0, 0}))}),
        row(5, {at(0, label("Formula results")), at(1, string_result_body("8 chars!")),
                at(2, short_text_body("nine char")), at(3, long_string_body("Long ", "string result of a formula"))}),
        row(6, {at(0, label("Code page 437")), at(1, label("Caf\x82 Z\x81rich")), at(2, label("\xF1" "5\xF8 \xAB"))}),
        row(7, {at(0, label("Long label")), at(1, label(long_text))}),
        row(9, {at(0, label("Empty texts")), at(1, label("")), at(2, value_kind_body(3))}),
    };
    return s;
}

// Writes the same three values once per format code, one code to a row, so that rows differ only
// in their format. Two rows of special values follow, with no format code.
SheetSpec numbers_sheet() {
    struct Line {
        const char* name;
        uint8_t code;
        bool alternative;
    };
    // Alignment is added to the format bits: 0x81 is fixed with 2 decimals (0x01) plus left
    // (0x80), and 0xC1 is the same format plus centre (0xC0). The flag is part of the key, since
    // 0x03 stands here once in each coding.
    const Line lines[] = {
        {"no format", 0x00, false},
        {"fixed, 2 decimals", 0x01, false},
        {"fixed, no decimals", 0x02, false},
        {"scientific", 0x03, false},
        {"general", 0x04, false},
        {"general, left", 0x05, false},
        {"currency, 2 decimals", 0x20, false},
        {"currency, no decimals", 0x24, false},
        {"thousands, (negatives)", 0x25, false},
        {"percent, 2 decimals", 0x27, false},
        {"fixed 2, aligned left", 0x81, false},
        {"fixed 2, centred", 0xC1, false},
        {"alt: fixed, 3 decimals", 0x03, true},
        {"alt: scientific, 2 decimals", 0x12, true},
        {"alt: currency, 2 decimals", 0x22, true},
        {"alt: percent, 1 decimal", 0x31, true},
        {"alt: thousands, 2 decimals", 0x42, true},
        {"alt: general, left", 0x75, true},
    };
    SheetSpec s;
    s.settings = settings(40, 5, 13, {{0, 28}});
    s.rows.push_back(row(0, {at(0, label("Numbers by format code"))}));
    s.rows.push_back(row(1, {at(0, label("format")), at(1, label("positive", '"', kTextRight)),
                             at(2, label("negative", '"', kTextRight)), at(3, label("small", '"', kTextRight))}));
    int16_t r = 2;
    for (const Line& l : lines)
        s.rows.push_back(row(r++, {at(0, label(l.name)), at(1, number(1234.5678, l.code, l.alternative)),
                                   then(2, number(-987.654, l.code, l.alternative)),
                                   then(3, number(0.045, l.code, l.alternative))}));
    // The 18 formats fill rows 2 to 19 and leave r at 20; this step keeps row 20 empty, and the
    // special values go to rows 21 and 22.
    ++r;
    s.rows.push_back(row(r++, {at(0, label("general: large, tiny, long")), at(1, number(1e20)), at(2, number(1.5e-7)),
                               at(3, number(123456789012.0)), at(4, number(-0.0))}));
    // Only 8 and 22 are written as error bodies. Infinity and NaN go through number() as ordinary
    // doubles, so a reader meets them in a number record.
    s.rows.push_back(row(r++, {at(0, label("errors: 8, 22, inf, NaN")), at(1, error_body(8)), at(2, error_body(22)),
                               at(3, number(std::numeric_limits<double>::infinity())),
                               at(4, number(std::numeric_limits<double>::quiet_NaN()))}));
    return s;
}

SheetSpec dates_sheet() {
    struct Line {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. It lets
        // one table mix number() with number_class11_body(), which take their formats differently.
        Bytes (*body)(double);
    };
    const Line lines[] = {
        {"DD-MMM-YY", [](double v) { return number(v, 0x72, true); }},
        {"DD-MMM", [](double v) { return number(v, 0x73, true); }},
        {"MMM-YY", [](double v) { return number(v, 0x74, true); }},
        {"MM/DD/YY", [](double v) { return number(v, 0x79, true); }},
        {"MM/DD", [](double v) { return number(v, 0x7A, true); }},
        {"HH:MM:SS", [](double v) { return number(v, 0x77, true); }},
        {"HH:MM", [](double v) { return number(v, 0x78, true); }},
        {"date value, variant 1", [](double v) { return number_class11_body(v, CellFormat{0x89, 0, 0}); }},
        {"date value, no variant", [](double v) { return number_class11_body(v); }},
    };
    // Day 1 is 1 January 1900, day 60 the 29 February 1900 that the numbering holds, day 61 1 March
    // 1900; the fractions are times of day.
    const double days[] = {1, 60, 61, 36526, 45292.75};
    SheetSpec s;
    s.settings = settings(20, 6, 10, {{0, 24}});
    s.rows.push_back(row(0, {at(0, label("Dates and times"))}));
    RowSpec head = row(1, {at(0, label("day number"))});
    // The day numbers themselves are shown in general format (0x04) above the columns they belong
    // to; the .75 of the last one is 18:00. Both loops run to a literal 5, so another entry in
    // `days` means changing both of them and the 6 columns in settings().
    for (uint8_t c = 0; c < 5; ++c) head.cells.push_back(at(static_cast<uint8_t>(c + 1), number(days[c], 0x04)));
    s.rows.push_back(head);
    int16_t r = 2;
    for (const Line& l : lines) {
        RowSpec line = row(r++, {at(0, label(l.name))});
        // The cells run on without a gap from the label in column 0, which is what lets all five
        // be next-cell records.
        for (uint8_t c = 0; c < 5; ++c) line.cells.push_back(then(static_cast<uint8_t>(c + 1), l.body(days[c])));
        s.rows.push_back(line);
    }
    return s;
}

// The numbers carry no format code of their own, so what they show comes from the row, the column
// or the sheet. Giving one of them a code would defeat the sheet's purpose.
SheetSpec sparse_sheet() {
    SheetSpec s;
    // Sheet format fixed with 2 decimals, width 10; column C percent with 2 decimals, width 12.
    s.settings = settings(40, 12, 10, {}, 0x01);
    // Column indexes count from 0, so 2 is column C. The record is appended here because
    // settings() has no way to pass a column format.
    append(s.settings, record(kColumn, column_body(2, 12, uint8_t{0x27})));
    // Built apart from the others since row() cannot set a row format. Columns 0, 2 and 5 have
    // gaps before them or start the row and use at(); 6 and 7 follow directly and use then().
    RowSpec currency = row(7, {at(0, number(1234.5)), at(2, number(-0.125)), at(5, number(1)), then(6, number(2)),
                               then(7, number(3))});
    currency.code = 0x20;  // the row's format, currency, wins over the column's and the sheet's
    s.rows = {
        row(0, {at(0, label("Sparse rows: the sheet shows fixed 2, column C percent, row 8 currency"))}),
        row(3, {at(0, number(1.5)), at(2, number(0.25)), at(11, number(42))}),
        currency,
        row(30, {at(10, label("far down", '"', kTextRight))}),
    };
    return s;
}

Workbook showcase() {
    Workbook wb;
    // This is the size for the workbook as a whole. Each sheet also brings its own size record
    // through settings(), and the sparse sheet's is wider, 12 columns, to hold its cell in column
    // 11.
    wb.rows = 40;
    wb.cols = 8;
    wb.sheets = {texts_sheet(), numbers_sheet(), dates_sheet(), sparse_sheet()};
    return wb;
}

// ---- budget.cal ------------------------------------------------------------------------------------

Workbook budget() {
    struct Item {
        const char* name;
        double months[3];
    };
    const Item items[] = {
        {"Rent", {650, 650, 650}},
        {"Food", {310.4, 295.15, 330}},
        {"Transport", {85, 92.5, 78.2}},
        {"Utilities", {120.75, 98.3, 101.1}},
    };
    constexpr uint8_t kCurrency = 0x20, kPercent = 0x27, kDate = 0x72;
    // The sums are taken in a pass of their own because each item's share needs the grand total
    // before the first item row is written. The cells hold plain numbers, not formulas, so every
    // total is worked out here.
    double totals[3] = {};
    double grand = 0;
    for (const Item& it : items)
        for (int m = 0; m < 3; ++m) {
            totals[m] += it.months[m];
            grand += it.months[m];
        }

    SheetSpec sheet;
    sheet.settings = settings(20, 6, 11, {{0, 18}, {5, 8}});
    sheet.rows.push_back(row(0, {at(0, label("Household budget, first quarter 1994"))}));
    // kDate is a code of the alternative coding and needs `true`; kCurrency and kPercent belong to
    // the first coding and go without it.
    sheet.rows.push_back(row(1, {at(0, label("Prepared")), at(1, number(34400, kDate, true))}));
    sheet.rows.push_back(row(3, {at(0, label("Item")), at(1, label("Jan", '"', kTextRight)),
                                 then(2, label("Feb", '"', kTextRight)), then(3, label("Mar", '"', kTextRight)),
                                 then(4, label("Total", '"', kTextRight)), then(5, label("Share", '"', kTextRight))}));
    sheet.rows.push_back(row(4, {at(0, label("-", '\'')), then(1, label("-", '\'')), then(2, label("-", '\'')),
                                 then(3, label("-", '\'')), then(4, label("-", '\'')), then(5, label("-", '\''))}));
    // The four items take rows 5 to 8, the double rule row 9 and the totals row 10. More items
    // move the last two down by themselves, as long as the sheet's 20 rows suffice.
    int16_t r = 5;
    for (const Item& it : items) {
        // For Rent the total is 1950 and the grand total 3461.40, so the share is stored as about
        // 0.5634 and the percent format shows it as 56.34%.
        const double total = it.months[0] + it.months[1] + it.months[2];
        sheet.rows.push_back(row(r++, {at(0, label(it.name)), at(1, number(it.months[0], kCurrency)),
                                       then(2, number(it.months[1], kCurrency)),
                                       then(3, number(it.months[2], kCurrency)), then(4, number(total, kCurrency)),
                                       then(5, number(total / grand, kPercent))}));
    }
    // Column A stays empty in this row, so the run starts with at(1, ...) instead of a next-cell
    // record.
    sheet.rows.push_back(row(r++, {at(1, label("=", '\'')), then(2, label("=", '\'')), then(3, label("=", '\'')),
                                   then(4, label("=", '\''))}));
    sheet.rows.push_back(row(r++, {at(0, label("Total")), at(1, number(totals[0], kCurrency)),
                                   then(2, number(totals[1], kCurrency)), then(3, number(totals[2], kCurrency)),
                                   then(4, number(grand, kCurrency)), then(5, number(1, kPercent))}));

    SheetSpec notes;
    // With a single column the default width of 60 does the work, and no column record is needed.
    notes.settings = settings(10, 1, 60, {});
    notes.rows = {
        row(0, {at(0, label("Notes"))}),
        row(1, {at(0, label("Rent is fixed for the year; food and transport vary with the season."))}),
        row(2, {at(0, label("Utilities fall after the winter months."))}),
    };

    Workbook wb;
    wb.rows = 20;
    wb.cols = 6;
    wb.sheets = {sheet, notes};
    return wb;
}

// ---- wide.cal --------------------------------------------------------------------------------------

Workbook wide() {
    SheetSpec s;
    s.settings = settings(3, 256, 4, {});
    RowSpec names = row(0, {});
    RowSpec values = row(1, {});
    // `c` is an int because a uint8_t would wrap from 255 to 0 and never reach 256; the casts
    // below are fine, as the last index is 255.
    for (int c = 0; c < 256; ++c) {
        // From column 26 on the name has two letters: 26 gives 26 / 26 - 1 = 0 and 26 % 26 = 0, so
        // AA, and 255 gives 8 and 21, so IV. The one-letter form needs parentheses, since braces
        // would make a string of the two characters 1 and the letter.
        const std::string name = c < 26 ? std::string(1, static_cast<char>('A' + c))
                                        : std::string{static_cast<char>('A' + c / 26 - 1), static_cast<char>('A' + c % 26)};
        names.cells.push_back(c == 0 ? at(0, label(name, '"', kTextCentre)) : then(static_cast<uint8_t>(c), label(name, '"', kTextCentre)));
        // Every sixteenth column gets its one-based number: index 15 holds 16 and index 255 holds
        // 256, 16 cells in all. The gaps between them call for at().
        if (c % 16 == 15) values.cells.push_back(at(static_cast<uint8_t>(c), number(c + 1)));
    }
    s.rows = {names, values};
    Workbook wb;
    wb.rows = 3;
    wb.cols = 256;
    wb.sheets = {s};
    return wb;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_examples FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    // All three workbooks are put together before the first file is written; their bytes are only
    // built in the loop.
    const std::pair<const char*, Workbook> books[] = {
        {"showcase.cal", showcase()},
        {"budget.cal", budget()},
        {"wide.cal", wide()},
    };
    for (const auto& [name, wb] : books) {
        const std::string path = dir + "/" + name;
        // The first failure ends the run with 1, and files written before it stay in the folder. A
        // wrong argument count returns 2 instead.
        if (!write_file(path, wb.build())) {
            std::fprintf(stderr, "make_examples: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
