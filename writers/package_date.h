// package_date.h - the date the xlsx and ods packages give their parts, so that the same input makes
// the same bytes: the time SOURCE_DATE_EPOCH names when it is set (a build that wants reproducible
// files gives its own date that way), else a fixed date, the first a ZIP entry can hold.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace sc5view {

struct PackageDate {
    std::optional<std::time_t> epoch;  // SOURCE_DATE_EPOCH, when it is set
    // The ZIP entries' date and time in MS-DOS form (2-second steps, years 1980 to 2107): `epoch` in
    // UTC brought into that range, else 1 January 1980, 00:00.
    uint16_t dos_date = (0 << 9) | (1 << 5) | 1;
    uint16_t dos_time = 0;
};

// The date of the environment's SOURCE_DATE_EPOCH. Throws ConvertError(Usage) when it is set to
// anything but a count of seconds since 1970 up to the end of the year 9999.
PackageDate package_date();
// The same for a value of the variable (null or empty: not set).
PackageDate package_date_of(const char* source_date_epoch);

// `t` as a W3C date and time in UTC, 2024-01-01T00:00:00Z.
std::string w3c_date_time(std::time_t t);

}  // namespace sc5view
