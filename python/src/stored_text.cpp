// stored_text.cpp - UTF-8 back to code page 437 through the table the forward conversion uses.
#include "stored_text.h"

#include "text_codec.h"

#include <unordered_map>

namespace sc5py {

namespace {

// Each byte's character, as the writers' conversion makes it, mapped back to the byte.
const std::unordered_map<char32_t, char>& byte_of_character() {
    static const std::unordered_map<char32_t, char> table = [] {
        std::unordered_map<char32_t, char> t;
        for (int b = 0; b < 256; ++b) t.emplace(sc5view::cp437_character(static_cast<uint8_t>(b)), static_cast<char>(b));
        return t;
    }();
    return table;
}

// The character at `at`, moving `at` past it. The texts were encoded by cp437_to_utf8, so they are
// well formed.
char32_t next_character(std::string_view s, size_t& at) {
    const auto lead = static_cast<unsigned char>(s[at++]);
    const int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t c = more == 0 ? lead : lead & (0x3F >> more);
    for (int i = 0; i < more && at < s.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(s[at++]) & 0x3F);
    return c;
}

}  // namespace

std::string cp437_of_utf8(std::string_view utf8) {
    const std::unordered_map<char32_t, char>& table = byte_of_character();
    std::string bytes;
    bytes.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        // Printable ASCII, nearly every character of most texts, stands for itself.
        const auto c = static_cast<unsigned char>(utf8[at]);
        if (c >= 0x20 && c < 0x7F) {
            bytes += utf8[at++];
            continue;
        }
        const auto found = table.find(next_character(utf8, at));
        if (found != table.end()) bytes += found->second;
    }
    return bytes;
}

}  // namespace sc5py
