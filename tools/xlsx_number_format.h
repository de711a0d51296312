// xlsx_number_format.h - the xlsx number format codes of display descriptions, so that a spreadsheet
// program shows what sc5view shows.
#pragma once

#include "number_format.h"

#include <optional>
#include <string>

namespace sc5view {

// The xlsx number format of a display description; empty for general.
std::string xlsx_number_format(const NumberFormat& f);

// The format of a general number that sc5view shows with an exponent: the scientific one that shows
// it so, as spreadsheet programs write their own general exponents otherwise (1E+020 for 1E+20);
// nullopt for a general number shown without one.
std::optional<std::string> xlsx_general_exponent_format(double value);

}  // namespace sc5view
