// json_text.cpp - JSON string escaping.
#include "json_text.h"

namespace sc5view {

void append_json_string(std::string& out, std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    // Characters that need no escape are appended a run at a time.
    size_t run = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto u = static_cast<unsigned char>(c);
        if (c != '"' && c != '\\' && u >= 0x20) continue;
        out.append(utf8.data() + run, i - run);
        run = i + 1;
        if (u >= 0x20) {
            out += '\\';
            out += c;
        } else {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        }
    }
    out.append(utf8.data() + run, utf8.size() - run);
    out += '"';
}

std::string json_string(std::string_view utf8) {
    std::string out;
    append_json_string(out, utf8);
    return out;
}

}  // namespace sc5view
