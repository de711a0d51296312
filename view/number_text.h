// number_text.h - numbers as text, by their display description.
#pragma once

#include "calendar.h"
#include "number_format.h"

#include <optional>
#include <string>
#include <string_view>

namespace sc5view {

// The number as the grid shows it, in at most `width` characters; a number that cannot be shown in
// them becomes `width` '#' characters. Width 0 sets no limit. Decimals round as spreadsheets round:
// from the value's 15 significant digits, half away from zero. A date- or time-shown value that
// stands for no moment (moment_of) is shown as general shows it.
std::string number_text(double value, const NumberFormat& format, const DateBase& base, unsigned width = 0);

// Where shown_number makes its text: the common fixed, currency and percent numbers in `digits`,
// without a string; the others in `made`, which keeps its capacity from one number to the next.
struct ShownNumber {
    static constexpr size_t kRoom = 64;
    char digits[kRoom];
    std::string made;
};
// number_text(value, format, base, width), made in `room`, for hosts that show a number in every
// cell of a grid.
std::string_view shown_number(double value, const NumberFormat& format, const DateBase& base, unsigned width,
                              ShownNumber& room);

// The format that makes a spreadsheet program show a general number as sc5view shows it without a
// width, where the program's own General shows it otherwise: an exponent form takes the scientific
// format with its mantissa decimals (1E+20: 0, 1.23456789012345E-05: 14), as the programs write their
// own exponents (1E+020); a number below 0.001 shown without one takes the fixed format with its
// decimals (0.00000999999999999: 17), as they switch to an exponent by rules of their own. Nothing
// for the other numbers, which keep General.
std::optional<NumberFormat> general_file_format(double value);

// For a format that shows negatives in parentheses: the greatest value it shows so, as a plain
// decimal that reads back as that double ("-0.004999999999999996" for 2 decimals, whose 15 digits
// round to the half). The values above it, the negatives that round to zero among them, show without
// a sign, so a spreadsheet file's section for negatives applies from it down (spreadsheet programs
// show such a negative as `($0.00)` otherwise). Nothing for other formats.
std::optional<std::string> negative_section_bound(const NumberFormat& format);

// The number as CSV holds it: the value as shortest_plain_text() writes it, without separators,
// currency or percent; dates and times as iso_date_time() writes them, where it can.
std::string csv_number(double value, const NumberFormat& format, const DateBase& base);

// A date- or time-shown number as ISO 8601, in the whole seconds the grid shows: YYYY-MM-DDTHH:MM:SS
// when it has a time of day, YYYY-MM-DD when it has none, HH:MM:SS for a time of day alone. Nothing for
// other styles, for a value that stands for no moment (moment_of) and for the 1900 numbering's
// 29 February 1900, which no calendar has.
std::optional<std::string> iso_date_time(double value, const NumberFormat& format, const DateBase& base);

// The shortest decimal that reads back as `value`, as JavaScript writes numbers: no exponent from 1e-6
// up to 1e21 (123456789, 0.000001), an exponent beyond (1e+21, 1.5e-7); 0 for -0. CSV and JSON write
// their values so.
std::string shortest_plain_text(double value);

// The shortest decimal that reads back as `value`, in the shorter of the plain and the exponent layout
// (plain on a tie), the exponent of two digits at least: 123, 0.001, 1e-04, 1e+06, 1.5e-07; 0 for -0.
// The layout std::to_chars gives a double without a format, which xlsx and ods cells hold; found from
// shortest_digits, so the builds whose library lacks that to_chars write the same. Finite values only.
std::string shortest_text(double value);

}  // namespace sc5view
