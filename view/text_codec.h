// text_codec.h - worksheet texts as UTF-8.
//
// Texts reach the host as 8-bit characters; our hosts read them as code page 437, the character set of
// the machines the worksheets were written on. A byte is the character the code page shows for it, the
// control bytes too: 0x01 to 0x1F are its faces, suits, notes and arrows (0x01 is U+263A, 0x0A U+25D9),
// 0x7F its house (U+2302). So every byte maps to its own printable character, the conversion loses
// nothing, and every output holds every text as it is: XML, which cannot hold most control characters,
// a CSV line, which a line feed would break, and the grid, where each byte is one column. The
// conversion is tables rather than a call into the platform's character-set library, since not every
// platform a host runs on has one (a browser has none), the libraries give the control bytes as
// themselves, and every host must show the same characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sc5view {

// The Unicode character of a code page 437 byte. Printable ASCII (0x20 to 0x7E) stands for itself.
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
