// ods_level.h - the zlib level the ods output's XML parts are deflated at (1 fastest to 9 smallest).
#pragma once

namespace sc5view {

inline constexpr int kOdsDeflateLevel = 6;

}  // namespace sc5view
