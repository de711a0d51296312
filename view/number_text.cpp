// number_text.cpp - renders numbers: fixed, currency, percent and scientific forms with snprintf's
// correctly rounded conversions, the general form from std::to_chars, dates and times from calendar.h.
#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace sc5view {

namespace {

// Without a width, general shows numbers up to this long without an exponent.
constexpr size_t kLongestPlainGeneral = 20;

const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string printf_text(const char* form, int precision, double value) {
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, form, precision, value);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), form, precision, value);
    big.resize(static_cast<size_t>(n));
    return big;
}

bool all_zero_digits(const std::string& s) {
    for (char c : s)
        if (c >= '1' && c <= '9') return false;
    return true;
}

void insert_thousands(std::string& digits) {
    size_t end = digits.find('.');
    if (end == std::string::npos) end = digits.size();
    for (size_t i = end; i > 3; i -= 3) digits.insert(i - 3, 1, ',');
}

void strip_trailing_zeros(std::string& s) {
    const size_t point = s.find('.');
    if (point == std::string::npos) return;
    size_t end = s.size();
    while (end > point + 1 && s[end - 1] == '0') --end;
    if (end == point + 1) --end;
    s.erase(end);
}

// Decimals that are enough for the exact expansion of `value`: a double is an integer times a power
// of two, and 2^-k takes k decimals.
int exact_decimals(double value) {
    int exponent = 0;
    std::frexp(value, &exponent);
    return std::clamp(53 - exponent, 0, 1100);
}

// `value` with `decimals` decimals, an exact half rounded away from zero as spreadsheets do (printf
// rounds it to even: 0.125 would become 0.12).
std::string fixed_text(double value, int decimals) {
    if (std::isfinite(value)) {
        const std::string one_more = printf_text("%.*f", decimals + 1, value);
        if (!one_more.empty() && one_more.back() == '5') {
            std::string exact = printf_text("%.*f", exact_decimals(value), value);
            strip_trailing_zeros(exact);
            const size_t point = exact.find('.');
            if (point != std::string::npos && exact.size() - point - 1 == static_cast<size_t>(decimals) + 1)
                value = std::nextafter(value, std::signbit(value) ? -HUGE_VAL : HUGE_VAL);
        }
    }
    return printf_text("%.*f", decimals, value);
}

// Removes zeros at the end of a scientific mantissa: 1.500E+03 becomes 1.5E+03.
std::string trim_mantissa(std::string s) {
    const size_t e = s.find('E');
    if (e == std::string::npos) return s;
    std::string mantissa = s.substr(0, e);
    strip_trailing_zeros(mantissa);
    return mantissa + s.substr(e);
}

std::string fill(unsigned width) { return std::string(width, '#'); }

std::string fit(std::string s, unsigned width) {
    return width == 0 || s.size() <= width ? s : fill(width);
}

// Fixed, currency and percent: the digits of |value| with their decimals, then sign and decoration.
std::string decimal_text(double value, const NumberFormat& f) {
    const double scaled = f.style == NumberStyle::Percent ? value * 100.0 : value;
    std::string body = fixed_text(std::fabs(scaled), static_cast<int>(f.decimals));
    const bool negative = std::signbit(scaled) && !all_zero_digits(body);
    if (f.thousands) insert_thousands(body);
    if (f.style == NumberStyle::Currency) body.insert(0, 1, '$');
    if (f.style == NumberStyle::Percent) body += '%';
    if (!negative) return body;
    return f.parentheses ? "(" + body + ")" : "-" + body;
}

std::string scientific_text(double value, unsigned decimals) {
    return printf_text("%.*E", static_cast<int>(decimals), value);
}

std::string to_chars_text(double value, std::chars_format form) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, form);
    if (ec != std::errc()) return printf_text("%.*g", 17, value);
    return std::string(buf, end);
}

// General: the value's shortest exact form when it fits; otherwise fewer decimals, as long as some
// digit other than 0 remains; otherwise a scientific form with as many mantissa digits as fit.
std::string general_text(double value, unsigned width) {
    if (value == 0) return "0";
    const std::string exact = to_chars_text(value, std::chars_format::fixed);
    if (width == 0) {
        if (exact.size() <= kLongestPlainGeneral) return exact;
        std::string s = to_chars_text(value, std::chars_format::scientific);
        for (char& c : s)
            if (c == 'e') c = 'E';
        return s;
    }
    if (exact.size() <= width) return exact;

    const size_t point = exact.find('.');
    const size_t int_len = point == std::string::npos ? exact.size() : point;
    if (int_len + 2 <= width) {
        std::string shorter = fixed_text(value, static_cast<int>(width - int_len - 1));
        strip_trailing_zeros(shorter);
        if (shorter.size() <= width && !all_zero_digits(shorter)) return shorter;
    }
    if (int_len <= width) {
        const std::string whole = fixed_text(value, 0);
        if (whole.size() <= width && !all_zero_digits(whole)) return whole;
    }
    for (int digits = static_cast<int>(width); digits >= 0; --digits) {
        const std::string sci = trim_mantissa(printf_text("%.*E", digits, value));
        if (sci.size() <= width) return sci;
    }
    return fill(width);
}

std::string two_digits(unsigned n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", n % 100);
    return buf;
}

std::string iso_date(const CivilDate& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, d.month, d.day);
    return buf;
}

std::string date_text(const CivilDate& d, DateLayout layout) {
    const std::string month_name = kMonthNames[(d.month - 1) % 12];
    const std::string yy = two_digits(static_cast<unsigned>(d.year));
    switch (layout) {
    case DateLayout::DayMonthYear: return two_digits(d.day) + "-" + month_name + "-" + yy;
    case DateLayout::DayMonth: return two_digits(d.day) + "-" + month_name;
    case DateLayout::MonthYear: return month_name + "-" + yy;
    case DateLayout::NumericMonthDayYear: return two_digits(d.month) + "/" + two_digits(d.day) + "/" + yy;
    case DateLayout::NumericMonthDay: return two_digits(d.month) + "/" + two_digits(d.day);
    case DateLayout::Iso: return iso_date(d);
    }
    return iso_date(d);
}

std::string time_text(double value, TimeLayout layout) {
    const unsigned s = seconds_of_day(value);
    std::string out = two_digits(s / 3600) + ":" + two_digits(s / 60 % 60);
    if (layout == TimeLayout::HoursMinutesSeconds) out += ":" + two_digits(s % 60);
    return out;
}

}  // namespace

std::string shortest_text(double value) { return to_chars_text(value, std::chars_format::general); }

std::string number_text(double value, const NumberFormat& f, const DateBase& base, unsigned width) {
    switch (f.style) {
    case NumberStyle::General: return general_text(value, width);
    case NumberStyle::Currency:
    case NumberStyle::Percent:
    case NumberStyle::Fixed: return fit(decimal_text(value, f), width);
    case NumberStyle::Scientific: return fit(scientific_text(value, f.decimals), width);
    case NumberStyle::Date: {
        const std::optional<CivilDate> d = date_of(value, base);
        if (!d) return width ? fill(width) : general_text(value, 0);
        return fit(date_text(*d, f.date), width);
    }
    case NumberStyle::Time: return fit(time_text(value, f.time), width);
    }
    return general_text(value, width);
}

std::string csv_number(double value, const NumberFormat& f, const DateBase& base) {
    if (f.style == NumberStyle::Date) {
        if (const std::optional<CivilDate> d = date_of(value, base)) return iso_date(*d);
    }
    if (f.style == NumberStyle::Time) return time_text(value, TimeLayout::HoursMinutesSeconds);
    return shortest_text(value);
}

}  // namespace sc5view
