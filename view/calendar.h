// calendar.h - day numbers of a section as calendar dates and times of day.
//
// A section announces its date base: a Julian day number and flags. sc5view reads a date-shown number
// as a count of days and its fraction as the time of day. With flag 1 (the only base the filter
// announces: SC5_DATE_BASE, Julian day 2415080, 1 March 1900) the count is the 1900 numbering of spreadsheet files:
// day 61 falls on the base, every later day counts on from it, and the days before it count one further
// back, because that numbering holds a 29 February 1900 (day 60) that the calendar does not have; day 1
// is then 1 January 1900. Without flag 1, day 0 falls on the base.
#pragma once

#include "sheet_data.h"

#include <sc5filter.h>

#include <cstdint>
#include <optional>

namespace sc5view {

using sc5::DateBase;  // the base a sheet announces

struct CivilDate {
    int year = 0;
    unsigned month = 0;  // 1 to 12
    unsigned day = 0;    // 1 to 31
};

// The date of the day that `value` falls on, or nothing when it lies outside the years 1 to 9999.
std::optional<CivilDate> date_of(double value, const DateBase& base);
// How a display reads the time into a day. A clock (a time display) cuts it to the whole second; a
// date display takes the day of the time rounded to the millisecond, as spreadsheet programs do, so
// 45292.999999999 (86 microseconds before midnight) is the next day on a date and 23:59:59 on a clock.
enum class TimeReading { Clock, Date };

// `value` split into its day and the time into that day in whole seconds, as `reading` shows it: the
// seconds are first rounded to what the value's 15 significant digits hold (so 1/3 of a day is 08:00:00,
// not 07:59:59.99999), for a date then to the millisecond, then cut to the whole second (on a clock
// 23:59:59.9 is still 23:59:59). A time that the rounding takes to midnight is the start of the next
// day. Nothing for values beyond every date.
struct DayAndTime {
    double day = 0;
    unsigned seconds = 0;  // 0 to 86399
};
std::optional<DayAndTime> day_and_time(double value, TimeReading reading = TimeReading::Clock);
// `value` as a day number of the 1900 numbering (which spreadsheet files use), fraction kept; nothing
// when the date lies outside the years 1 to 9999.
std::optional<double> serial_1900(double value, const DateBase& base);

// What a date- or time-shown value stands for, by the one rule every output follows. A value stands
// for a moment when the day it shows (day_and_time, read as a date or a clock) is one that
// spreadsheet files number: from
// 1 January 1900 (day 1 of the 1900 numbering) to 31 December 9999 (day 2958465), the 1900
// numbering's 29 February 1900 (day 60) among them; a time-shown value from 0 up to its first day is a
// time of day alone. Every other value (below day 1, past the year 9999, not finite) stands for no
// moment and is a number in every output.
struct Moment {
    bool time_of_day_alone = false;
    bool leap_day_1900 = false;  // day 60: a date of the numbering that the calendar lacks
    CivilDate date;              // the day's date (none for a time of day alone)
    double day = 0;              // the day in the section's own numbering, as day_and_time() gives it
    unsigned seconds = 0;        // into that day, 0 to 86399
};
std::optional<Moment> moment_of(double value, bool time_shown, const DateBase& base);

}  // namespace sc5view
