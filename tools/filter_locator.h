// filter_locator.h - which filter build sc5view loads when --filter does not name one.
#pragma once

#include <string>

namespace sc5view {

// The filter beside the tool: the host core's default location (the tool's folder, ../lib, or ../filter
// in the build tree), else the library folder of this installation's layout when that is not lib/.
std::string locate_filter();

}  // namespace sc5view
