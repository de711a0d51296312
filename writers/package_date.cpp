// package_date.cpp - SOURCE_DATE_EPOCH read once per package and turned into ZIP and W3C dates.
#include "package_date.h"

#include "exit_status.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace sc5view {

namespace {

// The first and last seconds an MS-DOS date and time can hold, and the last a four-digit year can, as
// far as time_t reaches (a 32-bit time_t ends in 2038).
constexpr long long kLastTimeT = std::numeric_limits<std::time_t>::max();
constexpr long long kFirstDosSecond = 315532800;                              // 1980-01-01T00:00:00Z
constexpr long long kLastDosSecond = std::min(4354819198LL, kLastTimeT);      // 2107-12-31T23:59:58Z
constexpr long long kLastSecond = std::min(253402300799LL, kLastTimeT);       // 9999-12-31T23:59:59Z

std::tm utc(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    return tm;
}

}  // namespace

PackageDate package_date_of(const char* source_date_epoch) {
    PackageDate d;
    if (!source_date_epoch || !*source_date_epoch) return d;  // set empty: as not set
    const char* end = source_date_epoch + std::strlen(source_date_epoch);
    long long seconds = -1;
    const auto [at, err] = std::from_chars(source_date_epoch, end, seconds);
    if (at == source_date_epoch || at != end || err != std::errc() || seconds < 0 || seconds > kLastSecond)
        throw ConvertError(Exit::Usage, std::string("SOURCE_DATE_EPOCH is not a count of seconds from 1970 to 9999: '") +
                                            source_date_epoch + "'");
    d.epoch = static_cast<std::time_t>(seconds);
    const std::tm tm = utc(static_cast<std::time_t>(std::clamp(seconds, kFirstDosSecond, kLastDosSecond)));
    d.dos_date = static_cast<uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    d.dos_time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return d;
}

PackageDate package_date() { return package_date_of(std::getenv("SOURCE_DATE_EPOCH")); }

std::string w3c_date_time(std::time_t t) {
    const std::tm tm = utc(t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace sc5view
