// text_codec.h - worksheet texts as UTF-8.
//
// Texts reach the host as 8-bit characters; sc5view reads them as code page 437, the character set of
// the machines the worksheets were written on, and converts them with iconv. Every byte maps to its
// own character, so the conversion loses nothing. An object serves one thread.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace sc5view {

class TextCodec {
public:
    TextCodec();
    ~TextCodec();
    TextCodec(const TextCodec&) = delete;
    TextCodec& operator=(const TextCodec&) = delete;

    // The bytes as UTF-8.
    std::string to_utf8(std::string_view bytes);

private:
    iconv_t cd_;
};

}  // namespace sc5view
