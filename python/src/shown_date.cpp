// shown_date.cpp - the date-time of iso_date_time's text, as a count of seconds.
#include "shown_date.h"

#include "number_text.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace sc5py {

namespace chr = std::chrono;

namespace {

// YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS; nothing for any other text.
std::optional<int64_t> seconds_of_iso(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // Both checks are needed: %2d also accepts a single digit, so the length alone would let
    // "2024-1-5xx" through, but there %c reads an "x" and the count becomes 4, not 3.
    const bool date_only = text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) == 3;
    const bool date_time = text.size() == 19 && std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d,
                                                            &h, &mi, &s, &tail) == 6;
    if (!date_only && !date_time) return std::nullopt;
    const chr::year_month_day ymd{chr::year{y}, chr::month{static_cast<unsigned>(mo)}, chr::day{static_cast<unsigned>(d)}};
    // A date alone leaves h, mi and s at 0, so it passes as midnight; 2023-02-29 fails ok().
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    // Days before 1970 count negative: 1969-12-31T01:00:01 gives -86400 + 3600 + 1 = -82799.
    return int64_t{chr::sys_days{ymd}.time_since_epoch().count()} * 86400 + h * 3600 + mi * 60 + s;
}

}  // namespace

std::optional<int64_t> shown_date_seconds(const StoredCell& cell, const sc5view::DateBase& base) {
    // Must come before data() and value are used: in a Text cell the union holds offset and
    // length, not a double.
    if (cell.kind() != sc5view::CellKind::Number) return std::nullopt;
    const sc5view::NumberFormat format = sc5view::read_number_format(cell.data());
    if (format.style != sc5view::NumberStyle::Date) return std::nullopt;
    const std::optional<std::string> iso = sc5view::iso_date_time(cell.value, format, base);
    if (!iso) return std::nullopt;
    return seconds_of_iso(*iso);
}

}  // namespace sc5py
