// decimal_digits.h - a double as decimal digits: the shortest digits that read back as the same double
// (for values that must survive a round trip), and the 15 significant digits a spreadsheet rounds from
// (for what a cell shows), with rounding half away from zero on those digits.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace sc5view {

// |value| = 0.D1 D2 ... Dn x 10^point, D1 not 0 and Dn not 0; no digits at all for zero.
struct DecimalDigits {
    std::string digits;
    int point = 0;
    bool negative = false;  // the sign of the double, also of -0

    bool is_zero() const { return digits.empty(); }
};

// The fewest digits that read back as `value` (the closest of them when several do). Finite values only.
DecimalDigits shortest_digits(double value);
// The fewest digits of a value that has at most six decimals and at most 15 digits, found from one
// integer: with 15 digits or fewer the decimals that read back as `value` lie further apart than its
// neighbours, so the integer closest to value x 10^d, once it divides back to `value` exactly, gives
// the only candidate with d decimals, and the first d that has one gives the fewest digits. False
// for other values (and zero), which take the general way. shortest_digits tries it first.
bool short_decimal_digits(double value, DecimalDigits& out);
// |value| as `whole` x 10^-6 exactly, when |value| x 10^6 lies below 10^15 and the nearest integer to
// it (not 0) reads back as |value|. That decimal has at most 15 digits, so it is the only one that
// reads back: its digits without their trailing zeros are both the shortest digits and the 15
// significant digits of `value`. False otherwise.
// Every number a grid or a CSV file shows passes here, so it is made where it is called.
inline constexpr int kSixDecimals = 6;
inline constexpr double kSixDecimalLimit = 1e15;
inline bool six_decimal_whole(double value, uint64_t& whole) {
    constexpr double kSixDecimalScale = 1e6;
    const double magnitude = std::fabs(value);
    const double scaled = magnitude * kSixDecimalScale;
    if (!(scaled < kSixDecimalLimit)) return false;
    const double nearest = static_cast<double>(static_cast<int64_t>(scaled + 0.5));
    // The division is correctly rounded, so dividing back is reading back.
    if (nearest == 0 || nearest / kSixDecimalScale != magnitude) return false;
    whole = static_cast<uint64_t>(nearest);
    return true;
}
// The same as shortest_digits, found with snprintf and strtod alone: the C++ libraries without
// floating-point std::to_chars (emscripten's) use it, and tests hold it against std::to_chars where
// that exists.
DecimalDigits shortest_digits_by_printf(double value);

// `value` correctly rounded to 15 significant digits. Spreadsheets show numbers from these digits, so
// that 2.675 (stored as 2.67499999999999982236431605997495353221893310546875) rounds as 2.675 does.
// Finite values only.
DecimalDigits spreadsheet_digits(double value);
// The same, with snprintf alone (the path of libraries without floating-point std::to_chars); tests
// hold the two against each other.
DecimalDigits spreadsheet_digits_by_printf(double value);

// Keeps the first `kept` digits, rounding half away from zero on the digit after them; `kept` 0 or
// below keeps none (the result is zero or a carry into a new first digit).
DecimalDigits round_half_away(DecimalDigits d, int kept);

}  // namespace sc5view
