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
constexpr unsigned kSecondsPerDay = 86400;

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
    const chr::year_month_day ymd{chr::sys_days{chr::days{julian_day - kUnixEpochJulianDay}}};
    const int y = static_cast<int>(ymd.year());
    if (y < 1 || y > 9999) return std::nullopt;
    return CivilDate{y, static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

}  // namespace

std::optional<CivilDate> date_of(double value, const DateBase& base) {
    const std::optional<Landing> at = land(value, base);
    if (!at) return std::nullopt;
    std::optional<CivilDate> date = civil(at->julian_day);
    if (date && at->phantom) date = CivilDate{date->year, 2, 29};
    return date;
}

std::optional<DayAndTime> day_and_time(double value) {
    if (!std::isfinite(value) || std::fabs(value) > kDayLimit) return std::nullopt;
    double day = std::floor(value);
    const double raw = (value - day) * kSecondsPerDay;
    // The value's 15 significant digits place its last one at 10^(magnitude - 14) days, about
    // 10^(magnitude - 9) seconds; nothing finer than a nanosecond is kept.
    const int magnitude = value == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const double scale = std::pow(10.0, std::clamp(9 - magnitude, 0, 9));
    auto seconds = static_cast<unsigned>(std::floor(std::round(raw * scale) / scale));
    if (seconds >= kSecondsPerDay) {
        day += 1;
        seconds = 0;
    }
    return DayAndTime{day, seconds};
}

unsigned seconds_of_day(double value) {
    const std::optional<DayAndTime> at = day_and_time(value);
    return at ? at->seconds : 0;
}

std::optional<CivilDate> calendar_date(double day, const DateBase& base) {
    const std::optional<Landing> at = land(day, base);
    if (!at || at->phantom) return std::nullopt;
    if ((base.flags & 1) && day < 1) return std::nullopt;
    return civil(at->julian_day);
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

}  // namespace sc5view
