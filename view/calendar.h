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
// The time of day of `value`'s fraction, in whole seconds (rounded) from 0 to 86399.
unsigned seconds_of_day(double value);
// `value` split into its day and the seconds into that day, rounded to the nearest second; a time that
// rounds up to midnight counts as the start of the next day. Nothing for values beyond every date.
struct DayAndTime {
    double day = 0;
    unsigned seconds = 0;  // 0 to 86399
};
std::optional<DayAndTime> day_and_time(double value);
// The calendar date of day number `day` (a whole number) when one stands for it: not the 29 February
// 1900 that the 1900 numbering has and the calendar lacks, nor a day before that numbering's day 1, nor
// a date outside the years 1 to 9999.
std::optional<CivilDate> calendar_date(double day, const DateBase& base);
// `value` as a day number of the 1900 numbering (which spreadsheet files use), fraction kept; nothing
// when the date lies outside the years 1 to 9999.
std::optional<double> serial_1900(double value, const DateBase& base);

}  // namespace sc5view
