// test_text_codec.cpp - the code page 437 tables against the C library's own conversion, byte by byte,
// the control bytes as the code page's pictures, and as the writers use it: whole texts of mixed
// characters.
#include "text_codec.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <memory>
#include <set>
#include <string>

namespace sc5view {
namespace {

// The C library's conversion of the bytes, or a note of why there is none.
std::string iconv_utf8(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "(no CP437 converter)";
    std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
    std::string out(bytes.size() * 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char* dst = out.data();
    size_t out_left = out.size();
    if (iconv(cd, &in, &in_left, &dst, &out_left) == static_cast<size_t>(-1)) return "(iconv failed)";
    out.resize(out.size() - out_left);
    return out;
}

// A cross build's target root may carry no character-set modules (the mips one has none).
bool c_library_converts_cp437() {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

// The bytes the C library gives as control characters and the code page shows as pictures.
bool is_control_byte(int b) { return b < 0x20 || b == 0x7F; }

TEST(TextCodec, EveryOtherByteAsTheCLibraryConvertsIt) {
    if (!c_library_converts_cp437()) GTEST_SKIP() << "the C library here has no CP437 converter";
    for (int b = 0; b < 256; ++b) {
        if (is_control_byte(b)) continue;
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp437_to_utf8(one), iconv_utf8(one)) << "byte 0x" << std::hex << b;
    }
}

// A control byte is the picture the code page shows for it: printable, one character, and a different
// one for each byte, so that every output holds it and reads it back as itself.
TEST(TextCodec, ControlBytesAreTheCodePagesPictures) {
    const struct {
        uint8_t byte;
        const char* shown;
    } cases[] = {
        {0x01, "\u263A"}, {0x02, "\u263B"}, {0x07, "\u2022"}, {0x08, "\u25D8"}, {0x09, "\u25CB"},
        {0x0A, "\u25D9"}, {0x0D, "\u266A"}, {0x1A, "\u2192"}, {0x1B, "\u2190"}, {0x1F, "\u25BC"},
        {0x7F, "\u2302"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp437_to_utf8(std::string(1, static_cast<char>(c.byte))), c.shown) << "byte 0x" << std::hex << +c.byte;
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        const char32_t c = cp437_character(static_cast<uint8_t>(b));
        EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "byte 0x" << std::hex << b << " stays a control";
        EXPECT_TRUE(seen.insert(c).second) << "byte 0x" << std::hex << b << " shares its character";
    }
}

// The run of plain bytes is taken eight at a time: a control byte or an upper byte in any place of a
// word, and next to every other kind, is still converted.
TEST(TextCodec, MixedTextsKeepEveryCharacterInOrder) {
    std::string all;
    std::string expected;
    for (int b = 255; b >= 1; --b) {
        all += static_cast<char>(b);
        expected += cp437_to_utf8(std::string(1, static_cast<char>(b)));
    }
    EXPECT_EQ(cp437_to_utf8(all), expected);
    for (size_t at = 0; at < 17; ++at) {
        for (const char odd : {'\x01', '\x1F', '\x7F', '\x80', '\xFF'}) {
            std::string text(17, 'a');
            text[at] = odd;
            std::string want(17, 'a');
            want.replace(at, 1, cp437_to_utf8(std::string(1, odd)));
            EXPECT_EQ(cp437_to_utf8(text), want) << "byte 0x" << std::hex << +static_cast<uint8_t>(odd) << " at " << at;
        }
    }
    EXPECT_EQ(TextCodec{}.to_utf8("Caf\x82 \xC9\xCD\xBB 50\xF8 \x9B\x01"), "Caf\u00E9 \u2554\u2550\u2557 50\u00B0 \u00A2\u263A");
    EXPECT_EQ(cp437_to_utf8(""), "");
}

}  // namespace
}  // namespace sc5view
