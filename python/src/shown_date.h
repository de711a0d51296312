// shown_date.h - the calendar date and time a date-shown number stands for, as sc5view writes it
// (view's iso_date_time, to the nearest second), so that a DataFrame holds the date-times sc5view's
// CSV and JSON hold.
#pragma once

#include "stored_book.h"

#include <cstdint>
#include <optional>

namespace sc5py {

// Seconds from 1970-01-01T00:00:00 of a number shown as a date (not as a time of day); nothing for any
// other cell and for a day no calendar date stands for.
std::optional<int64_t> shown_date_seconds(const StoredCell& cell, const sc5view::DateBase& base);

}  // namespace sc5py
