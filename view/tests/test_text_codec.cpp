// test_text_codec.cpp - the code page 437 table against the C library's own conversion, byte by byte,
// and as the writers use it: whole texts of mixed characters.
#include "text_codec.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <memory>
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

TEST(TextCodec, EveryByteAsTheCLibraryConvertsIt) {
    if (!c_library_converts_cp437()) GTEST_SKIP() << "the C library here has no CP437 converter";
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp437_to_utf8(one), iconv_utf8(one)) << "byte 0x" << std::hex << b;
    }
}

TEST(TextCodec, MixedTextsKeepEveryCharacterInOrder) {
    if (c_library_converts_cp437()) {
        std::string all;
        for (int b = 255; b >= 0; --b) all += static_cast<char>(b);
        EXPECT_EQ(cp437_to_utf8(all), iconv_utf8(all));
    }
    EXPECT_EQ(TextCodec{}.to_utf8("Caf\x82 \xC9\xCD\xBB 50\xF8 \x9B"), "Caf\u00E9 \u2554\u2550\u2557 50\u00B0 \u00A2");
    EXPECT_EQ(cp437_to_utf8(""), "");
}

}  // namespace
}  // namespace sc5view
