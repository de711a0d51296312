// csv_field.h - one field of a delimited record (RFC 4180): quoted, its quotes doubled, when it holds
// the delimiter, a quote or a line break. The CSV writer and the page's tab-separated copy share it.
#pragma once

#include <string>
#include <string_view>

namespace sc5view {

inline bool field_needs_quotes(std::string_view field, char delimiter) {
    for (char c : field)
        if (c == delimiter || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

// `field` appended to `out`, quoted when it must be.
inline void append_delimited_field(std::string& out, std::string_view field, char delimiter) {
    if (!field_needs_quotes(field, delimiter)) {
        out.append(field);
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace sc5view
