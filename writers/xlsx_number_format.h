// xlsx_number_format.h - the xlsx number format codes of display descriptions, so that a spreadsheet
// program shows what sc5view shows.
#pragma once

#include "calendar.h"
#include "number_format.h"

#include <optional>
#include <string>

namespace sc5view {

// The xlsx number format of a display description; empty for general.
std::string xlsx_number_format(const NumberFormat& f);

// The format of a number shown as general, when spreadsheet programs' own General would show it
// otherwise (general_file_format: a scientific one for an exponent form, as they write 1E+020 for
// 1E+20, a fixed one below 0.001); nullopt for the General format.
std::optional<std::string> xlsx_general_format(double value);

// The day number of the 1900 numbering that a date- or time-shown value (`style` Date or Time) is
// stored as, so that it shows as a date or time; nullopt when it stands for no moment (moment_of):
// it is then stored as its number, with the format of a general number.
std::optional<double> xlsx_date_serial(double value, NumberStyle style, const DateBase& base);

}  // namespace sc5view
