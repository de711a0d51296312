// json_text.h - texts as JSON strings, escaped alike wherever a host of ours writes JSON.
#pragma once

#include <string>
#include <string_view>

namespace sc5view {

// `utf8` as a JSON string, quotes included, appended to `out`: quote and backslash escaped, control
// characters as \u00XX, everything else as it is.
void append_json_string(std::string& out, std::string_view utf8);
std::string json_string(std::string_view utf8);

}  // namespace sc5view
