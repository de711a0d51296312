// xlsx_number_format.cpp - display descriptions as xlsx number format codes.
#include "xlsx_number_format.h"

#include "number_text.h"

#include <cmath>

namespace sc5view {

namespace {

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
        std::string positive = (f.thousands ? "#,##" : "") + decimal_digits(f.decimals);
        if (f.style == NumberStyle::Currency) positive = "$" + positive;
        // Negatives that round to zero show without a sign: the parentheses start below them.
        if (const std::optional<std::string> bound = negative_section_bound(f))
            return "[>" + *bound + "]" + positive + ";(" + positive + ")";
        return positive;
    }
    case NumberStyle::Percent: return decimal_digits(f.decimals) + "%";
    case NumberStyle::Scientific: return decimal_digits(f.decimals) + "E+00";
    case NumberStyle::Date: return date_format(f.date);
    case NumberStyle::Time: return f.time == TimeLayout::HoursMinutes ? "hh:mm" : "hh:mm:ss";
    }
    return {};
}

std::optional<std::string> xlsx_general_format(double value) {
    const std::optional<NumberFormat> f = general_file_format(value);
    if (!f) return std::nullopt;
    return xlsx_number_format(*f);
}

std::optional<double> xlsx_date_serial(double value, NumberStyle style, const DateBase& base) {
    if (!moment_of(value, style == NumberStyle::Time, base)) return std::nullopt;
    // The value moved by a whole number of days, added in one step (none when the numberings agree),
    // so the time of day keeps every bit the value holds.
    const double day = std::floor(value);
    const std::optional<double> serial_day = serial_1900(day, base);
    if (!serial_day) return std::nullopt;
    const double shift = *serial_day - day;
    return shift == 0 ? value : value + shift;
}

}  // namespace sc5view
