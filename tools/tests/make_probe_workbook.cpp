// make_probe_workbook.cpp - writes the workbook the spreadsheet-program check opens besides the
// examples: the values where renderings part most easily.
//
//   sheet 1  rounding ties (0.045, 1.005, 2.675, 1.0005, ...) in every decimal display type
//   sheet 2  dates with times, times alone, the days around 29 February 1900, the last day of 9999
//   sheet 3  large and small numbers, negative zero, the extremes of a double
//   sheet 4  error values and texts that XML and spreadsheets treat specially (runs of spaces,
//            markup characters, control characters, tabs and line feeds)
//   sheet 5  one column, with rows that have no cell and a text of none between the others
//
//   sc5_make_probe_workbook FILE
#include "worksheet_builder.h"

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace sc5::build;

namespace {

constexpr uint8_t kAlternative = 16;

Bytes label(const std::string& text, char prefix = '"') { return label_body(prefix, text); }

// A number in a format code of the alternative coding (high four bits the type, low four the
// decimals or the layout), or of the first coding.
Bytes alt(double v, uint8_t code) { return number_body(v, CellFormat{kValueAttr, code, kAlternative}); }
Bytes first(double v, uint8_t code) { return number_body(v, CellFormat{kValueAttr, code, 0}); }

struct Format {
    const char* name;
    Bytes (*body)(double);
};

Bytes settings(int16_t cols, uint8_t width, uint8_t first_width) {
    Bytes out = record(kSize, size_body(60, cols));
    append(out, record(kDefaults, defaults_body(width, 0, 0)));
    append(out, record(kColumn, column_body(0, first_width)));
    return out;
}

// A sheet of one value per row, shown in each format across.
SheetSpec table(const char* title, const std::vector<Format>& formats, const std::vector<double>& values,
                uint8_t width) {
    SheetSpec s;
    s.settings = settings(static_cast<int16_t>(formats.size() + 1), width, 24);
    s.rows.push_back(RowSpec{0, {}, {}, {at(0, label(title))}});
    RowSpec head{1, {}, {}, {at(0, label("value"))}};
    for (size_t c = 0; c < formats.size(); ++c) head.cells.push_back(at(static_cast<uint8_t>(c + 1), label(formats[c].name)));
    s.rows.push_back(head);
    int16_t r = 2;
    for (double v : values) {
        RowSpec line{r++, {}, {}, {at(0, first(v, 0x04))}};
        for (size_t c = 0; c < formats.size(); ++c) line.cells.push_back(at(static_cast<uint8_t>(c + 1), formats[c].body(v)));
        s.rows.push_back(line);
    }
    return s;
}

SheetSpec rounding_sheet() {
    const std::vector<Format> formats = {
        {"fixed 0", [](double v) { return first(v, 0x02); }},
        {"fixed 2", [](double v) { return alt(v, 0x02); }},
        {"fixed 3", [](double v) { return alt(v, 0x03); }},
        {"currency 2", [](double v) { return alt(v, 0x22); }},
        {"thousands 2", [](double v) { return alt(v, 0x42); }},
        {"percent 1", [](double v) { return alt(v, 0x31); }},
        {"scientific 2", [](double v) { return alt(v, 0x12); }},
        {"general", [](double v) { return first(v, 0x04); }},
    };
    // Then negatives that round to zero, which show no sign (nor parentheses).
    const std::vector<double> ties = {0.045, 1.005, 2.675, 1.0005, 0.125, 0.5, 1.5, 2.5, -0.045, -2.675, -0.5,
                                      1234.5675, 0.0005, 0.00045, 8.345, 1.45, 99.995, 0.99951, 12345.005,
                                      -0.001, -0.0049, -0.4};
    return table("rounding ties", formats, ties, 14);
}

SheetSpec dates_sheet() {
    const std::vector<Format> formats = {
        {"DD-MMM-YY", [](double v) { return alt(v, 0x72); }},
        {"MM/DD/YY", [](double v) { return alt(v, 0x79); }},
        {"MMM-YY", [](double v) { return alt(v, 0x74); }},
        {"HH:MM:SS", [](double v) { return alt(v, 0x77); }},
        {"HH:MM", [](double v) { return alt(v, 0x78); }},
    };
    // 23:59:59, half a second before midnight, one second after it; times of day alone; the days
    // around the 29 February 1900 that the 1900 numbering holds; the last day of the year 9999; less
    // than a microsecond and less than half a millisecond before midnight; values that stand for no
    // date (below day 1, past the year 9999, past the years a 16-bit count holds), which are numbers.
    const std::vector<double> days = {45292.75,         45292.5,   36526.0 + 86399.0 / 86400, 45292.0 + 1.0 / 86400,
                                      0.75,             0.5 / 86400, 1.25,                    59.5,
                                      60.5,             61.25,     2958465.5,                 45658.999994,
                                      45292.999999999993, 45292.999999999, -0.25,             2958466,
                                      23243000,         6.1248214806752e19};
    return table("dates with times", formats, days, 12);
}

SheetSpec magnitudes_sheet() {
    const std::vector<Format> formats = {
        {"general", [](double v) { return first(v, 0x04); }},
        {"fixed 2", [](double v) { return alt(v, 0x02); }},
        {"thousands 2", [](double v) { return alt(v, 0x42); }},
        {"scientific 2", [](double v) { return alt(v, 0x12); }},
    };
    const std::vector<double> values = {123456789,
                                        1000000,
                                        1e15,
                                        1e16,
                                        1e20,
                                        1e21,
                                        1e22,
                                        123456789012345678.0,
                                        -123456.789,
                                        1e-5,
                                        1e-6,
                                        1e-7,
                                        1.5e-7,
                                        1e-5 - 1e-17,
                                        2.758932734461e-06,
                                        100000000000000.5,  // halfway between two 15-digit numbers
                                        10000000000000.25,
                                        0.1 + 0.2,
                                        -0.0,
                                        9007199254740992.0,
                                        1e300,
                                        1e-300};
    return table("large and small", formats, values, 26);
}

// The bytes 1 to 31 and 127, in order.
std::string control_bytes() {
    std::string bytes;
    for (char c = 1; c < 32; ++c) bytes += c;
    return bytes + '\x7F';
}

SheetSpec errors_and_texts_sheet() {
    SheetSpec s;
    s.settings = settings(4, 20, 24);
    const double inf = std::numeric_limits<double>::infinity();
    s.rows = {
        RowSpec{0, {}, {}, {at(0, label("errors and texts"))}},
        RowSpec{1, {}, {}, {at(0, label("error 8, 22")), at(1, error_body(8)), at(2, error_body(22))}},
        RowSpec{2, {}, {}, {at(0, label("inf, -inf, NaN")), at(1, first(inf, 0x01)), at(2, first(-inf, 0x04)),
                            at(3, first(std::numeric_limits<double>::quiet_NaN(), 0x04))}},
        RowSpec{3, {}, {}, {at(0, label("spaces")), at(1, label("  two before")), at(2, label("two  inside")),
                            at(3, label("after  "))}},
        RowSpec{4, {}, {}, {at(0, label("markup")), at(1, label("<a & b>")), at(2, label("\"quoted\" 'too'")),
                            at(3, label("=1+1"))}},
        RowSpec{5, {}, {}, {at(0, label("code page 437")), at(1, label("\x9C" "5 \xE1" "eta \xB0\xB1\xB2")),
                            at(2, label("\x01\x03 ctrl\x1B \x7F")), at(3, label("tab\there\nnext \tline"))}},
        RowSpec{6, {}, {}, {at(0, label("every control byte")), at(3, label(control_bytes()))}},
    };
    return s;
}

// A record of a one-column sheet holds one field: an empty cell there is an empty record, which
// readers must not skip.
SheetSpec one_column_sheet() {
    SheetSpec s;
    s.settings = settings(1, 12, 12);
    s.rows = {
        RowSpec{0, {}, {}, {at(0, label("one column"))}}, RowSpec{2, {}, {}, {at(0, label(""))}},
        RowSpec{3, {}, {}, {at(0, first(42, 0x04))}},     RowSpec{5, {}, {}, {at(0, label("last"))}},
    };
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sc5_make_probe_workbook FILE\n");
        return 2;
    }
    Workbook wb;
    wb.rows = 60;
    wb.cols = 9;
    wb.sheets = {rounding_sheet(), dates_sheet(), magnitudes_sheet(), errors_and_texts_sheet(), one_column_sheet()};
    const Bytes bytes = wb.build();
    return write_file(argv[1], bytes) ? 0 : 1;
}
