// number_text.cpp - renders numbers from their decimal digits (decimal_digits.h): what a cell shows from
// the 15 significant digits spreadsheets round from, values that must read back from the shortest
// digits; dates and times from calendar.h. snprintf and strtod suffice, so every C++ library
// (emscripten's included) gives the same text; std::to_chars only speeds up the CSV numbers where the
// library has it for doubles.
#include "number_text.h"

#include "decimal_digits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <version>

namespace sc5view {

namespace {

// Without a width, general shows numbers up to this long without an exponent.
constexpr size_t kLongestPlainGeneral = 20;
// General shows at most this many digits before the point; more would show digits that the 15
// significant digits do not hold.
constexpr int kMostGeneralIntegerDigits = 15;
// 2^53: below it every whole number is a double.
constexpr double kLargestExactWhole = 9007199254740992.0;
// From here whole parts have more digits than the 15 significant ones.
constexpr double kFirstSixteenDigitWhole = 1e15;
// Whole numbers of up to this many digits are doubles whose shortest digits are all of their digits.
constexpr int kExactWholeDigits = 15;
// JavaScript writes numbers without an exponent from 1e-6 (point -5) to below 1e21 (point 21).
constexpr int kPlainPointLow = -5;
constexpr int kPlainPointHigh = 21;

const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string non_finite_text(double value) {
    if (std::isnan(value)) return "nan";
    return value < 0 ? "-inf" : "inf";
}

// The digit at place `i` of `d` (0 is the first digit), 0 outside the digits.
char digit_at(const DecimalDigits& d, int i) {
    return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
}

// Appends the digits at places `from` to `to` (not included) of `d`, as digit_at() gives them; in runs,
// since every shown number passes here.
void append_places(std::string& s, const DecimalDigits& d, int from, int to) {
    const int n = static_cast<int>(d.digits.size());
    if (from < 0 && from < to) {
        const int end = to < 0 ? to : 0;
        s.append(static_cast<size_t>(end - from), '0');
        from = end;
    }
    if (from < to && from < n) {
        const int end = to < n ? to : n;
        s.append(d.digits, static_cast<size_t>(from), static_cast<size_t>(end - from));
        from = end;
    }
    if (from < to) s.append(static_cast<size_t>(to - from), '0');
}

// |d| without exponent and with exactly `decimals` decimals.
std::string plain_digits(const DecimalDigits& d, int decimals) {
    std::string s;
    if (d.point <= 0 || d.is_zero())
        s = "0";
    else
        append_places(s, d, 0, d.point);
    if (decimals > 0) {
        s += '.';
        append_places(s, d, d.point, d.point + decimals);
    }
    return s;
}

// Decimals needed to write every digit of `d`.
int decimals_of(const DecimalDigits& d) {
    const int n = static_cast<int>(d.digits.size()) - d.point;
    return n > 0 ? n : 0;
}

std::string exponent_text(int exponent, bool padded) {
    char buf[16];
    std::snprintf(buf, sizeof buf, padded ? "%+03d" : "%+d", exponent);
    return buf;
}

// |d| as a mantissa with `decimals` decimals (all of its digits when negative) and an exponent.
std::string scientific_digits(const DecimalDigits& d, int decimals, char e, bool padded_exponent) {
    const int shown = decimals < 0 ? static_cast<int>(d.digits.size()) - 1 : decimals;
    std::string s(1, digit_at(d, 0));
    if (shown > 0) {
        s += '.';
        append_places(s, d, 1, shown + 1);
    }
    return s + e + exponent_text(d.is_zero() ? 0 : d.point - 1, padded_exponent);
}

std::string signed_text(const DecimalDigits& d, std::string magnitude) {
    if (d.negative && !d.is_zero()) magnitude.insert(0, 1, '-');
    return magnitude;
}

void insert_thousands(std::string& digits) {
    size_t end = digits.find('.');
    if (end == std::string::npos) end = digits.size();
    for (size_t i = end; i > 3; i -= 3) digits.insert(i - 3, 1, ',');
}

std::string fill(unsigned width) { return std::string(width, '#'); }

std::string fit(std::string s, unsigned width) {
    if (width == 0 || s.size() <= width) return s;
    return fill(width);
}

// The digits a cell shows with `decimals` decimals: rounded half away from zero on the 15 significant
// digits, scaled by 10^shift first (exactly, on the digits) for percent. A number from 10^15 up to
// 2^53, whose whole part the double holds exactly, shows every digit of that whole part, rounded half
// away from zero to it, as spreadsheets show it (9007199254740991.00, not 9007199254740990.00).
DecimalDigits shown_digits(double value, int decimals, int shift = 0) {
    const double magnitude = std::fabs(value);
    if (shift == 0 && magnitude >= kFirstSixteenDigitWhole && magnitude < kLargestExactWhole)
        return shortest_digits(std::round(value));
    DecimalDigits d = spreadsheet_digits(value);
    if (!d.is_zero()) d.point += shift;
    return round_half_away(d, d.point + decimals);
}

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
// The integer way writes at most this many decimals.
constexpr int kMostIntegerWayDecimals = 32;
static_assert(ShownNumber::kRoom >= 1 + 1 + 15 + 4 + 1 + kMostIntegerWayDecimals + 1 + 1,
              "sign, '$', 15 whole digits and their separators, the point, the decimals, '%', ')'");

template <uint64_t kDivisor>
uint64_t divided(uint64_t n, uint64_t& rest) {
    rest = n % kDivisor;
    return n / kDivisor;
}

// n / 10^power and its remainder, for a power from 0 to 6: by constant divisors, which the compiler
// makes multiplications, since a division by a variable takes as long as the rest of a number's text.
uint64_t divided_by_power_of_ten(uint64_t n, int power, uint64_t& rest) {
    // No decimals and all six, which most numbers show, are tested before the others.
    if (power == 0) {
        rest = 0;
        return n;
    }
    if (power == 6) return divided<1000000>(n, rest);
    switch (power) {
    case 1: return divided<10>(n, rest);
    case 2: return divided<100>(n, rest);
    case 3: return divided<1000>(n, rest);
    case 4: return divided<10000>(n, rest);
    case 5: return divided<100000>(n, rest);
    default: rest = 0; return n;
    }
}

// What decimal_text gives, for a value that six_decimal_whole finds (most numbers in worksheets), by
// integer arithmetic, written to `out` (ShownNumber::kRoom bytes); the end of the text, or null for
// other values. Its 15 significant digits are those of whole x 10^-6, so |value| x 10^shift is
// whole x 10^-(6 - shift) exactly, and rounding it half away from zero to `decimals` decimals is a
// division with the remainder compared to half the divisor. A number that rounds to 0 has no sign.
char* short_decimal_text(double value, const NumberFormat& f, char* out) {
    const int decimals = static_cast<int>(f.decimals);
    const int shift = f.style == NumberStyle::Percent ? 2 : 0;
    uint64_t whole = 0;
    if (decimals > kMostIntegerWayDecimals || !six_decimal_whole(value, whole)) return nullptr;
    const int places = 6 - shift;  // decimals of whole x 10^-places
    int kept = places;
    if (decimals < places) {
        uint64_t rest = 0;
        whole = divided_by_power_of_ten(whole, places - decimals, rest);
        const uint64_t divisor = kPowersOfTen[places - decimals];
        whole += rest >= divisor - rest ? 1 : 0;
        kept = decimals;
    }
    const bool negative = std::signbit(value) && whole != 0;
    char* p = out;
    if (negative) *p++ = f.parentheses ? '(' : '-';
    if (f.style == NumberStyle::Currency) *p++ = '$';
    uint64_t fraction = 0;
    const uint64_t integer = divided_by_power_of_ten(whole, kept, fraction);
    if (f.thousands) {
        // A separator before every group of three counted from the point.
        char digits[24];
        const size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, integer).ptr - digits);
        for (size_t i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0) *p++ = ',';
            *p++ = digits[i];
        }
    } else {
        p = std::to_chars(p, out + ShownNumber::kRoom, integer).ptr;
    }
    if (decimals > 0) {
        *p++ = '.';
        // The kept decimals, with their leading zeros, then zeros up to `decimals`.
        for (int i = kept - 1; i >= 0; --i, fraction /= 10) p[i] = static_cast<char>('0' + fraction % 10);
        for (int i = kept; i < decimals; ++i) p[i] = '0';
        p += decimals;
    }
    if (f.style == NumberStyle::Percent) *p++ = '%';
    if (negative && f.parentheses) *p++ = ')';
    return p;
}

// Fixed, currency and percent: the digits of |value| with their decimals, then sign and decoration.
std::string decimal_text(double value, const NumberFormat& f) {
    char buf[ShownNumber::kRoom];
    if (const char* end = short_decimal_text(value, f, buf)) return std::string(static_cast<const char*>(buf), end);
    const int decimals = static_cast<int>(f.decimals);
    const DecimalDigits d = shown_digits(value, decimals, f.style == NumberStyle::Percent ? 2 : 0);
    std::string body = plain_digits(d, decimals);
    if (f.thousands) insert_thousands(body);
    if (f.style == NumberStyle::Currency) body.insert(0, 1, '$');
    if (f.style == NumberStyle::Percent) body += '%';
    if (!std::signbit(value) || d.is_zero()) return body;
    body.insert(0, 1, f.parentheses ? '(' : '-');
    if (f.parentheses) body += ')';
    return body;
}

std::string scientific_text(double value, unsigned decimals) {
    const DecimalDigits d = round_half_away(spreadsheet_digits(value), static_cast<int>(decimals) + 1);
    return signed_text(d, scientific_digits(d, static_cast<int>(decimals), 'E', true));
}

// The digits general shows: the 15 significant digits, but every digit of a whole number below 2^53,
// which the double holds exactly (1234567890123456 stays as it is; 2^53 and beyond are rounded).
bool exact_whole(double value) { return std::fabs(value) < kLargestExactWhole && value == std::trunc(value); }

DecimalDigits general_digits(double value) {
    return exact_whole(value) ? shortest_digits(value) : spreadsheet_digits(value);
}

// General without a width: all of its digits, without an exponent when that is short and invents no
// digit.
std::string general_full(const DecimalDigits& d, bool exact) {
    const std::string plain = plain_digits(d, decimals_of(d));
    const bool invents_none = exact || d.point <= kMostGeneralIntegerDigits;
    if (invents_none && plain.size() + (d.negative ? 1 : 0) <= kLongestPlainGeneral) return signed_text(d, plain);
    return signed_text(d, scientific_digits(d, -1, 'E', true));
}

// General: its digits when they fit; otherwise fewer decimals, as long as some digit other than 0
// remains; otherwise a scientific form with as many mantissa digits as fit.
std::string general_text(double value, unsigned width) {
    const DecimalDigits d = general_digits(value);
    if (d.is_zero()) return "0";
    const std::string full = general_full(d, exact_whole(value));
    if (width == 0 || full.size() <= width) return full;

    const int w = static_cast<int>(width);
    const int sign = d.negative ? 1 : 0;
    const int int_len = d.point > 0 ? d.point : 1;
    if (d.point <= kMostGeneralIntegerDigits) {
        const int most_decimals = w - sign - int_len - 1;
        for (int decimals : {most_decimals, 0}) {
            if (decimals < 0 || sign + int_len > w) continue;
            const DecimalDigits r = round_half_away(d, d.point + decimals);
            const std::string s = signed_text(r, plain_digits(r, decimals_of(r)));
            if (!r.is_zero() && s.size() <= width) return s;
        }
    }
    for (int decimals = w; decimals >= 0; --decimals) {
        const DecimalDigits r = round_half_away(d, decimals + 1);
        const std::string s = signed_text(r, scientific_digits(r, -1, 'E', true));
        if (s.size() <= width) return s;
    }
    return fill(width);
}

// Dates and times are written into buffers of this many bytes: the longest text is ISO's, which
// snprintf cuts to its 15 bytes.
constexpr size_t kMomentRoom = 16;

char* put_two_digits(char* p, unsigned n) {
    p[0] = static_cast<char>('0' + n / 10 % 10);
    p[1] = static_cast<char>('0' + n % 10);
    return p + 2;
}

char* put_iso_date(char* p, const CivilDate& d) {
    char buf[kMomentRoom];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, d.month, d.day);
    const size_t kept = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof buf - 1);
    std::memcpy(p, buf, kept);
    return p + kept;
}

char* put_clock(char* p, unsigned s, TimeLayout layout) {
    p = put_two_digits(p, s / 3600);
    *p++ = ':';
    p = put_two_digits(p, s / 60 % 60);
    if (layout != TimeLayout::HoursMinutesSeconds) return p;
    *p++ = ':';
    return put_two_digits(p, s % 60);
}

char* put_month_name(char* p, unsigned month) {
    std::memcpy(p, kMonthNames[(month - 1) % 12], 3);
    return p + 3;
}

char* put_date(char* p, const CivilDate& d, DateLayout layout) {
    const auto yy = static_cast<unsigned>(d.year);
    switch (layout) {
    case DateLayout::DayMonthYear:
    case DateLayout::DayMonth:
        p = put_two_digits(p, d.day);
        *p++ = '-';
        p = put_month_name(p, d.month);
        if (layout == DateLayout::DayMonth) return p;
        *p++ = '-';
        return put_two_digits(p, yy);
    case DateLayout::MonthYear:
        p = put_month_name(p, d.month);
        *p++ = '-';
        return put_two_digits(p, yy);
    case DateLayout::NumericMonthDayYear:
    case DateLayout::NumericMonthDay:
        p = put_two_digits(p, d.month);
        *p++ = '/';
        p = put_two_digits(p, d.day);
        if (layout == DateLayout::NumericMonthDay) return p;
        *p++ = '/';
        return put_two_digits(p, yy);
    case DateLayout::Iso: break;
    }
    return put_iso_date(p, d);
}

// A date- or time-shown moment as the grid shows it, before its width.
char* put_moment(char* p, const Moment& m, const NumberFormat& f) {
    return f.style == NumberStyle::Date ? put_date(p, m.date, f.date) : put_clock(p, m.seconds, f.time);
}

std::string iso_date(const CivilDate& d) {
    char buf[kMomentRoom];
    return std::string(buf, put_iso_date(buf, d));
}

std::string clock_text(unsigned s, TimeLayout layout) {
    char buf[kMomentRoom];
    return std::string(buf, put_clock(buf, s, layout));
}

// JavaScript's layout of the shortest digits: plain within its range, else one digit, the rest after
// the point and an unpadded exponent.
std::string javascript_layout(const DecimalDigits& d) {
    const int k = static_cast<int>(d.digits.size());
    const int n = d.point;
    if (n > kPlainPointHigh || n < kPlainPointLow) return signed_text(d, scientific_digits(d, -1, 'e', false));
    if (n >= k) return signed_text(d, d.digits + std::string(static_cast<size_t>(n - k), '0'));
    return signed_text(d, plain_digits(d, k - n));
}

// The shorter of the plain and the exponent layout of `value`'s shortest digits `d`, plain on a tie;
// the exponent has at least two digits. A plain whole number of more than 15 digits is written with its
// exact digits (4536913913183085264896, not ...5300000), of the same length.
std::string shorter_layout(double value, const DecimalDigits& d) {
    const int k = static_cast<int>(d.digits.size());
    std::string exponent = scientific_digits(d, -1, 'e', true);
    const size_t plain_size = static_cast<size_t>(d.point >= k ? d.point : d.point > 0 ? k + 1 : k + 2 - d.point);
    if (plain_size > exponent.size()) return signed_text(d, std::move(exponent));
    if (d.point < k) return signed_text(d, plain_digits(d, k - d.point));
    if (d.point <= kExactWholeDigits) return signed_text(d, d.digits + std::string(static_cast<size_t>(d.point - k), '0'));
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
}

// The shortest digits without an exponent of a value that six_decimal_whole finds as whole x 10^-6,
// with `whole` from `least` up to below `beyond` (most numbers in worksheets): the digits of the whole
// part, then those of the six decimals without their trailing zeros. False for other values.
bool short_decimal_plain_text(double value, uint64_t least, uint64_t beyond, std::string& out) {
    uint64_t whole = 0;
    if (!six_decimal_whole(value, whole) || whole < least || whole >= beyond) return false;
    constexpr uint64_t kSixDecimals = 1000000;
    char buf[32];
    char* end = buf;
    if (std::signbit(value)) *end++ = '-';
    end = std::to_chars(end, buf + sizeof buf, whole / kSixDecimals).ptr;
    uint64_t fraction = whole % kSixDecimals;
    if (fraction != 0) {
        int decimals = 6;
        for (; fraction % 10 == 0; fraction /= 10) --decimals;
        *end++ = '.';
        for (int i = decimals - 1; i >= 0; --i, fraction /= 10) end[i] = static_cast<char>('0' + fraction % 10);
        end += decimals;
    }
    out.assign(buf, end);
    return true;
}

}  // namespace

std::string shortest_plain_text(double value) {
    if (!std::isfinite(value)) return non_finite_text(value);
    if (value == 0) return "0";
    // Numbers of a few decimals, most in worksheets, have their shortest digits from one integer,
    // which is cheaper still; from 10^-6 (whole 1) to below 10^9 (every whole six_decimal_whole
    // finds) JavaScript's layout has no exponent.
    std::string plain;
    if (short_decimal_plain_text(value, 1, UINT64_MAX, plain)) return plain;
    DecimalDigits short_form;
    if (short_decimal_digits(value, short_form)) return javascript_layout(short_form);
#if defined(__cpp_lib_to_chars)
    // From 1e-6 up to 2^53 std::to_chars's shortest fixed form is this layout, and every CSV number
    // passes here; the digits path below gives the same text (the tests hold both to it). Above 2^53
    // to_chars writes a whole number's exact digits (123456789012345683968) where the shortest digits
    // end in zeros (123456789012345680000).
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-6 && magnitude < kLargestExactWhole) {
        char buf[64];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        if (ec == std::errc()) return std::string(buf, end);
    }
#endif
    return javascript_layout(shortest_digits(value));
}

std::string shortest_text(double value) {
    if (value == 0) return "0";
    return shorter_layout(value, shortest_digits(value));
}

std::optional<NumberFormat> general_file_format(double value) {
    // From 0.001 up to below 10^14 general's full form is never longer than its plain digits allow
    // (15 significant digits, a sign and "0.00"), so no text need be made for the common numbers.
    const double magnitude = std::fabs(value);
    if (!std::isfinite(value) || magnitude == 0 || (magnitude >= 1e-3 && magnitude < 1e14)) return std::nullopt;
    const std::string shown = general_text(value, 0);
    const size_t e = shown.find('E');
    const size_t point = shown.find('.');
    NumberFormat f;
    if (e != std::string::npos) {
        f.style = NumberStyle::Scientific;
        f.decimals = point == std::string::npos || point > e ? 0u : static_cast<unsigned>(e - point - 1);
        return f;
    }
    if (magnitude >= 1e-3 || point == std::string::npos) return std::nullopt;
    f.style = NumberStyle::Fixed;
    f.decimals = static_cast<unsigned>(shown.size() - point - 1);
    return f;
}

std::optional<std::string> negative_section_bound(const NumberFormat& f) {
    if ((f.style != NumberStyle::Fixed && f.style != NumberStyle::Currency) || !f.parentheses) return std::nullopt;
    const auto negative = [&f](double v) { return decimal_text(v, f).front() == '('; };
    // Half a unit of the last decimal, and the few doubles toward zero that 15 significant digits
    // still round to it.
    double bound = -0.5 * std::pow(10.0, -static_cast<int>(f.decimals));
    while (!negative(bound)) bound = std::nextafter(bound, -1.0);
    while (negative(std::nextafter(bound, 0.0))) bound = std::nextafter(bound, 0.0);
    const DecimalDigits d = shortest_digits(bound);
    return signed_text(d, plain_digits(d, decimals_of(d)));
}

std::string number_text(double value, const NumberFormat& f, const DateBase& base, unsigned width) {
    if (!std::isfinite(value)) return fit(non_finite_text(value), width);
    switch (f.style) {
    case NumberStyle::General: return general_text(value, width);
    case NumberStyle::Currency:
    case NumberStyle::Percent:
    case NumberStyle::Fixed: return fit(decimal_text(value, f), width);
    case NumberStyle::Scientific: return fit(scientific_text(value, f.decimals), width);
    case NumberStyle::Date:
    case NumberStyle::Time: {
        // A value that stands for no moment is the number it is, as every output writes it.
        const std::optional<Moment> m = moment_of(value, f.style == NumberStyle::Time, base);
        if (!m) return general_text(value, width);
        char buf[kMomentRoom];
        return fit(std::string(buf, put_moment(buf, *m, f)), width);
    }
    }
    return general_text(value, width);
}

std::string_view shown_number(double value, const NumberFormat& f, const DateBase& base, unsigned width,
                              ShownNumber& room) {
    if (f.style == NumberStyle::Fixed || f.style == NumberStyle::Currency || f.style == NumberStyle::Percent) {
        if (const char* end = short_decimal_text(value, f, room.digits)) {
            const size_t n = static_cast<size_t>(end - room.digits);
            if (width == 0 || n <= width) return std::string_view(room.digits, n);
            room.made.assign(width, '#');
            return room.made;
        }
    }
    if ((f.style == NumberStyle::Date || f.style == NumberStyle::Time) && std::isfinite(value)) {
        if (const std::optional<Moment> m = moment_of(value, f.style == NumberStyle::Time, base)) {
            static_assert(ShownNumber::kRoom >= kMomentRoom);
            const size_t n = static_cast<size_t>(put_moment(room.digits, *m, f) - room.digits);
            if (width == 0 || n <= width) return std::string_view(room.digits, n);
            room.made.assign(width, '#');
            return room.made;
        }
    }
    room.made = number_text(value, f, base, width);
    return room.made;
}

std::optional<std::string> iso_date_time(double value, const NumberFormat& f, const DateBase& base) {
    if (f.style != NumberStyle::Date && f.style != NumberStyle::Time) return std::nullopt;
    const std::optional<Moment> m = moment_of(value, f.style == NumberStyle::Time, base);
    if (!m || m->leap_day_1900) return std::nullopt;
    const std::string clock = clock_text(m->seconds, TimeLayout::HoursMinutesSeconds);
    if (m->time_of_day_alone) return clock;
    return m->seconds ? iso_date(m->date) + "T" + clock : iso_date(m->date);
}

std::string csv_number(double value, const NumberFormat& f, const DateBase& base) {
    if (std::optional<std::string> iso = iso_date_time(value, f, base)) return *iso;
    return shortest_plain_text(value);
}

}  // namespace sc5view
