// test_display.cpp - how numbers, dates and column names read: cases whose answers were worked out by
// hand or with an independent calendar, not with this code.
#include "calendar.h"
#include "column_names.h"
#include "number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>

namespace sc5view {
namespace {

const DateBase kFilterBase{2415080, 1};  // the base every section announces

std::string ymd(double day, DateBase base = kFilterBase) {
    const std::optional<CivilDate> d = date_of(day, base);
    if (!d) return "none";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d->year, d->month, d->day);
    return buf;
}

TEST(Calendar, DayNumbersOfThe1900Numbering) {
    const struct {
        double day;
        const char* date;
    } cases[] = {
        {1, "1900-01-01"},      {59, "1900-02-28"},     {60, "1900-02-29"},  // the day the calendar lacks
        {61, "1900-03-01"},     {36526, "2000-01-01"},  {45292.75, "2024-01-01"},
        {34400.999, "1994-03-07"}, {0, "1899-12-31"},   {-1, "1899-12-30"},
        {2958465, "9999-12-31"}, {2958466, "none"},      {-700000, "none"},
        {-693594, "0001-01-01"}, {-693595, "none"},       // the first day of the year 1, and the day before
        {23243000, "none"},      {23900000, "none"},      // past the years std::chrono counts (32767, 65535)
    };
    for (const auto& c : cases) EXPECT_EQ(ymd(c.day), c.date) << "day " << c.day;
}

TEST(Calendar, WithoutFlagOneDayZeroIsTheBase) {
    EXPECT_EQ(ymd(0, DateBase{2415080, 0}), "1900-03-01");
    EXPECT_EQ(ymd(-1, DateBase{2415080, 0}), "1900-02-28");
    EXPECT_EQ(ymd(0, DateBase{2440588, 0}), "1970-01-01");
}

TEST(Calendar, SerialsOfThe1900NumberingKeepTheFilterBasesDays) {
    for (double day : {1.0, 59.0, 60.0, 61.25, 45292.75}) EXPECT_EQ(serial_1900(day, kFilterBase), day);
    EXPECT_EQ(serial_1900(0, DateBase{2415080, 0}), 61.0);
    EXPECT_EQ(serial_1900(1e7, kFilterBase), std::nullopt);
}

unsigned seconds_of_day(double value, TimeReading reading = TimeReading::Clock) {
    return day_and_time(value, reading)->seconds;
}

TEST(Calendar, TimeOfDayInWholeSecondsAsAClockShowsIt) {
    EXPECT_EQ(seconds_of_day(0.75), 64800u);
    EXPECT_EQ(seconds_of_day(45292.5), 43200u);
    EXPECT_EQ(seconds_of_day(1.0 / 86400 * 0.6), 0u);  // a clock shows 00:00:00 until the second is full
    EXPECT_EQ(seconds_of_day(0.9999999), 86399u);      // 23:59:59.99
    EXPECT_EQ(seconds_of_day(1.0 / 3), 28800u);        // 28799.999999999996 seconds: 08:00:00
    EXPECT_EQ(seconds_of_day(45292.0 + 1.0 / 3), 28800u);  // 0.5 microseconds short, at this magnitude
    EXPECT_EQ(seconds_of_day(0.99999999999999989), 0u);    // midnight within 15 digits: the next day
    EXPECT_EQ(seconds_of_day(-0.25), 64800u);  // the fraction counts forward from the day's start
    // A date reads the time rounded to the millisecond: half of one before midnight is the next day.
    EXPECT_EQ(day_and_time(45292.999999999)->day, 45292);
    EXPECT_EQ(day_and_time(45292.999999999, TimeReading::Date)->day, 45293);
    EXPECT_EQ(day_and_time(45293 - 0.0006 / 86400, TimeReading::Date)->day, 45292);
    EXPECT_EQ(seconds_of_day(45292.5 + 0.9996 / 86400, TimeReading::Date), 43201u);
    EXPECT_EQ(seconds_of_day(45292.5 + 0.9994 / 86400, TimeReading::Date), 43200u);
}

NumberFormat fixed(unsigned decimals, bool thousands = false, bool parentheses = false) {
    NumberFormat f;
    f.style = NumberStyle::Fixed;
    f.decimals = decimals;
    f.thousands = thousands;
    f.parentheses = parentheses;
    return f;
}

NumberFormat styled(NumberStyle style, unsigned decimals = 0) {
    NumberFormat f;
    f.style = style;
    f.decimals = decimals;
    return f;
}

NumberFormat dated(DateLayout layout) {
    NumberFormat f = styled(NumberStyle::Date);
    f.date = layout;
    return f;
}

NumberFormat timed(TimeLayout layout) {
    NumberFormat f = styled(NumberStyle::Time);
    f.time = layout;
    return f;
}

NumberFormat currency(unsigned decimals, bool thousands = true, bool parentheses = true) {
    NumberFormat f = fixed(decimals, thousands, parentheses);
    f.style = NumberStyle::Currency;
    return f;
}

TEST(NumberText, DecimalStylesRoundHalvesAwayFromZero) {
    const struct {
        double value;
        NumberFormat format;
        const char* text;
    } cases[] = {
        {1234.5678, fixed(2), "1234.57"},
        {0.125, fixed(2), "0.13"},          // an exact half: away from zero, not to even
        {-0.125, fixed(2), "-0.13"},
        {2.5, fixed(0), "3"},
        {-0.5, fixed(0), "-1"},
        {0.49999999999999994, fixed(0), "1"},  // 15 significant digits make it 0.5
        {-0.001, fixed(2), "0.00"},         // no sign on a number that shows as zero
        {-1234567.5, fixed(0, true, true), "(1,234,568)"},
        {999.995, fixed(2, true), "1,000.00"},
        {-987.654, currency(2), "($987.65)"},
        {0, currency(2), "$0.00"},
        {1e20, fixed(2), "100000000000000000000.00"},
        // From 10^15 up to 2^53 every digit of the whole part, rounded to it; from 2^53 on 15 digits.
        {9007199254740991, currency(2), "$9,007,199,254,740,991.00"},
        {4503599627370495.5, fixed(1), "4503599627370496.0"},
        {-1000000000000001, fixed(0), "-1000000000000001"},
        {9007199254740992, fixed(0), "9007199254740990"},
        {0.1 + 0.2, fixed(15), "0.300000000000000"},  // beyond 15 significant digits only zeros
        {0.045, styled(NumberStyle::Percent, 1), "4.5%"},
        {1, styled(NumberStyle::Percent, 0), "100%"},
        {1234.5678, styled(NumberStyle::Scientific, 2), "1.23E+03"},
        {-0.00012, styled(NumberStyle::Scientific, 1), "-1.2E-04"},
        {9.995, styled(NumberStyle::Scientific, 2), "1.00E+01"},
        {1e-300, styled(NumberStyle::Scientific, 1), "1.0E-300"},
        {-0.0, styled(NumberStyle::Scientific, 2), "0.00E+00"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value, c.format, kFilterBase), c.text) << c.value;
}

// Ties whose doubles lie just below the half (0.045 is 0.04499999999999999833...): shown as a
// spreadsheet shows them, rounded from 15 significant digits. The expected texts are what LibreOffice
// Calc 7.4 showed for the same cells of an xlsx file.
TEST(NumberText, TiesRoundAsSpreadsheetsShowThemInEveryStyle) {
    const struct {
        double value;
        NumberFormat format;
        unsigned width;
        const char* text;
    } cases[] = {
        {0.045, fixed(2), 0, "0.05"},
        {1.005, fixed(2), 0, "1.01"},
        {2.675, fixed(2), 0, "2.68"},
        {-2.675, fixed(2), 0, "-2.68"},
        {1.0005, fixed(3), 0, "1.001"},
        {1.0005, fixed(2), 0, "1.00"},
        {0.045, currency(2, false, false), 0, "$0.05"},
        {-2.675, currency(2), 0, "($2.68)"},
        {2.675, fixed(0, true, true), 0, "3"},
        {1234.565, fixed(2, true), 0, "1,234.57"},
        {1.0005, styled(NumberStyle::Percent, 1), 0, "100.1%"},
        {0.01005, styled(NumberStyle::Percent, 2), 0, "1.01%"},
        {0.045, styled(NumberStyle::Scientific, 0), 0, "5E-02"},
        {1.005, styled(NumberStyle::Scientific, 2), 0, "1.01E+00"},
        {2.675, styled(NumberStyle::Scientific, 2), 0, "2.68E+00"},
        {2.675, NumberFormat{}, 4, "2.68"},   // general, cut to its width
        {1.0005, NumberFormat{}, 5, "1.001"},
        {-0.045, NumberFormat{}, 5, "-0.05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(number_text(c.value, c.format, kFilterBase, c.width), c.text) << c.value << " in " << c.width;
}

TEST(NumberText, GeneralFitsItsWidth) {
    const struct {
        double value;
        unsigned width;
        const char* text;
    } cases[] = {
        {1234.5678, 9, "1234.5678"},
        {0.1 + 0.2, 9, "0.3"},
        {-1234567.891, 9, "-1234568"},
        {123456789012.0, 9, "1.235E+11"},
        {1e-10, 9, "1E-10"},
        {99999, 3, "###"},
        {-0.0, 9, "0"},
        {12345.6, 5, "12346"},
        {-9.96, 3, "-10"},
        {1e20, 0, "1E+20"},
        {123456789012345678.0, 0, "1.23456789012346E+17"},  // no digits beyond the 15 it holds
        {1e15, 0, "1000000000000000"},               // a whole number below 2^53: every digit
        {1234567890123456.0, 0, "1234567890123456"},
        {9007199254740992.0, 0, "9.00719925474099E+15"},  // 2^53: 15 digits
        {1234567890123456.0, 9, "1.235E+15"},
        {123456789012345.0, 0, "123456789012345"},
        {1.5e-7, 0, "0.00000015"},
        {1.23456789012345e-5, 0, "1.23456789012345E-05"},
        {0.30000000000000004, 0, "0.3"},
        {1.0 / 3, 0, "0.333333333333333"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(number_text(c.value, NumberFormat{}, kFilterBase, c.width), c.text) << c.value << " in " << c.width;
}

TEST(NumberText, GeneralFormsThatSpreadsheetFilesSpellOut) {
    const struct {
        double value;
        std::optional<NumberStyle> style;
        unsigned decimals;
    } cases[] = {
        {1e20, NumberStyle::Scientific, 0},
        {-1e20, NumberStyle::Scientific, 0},
        {123456789012345678.0, NumberStyle::Scientific, 14},
        {9007199254740992.0, NumberStyle::Scientific, 14},
        {1.23456789012345e-5, NumberStyle::Scientific, 14},
        {1e-300, NumberStyle::Scientific, 0},
        {1e15, std::nullopt, 0},
        {1234.5678, std::nullopt, 0},
        {-0.000123456789012345, NumberStyle::Scientific, 14},  // 21 characters without an exponent: too long
        {0.00000999999999999, NumberStyle::Fixed, 17},          // a program's General: 9.99999999999E-06
        {2.758932734461e-06, NumberStyle::Fixed, 18},
        {-2.758932734461e-06, NumberStyle::Scientific, 12},  // its sign makes the plain form too long
        {0.0001234, NumberStyle::Fixed, 7},
        {0.001, std::nullopt, 0},
        {0.0, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const std::optional<NumberFormat> f = general_file_format(c.value);
        ASSERT_EQ(f.has_value(), c.style.has_value()) << c.value;
        if (!f) continue;
        EXPECT_EQ(f->style, *c.style) << c.value;
        EXPECT_EQ(f->decimals, c.decimals) << c.value;
        // The format shows what general shows.
        EXPECT_EQ(number_text(c.value, *f, kFilterBase), number_text(c.value, NumberFormat{}, kFilterBase)) << c.value;
    }
}

// Where the section for negatives of a parenthesised format starts: at the greatest value shown in
// parentheses, so that the negatives rounding to zero above it show as zero does. That lies a few
// doubles toward zero from the half: 0.004999999999999996 has the 15 digits 500000000000000.
TEST(NumberText, NegativeSectionsStartWhereParenthesesDo) {
    const struct {
        NumberFormat format;
        std::optional<std::string> bound;
    } cases[] = {
        {fixed(2, false, true), "-0.004999999999999996"},
        {fixed(0, true, true), "-0.4999999999999995"},
        {currency(2), "-0.004999999999999996"},
        {currency(15), "-0.0000000000000004999999999999995"},
        {fixed(2), std::nullopt},
        {styled(NumberStyle::Percent, 1), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> bound = negative_section_bound(c.format);
        EXPECT_EQ(bound, c.bound) << c.format.decimals;
        if (!bound) continue;
        const double at = std::strtod(bound->c_str(), nullptr);
        EXPECT_EQ(number_text(at, c.format, kFilterBase).front(), '(') << *bound;
        EXPECT_NE(number_text(std::nextafter(at, 0.0), c.format, kFilterBase).front(), '(') << *bound;
    }
}

TEST(NumberText, GeneralShowsNoExponentWhereItsFormIsNotWorkedOut) {
    // general_file_format makes no text from 0.001 up to below 10^14: general must show every
    // such number, of any sign and with all 15 digits, without an exponent.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> exponent(-3.0, 14.0);
    for (int i = 0; i < 20000; ++i) {
        const double magnitude = std::min(std::pow(10.0, exponent(random)), std::nextafter(1e14, 0.0));
        for (double value : {magnitude, -magnitude, std::max(magnitude, 1e-3), -std::nextafter(1e14, 0.0)}) {
            const std::string shown = number_text(value, NumberFormat{}, kFilterBase, 0);
            ASSERT_EQ(shown.find('E'), std::string::npos) << value << " shows " << shown;
        }
    }
}

TEST(NumberText, FixedStylesThatDoNotFitFillTheirWidth) {
    NumberFormat currency = fixed(2, true);
    currency.style = NumberStyle::Currency;
    EXPECT_EQ(number_text(1234.567, currency, kFilterBase, 9), "$1,234.57");
    EXPECT_EQ(number_text(1234.567, currency, kFilterBase, 8), "########");
}

// The grid makes its numbers with shown_number, which takes the common ones its own way: it must show
// what number_text shows, in every style, at the widths where the text fits and where it does not.
TEST(NumberText, TheGridShowsWhatNumberTextShows) {
    NumberFormat percent = styled(NumberStyle::Percent, 1);
    const NumberFormat formats[] = {
        fixed(0), fixed(2), fixed(6), fixed(9, true), fixed(2, true, true), currency(0), currency(2, false, false),
        percent, styled(NumberStyle::Percent, 0), styled(NumberStyle::General), styled(NumberStyle::Scientific, 2),
        dated(DateLayout::DayMonthYear), dated(DateLayout::DayMonth), dated(DateLayout::MonthYear),
        dated(DateLayout::NumericMonthDayYear), dated(DateLayout::NumericMonthDay), dated(DateLayout::Iso),
        timed(TimeLayout::HoursMinutesSeconds), timed(TimeLayout::HoursMinutes),
    };
    const double values[] = {0,       -0.0,        0.125,          -0.125,   2.5,       -1234567.5,
                             999.995, 0.045,       34400.75,       60,       -1,        0.49999999999999994,
                             1e-7,    123456789.0, 987654321.0625, 1e15,     -4.5e14,   1e300,
                             -1e-300, 45292.9999999, std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (const NumberFormat& f : formats)
        for (double v : values)
            for (unsigned width : {1u, 3u, 5u, 9u, 12u, 30u}) {
                ShownNumber room;
                EXPECT_EQ(shown_number(v, f, kFilterBase, width, room), number_text(v, f, kFilterBase, width))
                    << v << " style " << static_cast<int>(f.style) << " decimals " << f.decimals << " width "
                    << width;
            }
}

// One rule in the grid, the CSV and the JSON `iso`: a date- or time-shown value stands for a moment
// from day 1 (1 January 1900) to 31 December 9999, a time-shown one also from 0 to below day 1;
// any other value is its number, shown as general shows it in the width at hand.
TEST(NumberText, DatesAndTimesWithoutAMomentAreTheirNumbers) {
    const struct {
        double value;
        NumberFormat format;
        const char* shown;   // without a width
        unsigned width;
        const char* narrow;  // in `width`
        const char* csv;
    } cases[] = {
        {23243000, dated(DateLayout::DayMonthYear), "23243000", 9, "23243000", "23243000"},  // year 65637
        {3e6, dated(DateLayout::DayMonthYear), "3000000", 9, "3000000", "3000000"},
        {2958466, dated(DateLayout::Iso), "2958466", 7, "2958466", "2958466"},                // 10000-01-01
        {2958465.75, dated(DateLayout::Iso), "9999-12-31", 10, "9999-12-31", "9999-12-31T18:00:00"},
        {2958465.99999999999, dated(DateLayout::Iso), "2958466", 10, "2958466", "2958466"},   // midnight: 10000
        {0.5, dated(DateLayout::DayMonthYear), "0.5", 3, "0.5", "0.5"},
        {0, dated(DateLayout::DayMonthYear), "0", 9, "0", "0"},
        {-3, dated(DateLayout::DayMonthYear), "-3", 9, "-3", "-3"},
        {-1e-171, dated(DateLayout::DayMonthYear), "-1E-171", 9, "-1E-171", "-1e-171"},
        {1, dated(DateLayout::DayMonthYear), "01-Jan-00", 8, "########", "1900-01-01"},
        {0.75, timed(TimeLayout::HoursMinutesSeconds), "18:00:00", 8, "18:00:00", "18:00:00"},
        {0, timed(TimeLayout::HoursMinutes), "00:00", 5, "00:00", "00:00:00"},
        {-0.25, timed(TimeLayout::HoursMinutes), "-0.25", 4, "-0.3", "-0.25"},
        {6.1248214806752e19, timed(TimeLayout::HoursMinutesSeconds), "6.1248214806752E+19", 8, "6.12E+19",
         "61248214806752000000"},
        {60, dated(DateLayout::DayMonthYear), "29-Feb-00", 9, "29-Feb-00", "60"},  // the numbering's own day
        {60.5, timed(TimeLayout::HoursMinutes), "12:00", 5, "12:00", "60.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(number_text(c.value, c.format, kFilterBase), c.shown) << c.value;
        EXPECT_EQ(number_text(c.value, c.format, kFilterBase, c.width), c.narrow) << c.value;
        EXPECT_EQ(csv_number(c.value, c.format, kFilterBase), c.csv) << c.value;
        const bool moment = moment_of(c.value, c.format.style == NumberStyle::Time, kFilterBase).has_value();
        EXPECT_EQ(iso_date_time(c.value, c.format, kFilterBase).has_value(), moment && c.value != 60 && c.value != 60.5)
            << c.value;
    }
}

TEST(NumberText, DatesAndTimesByLayout) {
    const struct {
        double value;
        NumberFormat format;
        const char* text;
    } cases[] = {
        {34400.75, dated(DateLayout::DayMonthYear), "07-Mar-94"},
        {34400, dated(DateLayout::DayMonth), "07-Mar"},
        {34400, dated(DateLayout::MonthYear), "Mar-94"},
        {34400, dated(DateLayout::NumericMonthDayYear), "03/07/94"},
        {34400, dated(DateLayout::NumericMonthDay), "03/07"},
        {34400, dated(DateLayout::Iso), "1994-03-07"},
        {60, dated(DateLayout::DayMonthYear), "29-Feb-00"},
        {0.5, timed(TimeLayout::HoursMinutesSeconds), "12:00:00"},
        {0.999, timed(TimeLayout::HoursMinutes), "23:58"},  // 23:58:33.6, seconds dropped
        {45292.9999999, dated(DateLayout::DayMonthYear), "01-Jan-24"},        // 23:59:59.99
        {45292.99999999999, dated(DateLayout::DayMonthYear), "02-Jan-24"},    // midnight within 15 digits
        {45292.999999999, dated(DateLayout::DayMonthYear), "02-Jan-24"},      // within half a millisecond
        {45292.999999999, timed(TimeLayout::HoursMinutesSeconds), "23:59:59"},  // a clock cuts
        {45292.9999999, timed(TimeLayout::HoursMinutesSeconds), "23:59:59"},
        {45292.75, timed(TimeLayout::HoursMinutes), "18:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value, c.format, kFilterBase), c.text) << c.value;
}

TEST(NumberText, CsvHoldsPlainValuesAndWholeDatesAndTimes) {
    const struct {
        double value;
        NumberFormat format;
        const char* text;
    } cases[] = {
        {-987.654, currency(2), "-987.654"},
        {0.1, styled(NumberStyle::Percent, 2), "0.1"},
        {123456789, NumberFormat{}, "123456789"},
        {1000000, fixed(2), "1000000"},
        {34400.5, dated(DateLayout::DayMonth), "1994-03-07T12:00:00"},
        {45292.75, dated(DateLayout::DayMonthYear), "2024-01-01T18:00:00"},
        {36526, dated(DateLayout::DayMonthYear), "2000-01-01"},
        {36526, timed(TimeLayout::HoursMinutesSeconds), "2000-01-01"},
        {45292.75, timed(TimeLayout::HoursMinutes), "2024-01-01T18:00:00"},
        {0.75, timed(TimeLayout::HoursMinutes), "18:00:00"},                // a time of day alone
        {0.5 + 0.9 / 86400, timed(TimeLayout::HoursMinutes), "12:00:00"},   // whole seconds, as shown
        {45292.9999999, dated(DateLayout::Iso), "2024-01-01T23:59:59"},
        {45292.99999999999, dated(DateLayout::Iso), "2024-01-02"},           // midnight within 15 digits
        {45292.999999999, dated(DateLayout::Iso), "2024-01-02"},             // a date: to the millisecond
        {45292.999999999, timed(TimeLayout::HoursMinutes), "2024-01-01T23:59:59"},  // a clock: cut
        {0.99999999999999989, timed(TimeLayout::HoursMinutesSeconds), "1900-01-01"},
        {60, dated(DateLayout::DayMonthYear), "60"},       // 29 February 1900: no calendar has it
        {60.25, timed(TimeLayout::HoursMinutes), "60.25"},
        {59.5, dated(DateLayout::DayMonthYear), "1900-02-28T12:00:00"},
        {61, dated(DateLayout::DayMonthYear), "1900-03-01"},
        {1, dated(DateLayout::DayMonthYear), "1900-01-01"},
        {0.5, dated(DateLayout::DayMonthYear), "0.5"},     // before day 1 of the numbering
        {-3, dated(DateLayout::DayMonthYear), "-3"},
        {-0.25, timed(TimeLayout::HoursMinutes), "-0.25"},
        {2958466, dated(DateLayout::DayMonthYear), "2958466"},  // past 9999-12-31
    };
    for (const auto& c : cases) EXPECT_EQ(csv_number(c.value, c.format, kFilterBase), c.text) << c.value;
    // Without the 1900 numbering every day number is a calendar day.
    EXPECT_EQ(csv_number(-1, dated(DateLayout::Iso), DateBase{2415080, 0}), "1900-02-28");
}

TEST(NumberText, IsoFormOnlyForDatesAndTimes) {
    EXPECT_EQ(iso_date_time(45292.75, fixed(2), kFilterBase), std::nullopt);
    EXPECT_EQ(iso_date_time(45292.75, NumberFormat{}, kFilterBase), std::nullopt);
    EXPECT_EQ(iso_date_time(60, dated(DateLayout::Iso), kFilterBase), std::nullopt);
    EXPECT_EQ(iso_date_time(45292.25, dated(DateLayout::Iso), kFilterBase), "2024-01-01T06:00:00");
}

// The layout of JavaScript's Number#toString, checked against node 18 for these values.
TEST(NumberText, PlainShortestTextWritesNumbersAsJavaScriptDoes) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {123456789, "123456789"},
        {1000000, "1000000"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {1e-6, "0.000001"},
        {1.5e-6, "0.0000015"},
        {1e-7, "1e-7"},
        {-1.5e-7, "-1.5e-7"},
        {-0.0, "0"},
        {0.0, "0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-1234.5678, "-1234.5678"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {123456789012345680000.0, "123456789012345680000"},
        {0.045, "0.045"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortest_plain_text(c.value), c.text) << c.value;
}

TEST(ColumnNames, IndexesOfNames) {
    const struct {
        const char* name;
        unsigned index;
    } cases[] = {{"A", 0}, {"Z", 25}, {"AA", 26}, {"AZ", 51}, {"BA", 52}, {"IU", 254}, {"IV", 255}, {"iv", 255}, {"bA", 52}};
    for (const auto& c : cases) EXPECT_EQ(column_index(c.name), c.index) << c.name;
    for (const char* bad : {"", "IW", "ZZ", "AAA", "A1", "-", "@"}) EXPECT_EQ(column_index(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace sc5view
