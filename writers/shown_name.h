// shown_name.h - file names as messages show them.
#pragma once

#include <string>
#include <string_view>

namespace sc5view {

// `name` as it is when it is plain; else in single quotes, with control characters, quotes and
// backslashes escaped (\n, \t, \', \\, \xNN), so that a name with a line break stays on the message's
// line and one that begins with a dash, or is empty, cannot be read as something else.
std::string shown_name(std::string_view name);

}  // namespace sc5view
