// number_format.h - how sc5view reads the display description of a number cell.
//
// The filter describes a number by three fields: a display type, a set of flags and a detail value.
// What they mean is the host's choice; sc5view reads them as follows.
//
//   type 0  general: as many digits as the column holds
//   type 1  currency: a dollar sign, `detail` decimals
//   type 2  percent: the value times 100, `detail` decimals, a percent sign
//   type 3  scientific: a mantissa with `detail` decimals and a signed exponent (1.23E+04)
//   type 4  fixed: `detail` decimals
//   type 6  date: the layout by the flags and detail pairs below
//   type 7  time of day: flags 0xA0000 hours and minutes, otherwise hours, minutes and seconds
//   any other type is shown as general
//
//   flag 0x1  (types 1 and 4) thousands separators
//   flag 0x8  (types 1 and 4) negative numbers in parentheses
//
//   date flags, detail   layout
//   0x212200, 0x650      DD-MMM-YY  (07-Mar-94)
//   0x202200, 0x050      DD-MMM     (07-Mar)
//   0x012200, 0x408      MMM-YY     (Mar-94)
//   0x214100, 0x688      MM/DD/YY   (03/07/94)
//   0x204100, 0x088      MM/DD      (03/07)
//   any other pair       YYYY-MM-DD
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
