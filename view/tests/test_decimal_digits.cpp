// test_decimal_digits.cpp - the shortest digits found with printf and strtod (the path of C++ libraries
// without floating-point std::to_chars, such as emscripten's) against std::to_chars, and rounding on
// decimal digits.
#include "decimal_digits.h"
#include "number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace sc5view {
namespace {

double from_bits(uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Doubles where shortest forms go wrong: random bit patterns (every exponent, subnormals included),
// short decimals, integers, every power of two with its neighbours (where the gap below is half the gap
// above), and the ends of the range.
std::vector<double> hard_doubles() {
    std::vector<double> out;
    std::mt19937_64 rng(20261224);
    for (int i = 0; i < 200000; ++i) {
        const double v = from_bits(rng());
        if (std::isfinite(v)) out.push_back(v);
    }
    for (int i = 0; i < 50000; ++i) {
        const auto digits = static_cast<double>(rng() % 100000000);
        out.push_back(digits / std::pow(10.0, static_cast<double>(rng() % 30)) * std::pow(10.0, static_cast<double>(rng() % 12)));
    }
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        out.insert(out.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL)});
    }
    out.insert(out.end(), {0.0, -0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 9007199254740993.0,
                           0.1, 0.2, 0.3, 1e21, 1e22, 1e23, 123456789012345678.0});
    return out;
}

std::string to_chars_text(double v, std::chars_format form) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, form);
    EXPECT_EQ(ec, std::errc());
    return std::string(buf, end);
}

std::string significant_digits(const std::string& text);

#if defined(__cpp_lib_to_chars)
TEST(ShortestDigits, PrintfPathGivesWhatToCharsGives) {
    int differences = 0;
    for (double v : hard_doubles()) {
        const DecimalDigits a = shortest_digits_by_printf(v);
        const DecimalDigits b = shortest_digits(v);
        if (a.digits != b.digits || a.point != b.point || a.negative != b.negative) {
            if (++differences <= 10)
                ADD_FAILURE() << to_chars_text(v, std::chars_format::scientific) << ": printf path gives 0." << a.digits
                              << "e" << a.point << ", to_chars 0." << b.digits << "e" << b.point;
        }
    }
    EXPECT_EQ(differences, 0);
}

// The xlsx and ods cells' numbers: shortest_text is std::to_chars's layout without a format, found from
// the digits, for every hard double (negative zero as 0).
TEST(ShortestText, GivesWhatToCharsGives) {
    for (double v : hard_doubles()) {
        char buf[64];
        const std::string expected = v == 0 ? "0" : std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
        ASSERT_EQ(shortest_text(v), expected) << expected;
    }
}

// Where the integer way finds digits, they are std::to_chars' shortest ones; every decimal of up to
// six decimals and 15 digits is found that way.
TEST(ShortestDigits, IntegerWayGivesWhatToCharsGives) {
    std::vector<double> values = hard_doubles();
    const size_t decimals_from = values.size();
    std::mt19937_64 rng(15);
    for (int i = 0; i < 100000; ++i) {
        const double whole = static_cast<double>(rng() % static_cast<uint64_t>(std::pow(10.0, 1 + rng() % 15)));
        const double v = whole / std::pow(10.0, static_cast<double>(rng() % 7));
        if (v != 0) values.push_back(i % 2 ? -v : v);
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        DecimalDigits a;
        const bool found = short_decimal_digits(v, a);
        if (i >= decimals_from) {
            ASSERT_TRUE(found) << v;
        }
        if (!found) continue;
        const std::string text = to_chars_text(std::fabs(v), std::chars_format::scientific);
        ASSERT_EQ(a.digits, significant_digits(text)) << text;
        ASSERT_EQ(a.point, std::atoi(text.c_str() + text.find('e') + 1) + 1) << text;
        ASSERT_EQ(a.negative, std::signbit(v)) << text;
    }
}

// Every double, also the 16-digit integers that lie halfway between two 15-digit ones (which a
// correctly rounded conversion takes to the even one), takes the same 15 digits from std::to_chars as
// from printf.
TEST(SpreadsheetDigits, ToCharsPathGivesWhatPrintfGives) {
    std::vector<double> values = hard_doubles();
    for (double tie = 1000000000000005.0; tie < 1000000000000200.0; tie += 10) values.insert(values.end(), {tie, -tie});
    for (double v : {0.5, 2.5, 1e15 + 5, 9999999999999995.0, 0.1 + 0.2, 1.0 / 3}) values.push_back(v);
    int differences = 0;
    for (double v : values) {
        const DecimalDigits a = spreadsheet_digits_by_printf(v);
        const DecimalDigits b = spreadsheet_digits(v);
        if (a.digits != b.digits || a.point != b.point || a.negative != b.negative) {
            if (++differences <= 10)
                ADD_FAILURE() << to_chars_text(v, std::chars_format::scientific) << ": printf path gives 0." << a.digits
                              << "e" << a.point << ", to_chars 0." << b.digits << "e" << b.point;
        }
    }
    EXPECT_EQ(differences, 0);
}
#endif

// The significant digits of a written number: no sign, point, exponent, nor zeros at either end.
std::string significant_digits(const std::string& text) {
    std::string digits;
    for (char c : text.substr(0, text.find('e')))
        if (c >= '0' && c <= '9') digits += c;
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

TEST(ShortestDigits, PlainTextReadsBackWithTheShortestDigits) {
    for (double v : hard_doubles()) {
        const std::string text = shortest_plain_text(v);
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), v == 0 ? 0.0 : v) << text;
        ASSERT_EQ(significant_digits(text), shortest_digits_by_printf(v).digits) << text;
    }
}

// The layout where plain and exponent forms change places, also where to_chars is missing.
TEST(ShortestText, TakesTheShorterLayout) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{123, "123"},         {123456, "123456"}, {1e6, "1e+06"},        {1234567, "1234567"},
                 {0.001, "0.001"},     {1e-4, "1e-04"},    {0.00012, "0.00012"},  {1.5e-7, "1.5e-07"},
                 {-2.5, "-2.5"},       {-0.0, "0"},        {1e100, "1e+100"},     {5e-324, "5e-324"},
                 {0.1 + 0.2, "0.30000000000000004"}, {100, "100"}, {1e5, "1e+05"}};
    for (const auto& c : cases) EXPECT_EQ(shortest_text(c.value), c.text) << c.text;
}

TEST(DecimalDigits, RoundHalfAwayOnTheDigits) {
    const struct {
        const char* digits;
        int point;
        int kept;
        const char* rounded;
        int rounded_point;
    } cases[] = {
        {"2675", 1, 3, "268", 1},  // 2.675 to 2.68
        {"2674", 1, 3, "267", 1},
        {"9995", 3, 3, "1", 4},    // 999.5 to 1000
        {"5", 0, 0, "1", 1},       // 0.5 to 1
        {"4", 0, 0, "", 0},        // 0.4 to 0
        {"5", -1, -1, "", 0},      // 0.05 with no decimal place at all
        {"125", 1, 9, "125", 1},   // nothing to round
        {"1005", 1, 3, "101", 1},
    };
    for (const auto& c : cases) {
        DecimalDigits d;
        d.digits = c.digits;
        d.point = c.point;
        const DecimalDigits r = round_half_away(d, c.kept);
        EXPECT_EQ(r.digits, c.rounded) << c.digits << " kept " << c.kept;
        EXPECT_EQ(r.point, c.rounded_point) << c.digits << " kept " << c.kept;
    }
}

TEST(DecimalDigits, SpreadsheetDigitsAreFifteen) {
    EXPECT_EQ(spreadsheet_digits(2.675).digits, "2675");  // the double is 2.67499999999999982...
    EXPECT_EQ(spreadsheet_digits(0.1 + 0.2).digits, "3");
    EXPECT_EQ(spreadsheet_digits(1.0 / 3).digits, "333333333333333");
    EXPECT_EQ(spreadsheet_digits(-1234.5).negative, true);
    EXPECT_EQ(spreadsheet_digits(1234.5).point, 4);
    EXPECT_TRUE(spreadsheet_digits(0.0).is_zero());
}

// A double exactly halfway between two 15-digit decimals rounds away from zero, as spreadsheets show
// it, on both paths; one just beside the half (its 16 digits end in 5 only once rounded) rounds to
// the nearer.
TEST(DecimalDigits, ExactTiesAtTheFifteenthDigitRoundAwayFromZero) {
    const struct {
        double value;
        const char* digits;
        int point;
    } cases[] = {
        {100000000000000.5, "100000000000001", 15},
        {-100000000000000.5, "100000000000001", 15},
        {100000000000002.5, "100000000000003", 15},
        {10000000000000.25, "100000000000003", 14},
        {1000000000000005.0, "100000000000001", 16},
        {9999999999999995.0, "1", 17},                       // the carry runs into a new digit
        {0.1234567890123455, "123456789012345", 0},          // its double lies below the half
        {100000000000000.52, "100000000000001", 15},         // not a tie: above the half
        {std::nextafter(100000000000000.5, 0.0), "1", 15},   // just below it
    };
    for (const auto& c : cases)
        for (const DecimalDigits& d : {spreadsheet_digits(c.value), spreadsheet_digits_by_printf(c.value)}) {
            EXPECT_EQ(d.digits, c.digits) << c.value;
            EXPECT_EQ(d.point, c.point) << c.value;
        }
}

}  // namespace
}  // namespace sc5view
