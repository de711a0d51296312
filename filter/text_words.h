// text_words.h - a text's characters taken 8 at a time: the NUL that ends it and the grave accents a
// display text shows as full stops, found a word at a time.
#pragma once

#include <stdint.h>

namespace sc5_reader {

// 0x80 in each byte of `w` that is 0, and nowhere else: unlike the shorter test for "some byte is 0", no
// borrow runs from one byte into the next, so the bytes it marks can be acted on one by one.
inline uint64_t zero_bytes(uint64_t w) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((w & low7) + low7) | w | low7);
}
const uint64_t kGraves = 0x6060606060606060ULL;  // a grave accent in every byte
const uint64_t kGraveToStop = '`' ^ '.';         // turns a grave accent into a full stop

// Whether some byte of `w` is 0 (exact as a yes or no; which bytes, it may not tell).
inline bool has_zero_byte(uint64_t w) { return ((w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL) != 0; }

// One word of a text, its grave accents turned into full stops for a display text.
inline uint64_t text_word(uint64_t w, bool display_text) {
    if (!display_text || !has_zero_byte(w ^ kGraves)) return w;  // the quick test first: graves are rare
    return w ^ (zero_bytes(w ^ kGraves) >> 7) * kGraveToStop;
}

// The length of the text at `s` that ends at its first NUL or after `max` characters, all of which lie
// in valid memory, as do the `readable` bytes from `s` on (at least `max`); with `graves`, *graves
// tells whether a grave accent stands among the characters. Where the machine keeps a word's first
// byte lowest, the word in which the text ends is read whole while it lies in the readable bytes (what
// follows the end is masked off); elsewhere the last characters are taken one by one.
inline int text_span(const uint8_t* s, int max, int readable, bool* graves) {
    int n = 0;
    bool seen = false;
    // Two words a round while the text goes on past them.
    const int words = max < readable ? max : readable;
    for (; n + 16 <= words; n += 16) {
        uint64_t a, b;
        __builtin_memcpy(&a, s + n, 8);
        __builtin_memcpy(&b, s + n + 8, 8);
        if (has_zero_byte(a) || has_zero_byte(b)) break;
        if (graves) seen |= has_zero_byte(a ^ kGraves) || has_zero_byte(b ^ kGraves);
    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (n < max && n + 8 <= readable) {
        uint64_t w;
        __builtin_memcpy(&w, s + n, 8);
        if (n + 8 <= max && !has_zero_byte(w)) {
            if (graves) seen |= has_zero_byte(w ^ kGraves);
            n += 8;
            continue;
        }
        const uint64_t zeros = zero_bytes(w);
        int k = zeros ? __builtin_ctzll(zeros) / 8 : 8;
        if (k > max - n) k = max - n;
        if (graves) {
            const uint64_t marks = zero_bytes(w ^ kGraves);
            *graves = seen || (k < 8 ? marks & ((1ULL << (8 * k)) - 1) : marks) != 0;
        }
        return n + k;
    }
#else
    (void)readable;
    for (; n + 8 <= max; n += 8) {
        uint64_t w;
        __builtin_memcpy(&w, s + n, 8);
        if (has_zero_byte(w)) break;
        if (graves) seen |= has_zero_byte(w ^ kGraves);
    }
#endif
    for (; n < max && s[n] != 0; ++n) seen |= s[n] == '`';
    if (graves) *graves = seen;
    return n;
}

// Copies the `n` characters of a display text from `from` to `to`, its grave accents turned into full
// stops.
inline void copy_shown(const uint8_t* from, char* to, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        __builtin_memcpy(&w, from + i, 8);
        w = text_word(w, true);
        __builtin_memcpy(to + i, &w, 8);
    }
    for (; i < n; ++i) to[i] = (char)(from[i] == '`' ? '.' : from[i]);
}

}  // namespace sc5_reader
