// text_codec.h - worksheet texts as UTF-8.
//
// Texts reach the host as 8-bit characters; our hosts read them as code page 437, the character set of
// the machines the worksheets were written on. Every byte maps to its own character, so the conversion
// loses nothing. The conversion is a table of the upper 128 characters rather than a call into the
// platform's character-set library, since not every platform a host runs on has one (a browser has
// none) and every host must show the same characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sc5view {

// The Unicode character of a code page 437 byte. Bytes below 0x80 are ASCII and stand for themselves.
char32_t cp437_character(uint8_t byte);

// The bytes as UTF-8.
std::string cp437_to_utf8(std::string_view bytes);
// The same, appended to `out` (writers build their lines in place).
void append_cp437_as_utf8(std::string_view bytes, std::string& out);

// The converter the writers hold. It keeps no state: any number of threads may share one.
class TextCodec {
public:
    std::string to_utf8(std::string_view bytes) const { return cp437_to_utf8(bytes); }
    void append_utf8(std::string_view bytes, std::string& out) const { append_cp437_as_utf8(bytes, out); }
};

}  // namespace sc5view
