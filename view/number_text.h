// number_text.h - numbers as text, by their display description.
#pragma once

#include "calendar.h"
#include "number_format.h"

#include <string>

namespace sc5view {

// The number as the grid shows it, in at most `width` characters; a number that cannot be shown in
// them becomes `width` '#' characters. Width 0 sets no limit.
std::string number_text(double value, const NumberFormat& format, const DateBase& base, unsigned width = 0);

// The number as CSV holds it: the value in its shortest form that reads back exactly, without
// separators, currency or percent; dates as YYYY-MM-DD and times of day as HH:MM:SS.
std::string csv_number(double value, const NumberFormat& format, const DateBase& base);

// The shortest decimal form of `value` that reads back as the same double.
std::string shortest_text(double value);

}  // namespace sc5view
