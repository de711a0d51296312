// number_format.h - how sc5view reads the display description of a number cell.
//
// The filter describes a number by three fields: a display type, a set of flags and a detail value,
// whose values sc5filter.h names (SC5_DISPLAY_*, SC5_FLAG_*, SC5_DATE_*, SC5_TIME_*). What they mean is
// the host's choice; sc5view reads them as the header's words say: a type it does not know is shown as
// general, a date pair it does not know as YYYY-MM-DD, and time flags other than SC5_TIME_HM_FLAGS with
// seconds.
#pragma once

#include <sc5filter.h>

namespace sc5view {

enum class NumberStyle { General, Currency, Percent, Scientific, Fixed, Date, Time };
enum class DateLayout { DayMonthYear, DayMonth, MonthYear, NumericMonthDayYear, NumericMonthDay, Iso };
enum class TimeLayout { HoursMinutesSeconds, HoursMinutes };

struct NumberFormat {
    NumberStyle style = NumberStyle::General;
    unsigned decimals = 0;
    bool thousands = false;    // separators every three digits
    bool parentheses = false;  // negatives as (1.00) rather than -1.00
    DateLayout date = DateLayout::Iso;
    TimeLayout time = TimeLayout::HoursMinutesSeconds;
};

NumberFormat read_number_format(const DataCell& cell);

// A short name of the style, for the JSON output: general, currency, percent, scientific, fixed,
// date, time.
const char* style_name(NumberStyle style);

}  // namespace sc5view
