// text_codec.cpp - code page 437 to UTF-8 by tables of the characters the code page shows for the
// control bytes and for 0x80 to 0xFF.
#include "text_codec.h"

#include <cstring>

namespace sc5view {

namespace {

// Faces, card suits, notes, arrows and triangles (0x01-0x1F). Byte 0 ends a text and never reaches
// a host inside one; it stands for itself.
constexpr char16_t kControls[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// The house (0x7F).
constexpr char16_t kDelete = 0x2302;

// Accented letters, currency signs and punctuation (0x80-0xAF), the box-drawing and block characters
// (0xB0-0xDF), Greek letters and mathematical signs (0xE0-0xFF).
constexpr char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Every character of the code page lies in the Basic Multilingual Plane: one to three bytes.
void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The bytes that stand for themselves in UTF-8: the printable ASCII characters.
bool is_plain(uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

// Whether all eight bytes of `word` are plain: none is below 0x20 and none above 0x7E (the tests for
// "a byte below n" and "a byte above n" that work on every byte of a word at once).
bool all_plain(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    const uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
    const uint64_t above_tilde = ((word + kOnes * (127 - 0x7E)) | word) & kHighs;
    return (below_space | above_tilde) == 0;
}

}  // namespace

char32_t cp437_character(uint8_t byte) {
    if (byte < 0x20) return kControls[byte];
    if (byte == 0x7F) return kDelete;
    return byte < 0x80 ? char32_t{byte} : char32_t{kUpperHalf[byte - 0x80]};
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_cp437_as_utf8(bytes, out);
    return out;
}

// Runs of printable ASCII, nearly all of most texts and every byte of a grid line without accents or
// box characters, are appended whole.
void append_cp437_as_utf8(std::string_view bytes, std::string& out) {
    size_t i = 0;
    while (i < bytes.size()) {
        size_t run = i;
        // Eight bytes at a time while all are plain.
        for (uint64_t word; run + 8 <= bytes.size(); run += 8) {
            std::memcpy(&word, bytes.data() + run, 8);
            if (!all_plain(word)) break;
        }
        while (run < bytes.size() && is_plain(static_cast<uint8_t>(bytes[run]))) ++run;
        out.append(bytes.data() + i, run - i);
        if (run == bytes.size()) break;
        append_utf8(cp437_character(static_cast<uint8_t>(bytes[run])), out);
        i = run + 1;
    }
}

}  // namespace sc5view
