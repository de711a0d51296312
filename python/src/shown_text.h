// shown_text.h - the text sc5view shows for a stored cell, from the rendering library's own routines:
// a number as the JSON output's "shown" (the grid's text without a width limit), a text as itself,
// an error as the grid's error text.
#pragma once

#include "stored_book.h"

#include <string>

namespace sc5py {

std::string shown_text(const StoredSheet& sheet, const StoredCell& cell);

}  // namespace sc5py
