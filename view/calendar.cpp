// calendar.cpp - Julian day numbers through std::chrono's proleptic Gregorian calendar.
#include "calendar.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sc5view {

namespace {

namespace chr = std::chrono;

constexpr int64_t kUnixEpochJulianDay = 2440588;  // 1 January 1970
constexpr int64_t kFirstOfMarch1900 = SC5_DATE_BASE;  // Julian day of day 61 in the 1900 numbering
constexpr int64_t kPhantomDay = 60;               // 29 February 1900 of the 1900 numbering
constexpr double kDayLimit = 1e8;                 // far beyond the year 9999 either way
// The proleptic Gregorian calendar's years 1 to 9999, as Julian days; std::chrono's years end at
// 32767, so the range is checked before a day is handed to it.
constexpr int64_t kFirstOfYear1 = 1721426;
constexpr int64_t kLastOfYear9999 = 5373484;
// The days spreadsheet files number: day 1 of the 1900 numbering (1 January 1900) to 31 December 9999.
constexpr int64_t kFirstOfJanuary1900 = 2415021;
constexpr unsigned kSecondsPerDay = 86400;
constexpr double kMillisecondsPerSecond = 1000;
// 10^0 to 10^9, each a double exactly.
constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Where a day number lands: a Julian day, or the 29 February the 1900 numbering has and the calendar
// does not.
struct Landing {
    int64_t julian_day = 0;
    bool phantom = false;
};

std::optional<Landing> land(double value, const DateBase& base) {
    if (!std::isfinite(value) || std::fabs(value) > kDayLimit) return std::nullopt;
    const auto n = static_cast<int64_t>(std::floor(value));
    const auto b = static_cast<int64_t>(base.julian_day);
    if (!(base.flags & 1)) return Landing{b + n, false};
    if (n == kPhantomDay) return Landing{b - 1, true};
    return Landing{n > kPhantomDay ? b + n - 61 : b + n - 60, false};
}

std::optional<CivilDate> civil(int64_t julian_day) {
    if (julian_day < kFirstOfYear1 || julian_day > kLastOfYear9999) return std::nullopt;
    const chr::year_month_day ymd{chr::sys_days{chr::days{julian_day - kUnixEpochJulianDay}}};
    return CivilDate{static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

}  // namespace

std::optional<CivilDate> date_of(double value, const DateBase& base) {
    const std::optional<Landing> at = land(value, base);
    if (!at) return std::nullopt;
    std::optional<CivilDate> date = civil(at->julian_day);
    if (date && at->phantom) date = CivilDate{date->year, 2, 29};
    return date;
}

std::optional<DayAndTime> day_and_time(double value, TimeReading reading) {
    if (!std::isfinite(value) || std::fabs(value) > kDayLimit) return std::nullopt;
    double day = std::floor(value);
    const double raw = (value - day) * kSecondsPerDay;
    // The value's 15 significant digits place its last one at 10^(magnitude - 14) days, about
    // 10^(magnitude - 9) seconds; nothing finer than a nanosecond is kept.
    const int magnitude = value == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const double scale = kPowersOfTen[std::clamp(9 - magnitude, 0, 9)];
    double held = std::round(raw * scale) / scale;
    if (reading == TimeReading::Date) held = std::round(held * kMillisecondsPerSecond) / kMillisecondsPerSecond;
    auto seconds = static_cast<unsigned>(std::floor(held));
    if (seconds >= kSecondsPerDay) {
        day += 1;
        seconds = 0;
    }
    return DayAndTime{day, seconds};
}

std::optional<double> serial_1900(double value, const DateBase& base) {
    const std::optional<Landing> at = land(value, base);
    if (!at || !civil(at->julian_day)) return std::nullopt;
    double day = 0;
    if (at->phantom)
        day = static_cast<double>(kPhantomDay);
    else if (at->julian_day >= kFirstOfMarch1900)
        day = static_cast<double>(at->julian_day - kFirstOfMarch1900 + 61);
    else
        day = static_cast<double>(at->julian_day - kFirstOfMarch1900 + 60);
    return day + (value - std::floor(value));
}

std::optional<Moment> moment_of(double value, bool time_shown, const DateBase& base) {
    const std::optional<DayAndTime> at = day_and_time(value, time_shown ? TimeReading::Clock : TimeReading::Date);
    if (!at) return std::nullopt;
    Moment m;
    m.day = at->day;
    m.seconds = at->seconds;
    if (time_shown && value >= 0 && at->day == 0) {
        m.time_of_day_alone = true;
        return m;
    }
    const std::optional<Landing> landing = land(at->day, base);
    if (!landing) return std::nullopt;
    if (landing->phantom) {
        m.leap_day_1900 = true;
        m.date = CivilDate{1900, 2, 29};
        return m;
    }
    if (landing->julian_day < kFirstOfJanuary1900 || landing->julian_day > kLastOfYear9999) return std::nullopt;
    m.date = *civil(landing->julian_day);
    return m;
}

}  // namespace sc5view
