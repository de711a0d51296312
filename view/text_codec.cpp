// text_codec.cpp - code page 437 to UTF-8 through iconv.
#include "text_codec.h"

#include <cerrno>
#include <stdexcept>

namespace sc5view {

TextCodec::TextCodec() : cd_(iconv_open("UTF-8", "CP437")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert CP437 to UTF-8");
}

TextCodec::~TextCodec() { iconv_close(cd_); }

std::string TextCodec::to_utf8(std::string_view bytes) {
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(bytes);

    // A code page 437 character takes at most 3 bytes of UTF-8.
    std::string out(bytes.size() * 3, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char* dst = out.data();
    size_t out_left = out.size();
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in, &in_left, &dst, &out_left) == static_cast<size_t>(-1))
        throw std::runtime_error("iconv failed on a worksheet text");
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace sc5view
