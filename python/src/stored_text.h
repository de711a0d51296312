// stored_text.h - a stored text back in the worksheet's own bytes.
#pragma once

#include <string>
#include <string_view>

namespace sc5py {

// The code page 437 bytes whose UTF-8 form (sc5view::cp437_to_utf8) `utf8` is. Every byte has a
// character of its own, so this gives back exactly the bytes the filter delivered. A character of
// no byte (never made by a read) is left out.
std::string cp437_of_utf8(std::string_view utf8);

}  // namespace sc5py
