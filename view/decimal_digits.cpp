// decimal_digits.cpp - digits from printf's correctly rounded %e form (or std::to_chars where the library
// has it for doubles), rounding on the decimal digits themselves.
#include "decimal_digits.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <version>

namespace sc5view {

namespace {

constexpr int kSpreadsheetDigits = 15;
constexpr int kMaxRoundTripDigits = 17;  // 17 significant digits always read back exactly
// short_decimal_digits tries this many decimals at most, on values below 10^15 once scaled: most
// numbers in worksheets have a few decimals, and for those the digits of one integer are the answer.
constexpr int kMostShortDecimals = kSixDecimals;
constexpr double kShortDecimalLimit = kSixDecimalLimit;
// Generous beside the 2^-52 that two roundings can move a product.
constexpr double kNearWhole = 0x1p-48;

void drop_trailing_zeros(DecimalDigits& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.point = 0;
}

// Reads the digits of a %e or to_chars scientific form: "D.DDDe+XX", "De-XX", without a sign; zero
// ("0e+00", "0.000e+00") has only zeros, which all go as trailing ones. Every cell's number passes
// here, so the digits are taken in one pass and the exponent without strtol.
DecimalDigits parse_scientific(const char* text, bool negative) {
    DecimalDigits d;
    d.negative = negative;
    char digits[40];
    size_t n = 0;
    const char* p = text;
    for (; *p && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '0' && *p <= '9' && n < sizeof digits) digits[n++] = *p;
    while (n > 0 && digits[n - 1] == '0') --n;
    d.digits.assign(digits, n);
    int exponent = 0;
    if (*p) {
        ++p;
        const bool below = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        for (; *p >= '0' && *p <= '9'; ++p) exponent = exponent * 10 + (*p - '0');
        if (below) exponent = -exponent;
    }
    d.point = d.digits.empty() ? 0 : exponent + 1;
    return d;
}

// |value| with `significant` digits, correctly rounded.
DecimalDigits printf_digits(double value, int significant) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(value));
    return parse_scientific(buf, std::signbit(value));
}

std::string scientific_form(const DecimalDigits& d) {
    if (d.is_zero()) return "0e+00";
    std::string s(1, d.digits[0]);
    if (d.digits.size() > 1) s += "." + d.digits.substr(1);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "e%+03d", d.point - 1);
    return s + exponent;
}

bool reads_back(const DecimalDigits& d, double magnitude) { return std::strtod(scientific_form(d).c_str(), nullptr) == magnitude; }

// One unit of the last of d's digits added, the carry running to the left: 0999 up to 1000 keeps its
// digit count and moves the point one place up.
void add_one_in_last_place(DecimalDigits& d) {
    int i = static_cast<int>(d.digits.size()) - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
    if (i < 0) {
        d.digits.insert(0, 1, '1');
        ++d.point;
    } else {
        ++d.digits[static_cast<size_t>(i)];
    }
}

// The p-digit decimal next to `d` (which has at most p digits) one unit of its last place up or down.
DecimalDigits step(DecimalDigits d, int p, int direction) {
    if (d.is_zero()) return d;
    d.digits.resize(static_cast<size_t>(p), '0');
    if (direction > 0) {
        add_one_in_last_place(d);
    } else {
        int i = p - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '0') d.digits[static_cast<size_t>(i--)] = '9';
        if (i >= 0) --d.digits[static_cast<size_t>(i)];
        if (d.digits[0] == '0') {  // 1000 down to 0999: one digit fewer, one place lower
            d.digits.erase(0, 1);
            d.digits += '9';
            --d.point;
        }
    }
    drop_trailing_zeros(d);
    return d;
}

// A p-digit decimal that reads back as `magnitude`, if there is one: the correctly rounded one is the
// closest, but where the gap below a power of two is half the gap above it, the one above may read back
// when the closest (below) does not.
bool shortest_at(double magnitude, int p, DecimalDigits& found) {
    const DecimalDigits nearest = printf_digits(magnitude, p);
    if (reads_back(nearest, magnitude)) {
        found = nearest;
        return true;
    }
    for (int direction : {1, -1}) {
        const DecimalDigits other = step(nearest, p, direction);
        if (static_cast<int>(other.digits.size()) <= p && reads_back(other, magnitude)) {
            found = other;
            return true;
        }
    }
    return false;
}

// The digits of `whole` x 10^-decimals (`whole` not 0), without its trailing zeros; those go before
// the conversion, which then has fewer digits to write.
void take_whole_digits(uint64_t whole, int decimals, bool negative, DecimalDigits& out) {
    while (whole % 1000 == 0) whole /= 1000, decimals -= 3;
    while (whole % 10 == 0) whole /= 10, --decimals;
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, whole);
    const size_t n = static_cast<size_t>(end - buf);
    out.digits.assign(buf, n);
    out.point = static_cast<int>(n) - decimals;
    out.negative = negative;
}

// Whether |value| is exactly d (16 digits at most, so its digits are one integer N and |value| is
// N x 10^k). With |value| = M x 2^E (M odd) and N = N' x 2^a (N' odd) that is N' x 5^k = M and
// a + k = E, or for k below 0 N' = M x 5^-k; every product checked against overflow.
bool is_exactly(const DecimalDigits& d, double value) {
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e);
    auto big_m = static_cast<uint64_t>(std::ldexp(m, 53));
    int big_e = e - 53;
    if (big_m == 0) return false;
    for (; big_m % 2 == 0; big_m /= 2) ++big_e;
    uint64_t n = 0;
    for (char c : d.digits) n = n * 10 + static_cast<uint64_t>(c - '0');
    const int k = d.point - static_cast<int>(d.digits.size());
    int a = 0;
    for (; n % 2 == 0; n /= 2) ++a;
    if (a + k != big_e) return false;
    const int fives = k >= 0 ? k : -k;
    constexpr int kMostFives = 27;  // 5^27 lies above 2^62, beyond every N and M
    if (fives > kMostFives) return false;
    uint64_t power = 1;
    for (int i = 0; i < fives; ++i) power *= 5;
    if (k >= 0) return n <= big_m / power && n * power == big_m;
    return big_m <= n / power && big_m * power == n;
}

// The 15 significant digits of `value` when it lies exactly halfway between two of them (the 16
// digits its double holds end in 5, as 100000000000000.5 or 10000000000000.25 do): rounded half
// away from zero, as spreadsheets round, where a correctly rounded conversion goes to the even one.
// `sixteen` is value's correctly rounded 16 digits.
bool exact_tie(const DecimalDigits& sixteen, double value, DecimalDigits& out) {
    if (sixteen.digits.size() != static_cast<size_t>(kSpreadsheetDigits + 1) || sixteen.digits.back() != '5' ||
        !is_exactly(sixteen, value))
        return false;
    out = round_half_away(sixteen, kSpreadsheetDigits);
    return true;
}

}  // namespace

DecimalDigits shortest_digits_by_printf(double value) {
    const double magnitude = std::fabs(value);
    DecimalDigits best = printf_digits(magnitude, kMaxRoundTripDigits);
    if (magnitude == 0) {
        best.negative = std::signbit(value);
        return best;
    }
    // Whether p digits are enough only grows with p, so the fewest is found by bisection; `best` ends as
    // the candidate of the smallest p that succeeded (17 digits always do).
    int low = 1, high = kMaxRoundTripDigits;
    while (low < high) {
        const int mid = (low + high) / 2;
        DecimalDigits candidate;
        if (shortest_at(magnitude, mid, candidate)) {
            best = candidate;
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    best.negative = std::signbit(value);
    return best;
}

bool short_decimal_digits(double value, DecimalDigits& out) {
    // One try at the most decimals first, which most values below 10^9 pass: a decimal of 15 digits or
    // fewer that reads back is the only one, so any fewer decimals that read back are these digits
    // without their trailing zeros.
    uint64_t six_decimals = 0;
    if (six_decimal_whole(value, six_decimals)) {
        take_whole_digits(six_decimals, kMostShortDecimals, std::signbit(value), out);
        return true;
    }
    const double magnitude = std::fabs(value);
    double scale = 1;
    for (int decimals = 0; decimals <= kMostShortDecimals; ++decimals, scale *= 10) {
        const double scaled = magnitude * scale;
        if (!(scaled < kShortDecimalLimit)) return false;
        // Any integer will do that divides back exactly (it is checked), so the nearest one is taken
        // the cheap way; a half, whichever way it goes, never divides back.
        const double whole = static_cast<double>(static_cast<int64_t>(scaled + 0.5));
        // An integer that divides back lies within a few units of the last place of `scaled` (both the
        // value and the product are rounded once); the cheap test passes over the others before the
        // division that decides.
        if (whole == 0 || std::fabs(scaled - whole) > scaled * kNearWhole || whole / scale != magnitude) continue;
        take_whole_digits(static_cast<uint64_t>(whole), decimals, std::signbit(value), out);
        return true;
    }
    return false;
}

DecimalDigits shortest_digits(double value) {
    DecimalDigits short_form;
    if (short_decimal_digits(value, short_form)) return short_form;
#if defined(__cpp_lib_to_chars)
    char buf[40];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific);
    if (ec == std::errc()) {
        *end = '\0';
        return parse_scientific(buf, std::signbit(value));
    }
#endif
    return shortest_digits_by_printf(value);
}

DecimalDigits spreadsheet_digits_by_printf(double value) {
    DecimalDigits tie;
    if (exact_tie(printf_digits(value, kSpreadsheetDigits + 1), value, tie)) return tie;
    return printf_digits(value, kSpreadsheetDigits);
}

DecimalDigits spreadsheet_digits(double value) {
#if defined(__cpp_lib_to_chars)
    // Every decimal of at most 15 significant digits reads as a normal double that rounds back to it at
    // 15 digits, so shortest digits that few are the 15-digit rounding, and the shortest digits are the
    // cheaper to find. Subnormals hold fewer digits than that and take the general way.
    if (std::isnormal(value)) {
        DecimalDigits shortest = shortest_digits(value);
        if (shortest.digits.size() <= static_cast<size_t>(kSpreadsheetDigits)) return shortest;
        // A value halfway between two 15-digit decimals has those 16 digits as its shortest ones.
        DecimalDigits tie;
        if (exact_tie(shortest, value, tie)) return tie;
    }
    char buf[40];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific,
                                         kSpreadsheetDigits - 1);
    if (ec == std::errc()) {
        *end = '\0';
        return parse_scientific(buf, std::signbit(value));
    }
#endif
    return spreadsheet_digits_by_printf(value);
}

DecimalDigits round_half_away(DecimalDigits d, int kept) {
    if (kept >= static_cast<int>(d.digits.size())) return d;
    const bool up = kept >= 0 && d.digits[static_cast<size_t>(kept)] >= '5';
    d.digits.resize(static_cast<size_t>(kept < 0 ? 0 : kept));
    if (up) {
        add_one_in_last_place(d);
    }
    drop_trailing_zeros(d);
    return d;
}

}  // namespace sc5view
