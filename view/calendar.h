// calendar.h - day numbers of a section as calendar dates and times of day.
//
// A section announces its date base: a Julian day number and flags. sc5view reads a date-shown number
// as a count of days and its fraction as the time of day. With flag 1 (the only base the filter
// announces: SC5_DATE_BASE, Julian day 2415080, 1 March 1900) the count is the 1900 numbering of spreadsheet files:
// day 61 falls on the base, every later day counts on from it, and the days before it count one further
// back, because that numbering holds a 29 February 1900 (day 60) that the calendar does not have; day 1
// is then 1 January 1900. Without flag 1, day 0 falls on the base.
#pragma once

#include <sc5filter.h>

#include <cstdint>
#include <optional>

namespace sc5view {

struct DateBase {
    uint32_t julian_day = SC5_DATE_BASE;
    uint16_t flags = SC5_DATE_BASE_FLAGS;
};

struct CivilDate {
    int year = 0;
    unsigned month = 0;  // 1 to 12
    unsigned day = 0;    // 1 to 31
};

// The date of the day that `value` falls on, or nothing when it lies outside the years 1 to 9999.
std::optional<CivilDate> date_of(double value, const DateBase& base);
// `value` split into its day and the time into that day in whole seconds, as a clock shows it: the
// seconds are first rounded to what the value's 15 significant digits hold (so 1/3 of a day is 08:00:00,
// not 07:59:59.99999), then cut to the whole second (23:59:59.9 is still 23:59:59). A time that the
// rounding takes to midnight is the start of the next day. Nothing for values beyond every date.
struct DayAndTime {
    double day = 0;
    unsigned seconds = 0;  // 0 to 86399
};
std::optional<DayAndTime> day_and_time(double value);
// The seconds of day_and_time(), 0 for values beyond every date.
unsigned seconds_of_day(double value);
// The calendar date of day number `day` (a whole number) when one stands for it: not the 29 February
// 1900 that the 1900 numbering has and the calendar lacks, nor a day before that numbering's day 1, nor
// a date outside the years 1 to 9999.
std::optional<CivilDate> calendar_date(double day, const DateBase& base);
// `value` as a day number of the 1900 numbering (which spreadsheet files use), fraction kept; nothing
// when the date lies outside the years 1 to 9999.
std::optional<double> serial_1900(double value, const DateBase& base);

}  // namespace sc5view
