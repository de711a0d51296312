// number_text.h - numbers as text, by their display description.
#pragma once

#include "calendar.h"
#include "number_format.h"

#include <optional>
#include <string>

namespace sc5view {

// The number as the grid shows it, in at most `width` characters; a number that cannot be shown in
// them becomes `width` '#' characters. Width 0 sets no limit. Decimals round as spreadsheets round:
// from the value's 15 significant digits, half away from zero.
std::string number_text(double value, const NumberFormat& format, const DateBase& base, unsigned width = 0);

// The mantissa decimals of the exponent form in which general shows `value` without a width (1E+20:
// 0, 1.23456789012346E+17: 14); nothing when general shows it without an exponent. Spreadsheet
// programs write their own general notation's exponents otherwise (1E+020), so a spreadsheet file
// gives such a cell the scientific format that shows sc5view's text.
std::optional<unsigned> general_exponent_decimals(double value);

// The number as CSV holds it: the value as shortest_plain_text() writes it, without separators,
// currency or percent; dates and times as iso_date_time() writes them, where it can.
std::string csv_number(double value, const NumberFormat& format, const DateBase& base);

// A date- or time-shown number as ISO 8601, to the nearest second: YYYY-MM-DDTHH:MM:SS when it has a
// time of day, YYYY-MM-DD when it has none, HH:MM:SS for a time-shown number below one day. Nothing for
// other styles and for a day no calendar date stands for (the 1900 numbering's 29 February 1900, days
// before its day 1, dates outside the years 1 to 9999).
std::optional<std::string> iso_date_time(double value, const NumberFormat& format, const DateBase& base);

// The shortest decimal that reads back as `value`, as JavaScript writes numbers: no exponent from 1e-6
// up to 1e21 (123456789, 0.000001), an exponent beyond (1e+21, 1.5e-7); 0 for -0. CSV and JSON write
// their values so.
std::string shortest_plain_text(double value);

}  // namespace sc5view
