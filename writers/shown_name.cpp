// shown_name.cpp - quoting only the names that need it, so that ordinary messages stay as they were.
#include "shown_name.h"

namespace sc5view {

namespace {

// Makes names fit to show in one-line messages. shown_name() returns a name that plain() accepts
// unchanged, and otherwise quotes it and escapes control characters, quotes and backslashes.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool plain(std::string_view name) {
    // A lone "-" stays bare; an empty name or another leading dash gets quotes.
    if (name.empty() || name.front() == '-') return name == "-";
    for (unsigned char c : name)
        if (is_control(c) || c == '\'' || c == '\\') return false;
    return true;
}

}  // namespace

std::string shown_name(std::string_view name) {
    if (plain(name)) return std::string(name);
    static const char kHex[] = "0123456789abcdef";
    std::string out = "'";
    for (unsigned char c : name) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\'': out += "\\'"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (is_control(c)) {
                out += "\\x";
                // Two hex digits, high half first: byte 0x1B becomes \x1b. Bytes from 0x80 up pass
                // unchanged, so UTF-8 stays readable.
                out += kHex[c >> 4];
                out += kHex[c & 0x0F];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "'";
}

}  // namespace sc5view
