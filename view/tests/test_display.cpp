// test_display.cpp - how numbers, dates and column names read: cases whose answers were worked out by
// hand or with an independent calendar, not with this code.
#include "calendar.h"
#include "column_names.h"
#include "number_text.h"

#include <gtest/gtest.h>

#include <optional>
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

TEST(Calendar, TimeOfDayRoundsToWholeSeconds) {
    EXPECT_EQ(seconds_of_day(0.75), 64800u);
    EXPECT_EQ(seconds_of_day(45292.5), 43200u);
    EXPECT_EQ(seconds_of_day(1.0 / 86400 * 0.6), 1u);
    EXPECT_EQ(seconds_of_day(0.9999999), 0u);  // rounds up to the next midnight
    EXPECT_EQ(seconds_of_day(-0.25), 64800u);  // the fraction counts forward from the day's start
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

TEST(NumberText, DecimalStylesRoundHalvesAwayFromZero) {
    NumberFormat currency = fixed(2, true, true);
    currency.style = NumberStyle::Currency;
    const struct {
        double value;
        NumberFormat format;
        const char* text;
    } cases[] = {
        {1234.5678, fixed(2), "1234.57"},
        {0.125, fixed(2), "0.13"},          // an exact half: away from zero, not to even
        {-0.125, fixed(2), "-0.13"},
        {2.5, fixed(0), "3"},
        {2.675, fixed(2), "2.67"},          // the double lies below the half
        {-0.001, fixed(2), "0.00"},         // no sign on a number that shows as zero
        {-1234567.5, fixed(0, true, true), "(1,234,568)"},
        {999.995, fixed(2, true), "1,000.00"},  // the double lies above the half
        {-987.654, currency, "($987.65)"},
        {0, currency, "$0.00"},
        {0.045, styled(NumberStyle::Percent, 1), "4.5%"},
        {1, styled(NumberStyle::Percent, 0), "100%"},
        {1234.5678, styled(NumberStyle::Scientific, 2), "1.23E+03"},
        {-0.00012, styled(NumberStyle::Scientific, 1), "-1.2E-04"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value, c.format, kFilterBase), c.text) << c.value;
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
        {1e20, 0, "1E+20"},
        {0.30000000000000004, 0, "0.30000000000000004"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(number_text(c.value, NumberFormat{}, kFilterBase, c.width), c.text) << c.value << " in " << c.width;
}

TEST(NumberText, FixedStylesThatDoNotFitFillTheirWidth) {
    NumberFormat currency = fixed(2, true);
    currency.style = NumberStyle::Currency;
    EXPECT_EQ(number_text(1234.567, currency, kFilterBase, 9), "$1,234.57");
    EXPECT_EQ(number_text(1234.567, currency, kFilterBase, 8), "########");
    EXPECT_EQ(number_text(3e6, dated(DateLayout::DayMonthYear), kFilterBase, 9), "#########");
    EXPECT_EQ(number_text(3e6, dated(DateLayout::DayMonthYear), kFilterBase), "3000000");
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
        {0.999, timed(TimeLayout::HoursMinutes), "23:58"},  // 23:58:34, seconds dropped
        {45292.75, timed(TimeLayout::HoursMinutes), "18:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value, c.format, kFilterBase), c.text) << c.value;
}

TEST(NumberText, CsvHoldsPlainValuesAndIsoDates) {
    NumberFormat currency = fixed(2, true, true);
    currency.style = NumberStyle::Currency;
    EXPECT_EQ(csv_number(-987.654, currency, kFilterBase), "-987.654");
    EXPECT_EQ(csv_number(0.1, styled(NumberStyle::Percent, 2), kFilterBase), "0.1");
    EXPECT_EQ(csv_number(1e20, NumberFormat{}, kFilterBase), "1e+20");
    EXPECT_EQ(csv_number(34400.5, dated(DateLayout::DayMonth), kFilterBase), "1994-03-07");
    EXPECT_EQ(csv_number(0.75, timed(TimeLayout::HoursMinutes), kFilterBase), "18:00:00");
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
