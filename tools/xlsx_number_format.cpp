// xlsx_number_format.cpp - display descriptions as xlsx number format codes.
#include "xlsx_number_format.h"

#include "number_text.h"

namespace sc5view {

namespace {

// The point is added only when decimals follow it: 2 gives 0.00, while 0 gives a bare 0 with no
// trailing point.
std::string decimal_digits(unsigned decimals) { return decimals ? "0." + std::string(decimals, '0') : "0"; }

std::string date_format(DateLayout layout) {
    switch (layout) {
    case DateLayout::DayMonthYear: return "dd-mmm-yy";
    case DateLayout::DayMonth: return "dd-mmm";
    case DateLayout::MonthYear: return "mmm-yy";
    case DateLayout::NumericMonthDayYear: return "mm/dd/yy";
    case DateLayout::NumericMonthDay: return "mm/dd";
    case DateLayout::Iso: return "yyyy-mm-dd";
    }
    return "yyyy-mm-dd";
}

}  // namespace

std::string xlsx_number_format(const NumberFormat& f) {
    switch (f.style) {
    case NumberStyle::General: return {};
    case NumberStyle::Currency:
    case NumberStyle::Fixed: {
        // The grouping prefix ends where the digits' own leading 0 begins, so with 2 decimals the
        // two join as #,##0.00.
        std::string positive = (f.thousands ? "#,##" : "") + decimal_digits(f.decimals);
        if (f.style == NumberStyle::Currency) positive = "$" + positive;
        // The section after the semicolon applies to negative numbers and replaces their automatic
        // minus sign, so -5 under 0.00;(0.00) shows as (5.00).
        return f.parentheses ? positive + ";(" + positive + ")" : positive;
    }
    // The percent sign in a format code multiplies the shown value by 100, so the cell keeps the
    // unscaled number.
    case NumberStyle::Percent: return decimal_digits(f.decimals) + "%";
    case NumberStyle::Scientific: return decimal_digits(f.decimals) + "E+00";
    case NumberStyle::Date: return date_format(f.date);
    case NumberStyle::Time: return f.time == TimeLayout::HoursMinutes ? "hh:mm" : "hh:mm:ss";
    }
    return {};
}

std::optional<std::string> xlsx_general_exponent_format(double value) {
    const std::optional<unsigned> decimals = general_exponent_decimals(value);
    // This tests for presence, not for zero: a count of 0 decimals still yields the format 0E+00.
    if (!decimals) return std::nullopt;
    NumberFormat scientific;
    scientific.style = NumberStyle::Scientific;
    scientific.decimals = *decimals;
    return xlsx_number_format(scientific);
}

}  // namespace sc5view
