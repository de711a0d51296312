// xlsx_text.cpp - one pass over the text: plain runs appended as they are, the rest escaped.
#include "xlsx_text.h"

namespace sc5view {

namespace {

// Turns text into the content of an xlsx string element in one pass, copying ordinary stretches
// whole and replacing only the characters that XML or the _xHHHH_ notation would change. A
// separate test tells the caller whether the element needs its space-preserving attribute.
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether the text at `i` (an underscore) starts _xHHHH_.
bool starts_escape(std::string_view s, size_t i) {
    // The length test for all seven characters comes first and guards the indexing after it.
    return i + 7 <= s.size() && s[i + 1] == 'x' && is_hex(s[i + 2]) && is_hex(s[i + 3]) && is_hex(s[i + 4]) &&
           is_hex(s[i + 5]) && s[i + 6] == '_';
}

void append_escape(unsigned code, std::string& out) {
    static const char kHex[] = "0123456789ABCDEF";
    out += "_x00";
    out += kHex[code >> 4 & 0xF];
    out += kHex[code & 0xF];
    out += '_';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void append_xlsx_text(std::string_view utf8, std::string& out) {
    size_t run = 0;  // start of the bytes not yet appended
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const bool special = c == '&' || c == '<' || c == '>' || c == '_' || (c < 0x20 && c != '\t' && c != '\n');
        if (!special) continue;
        // A harmless underscore stays in the current run, so a_b is copied in one piece, while
        // _x0041_ becomes _x005F_x0041_.
        if (c == '_' && !starts_escape(utf8, i)) continue;
        out.append(utf8, run, i - run);
        run = i + 1;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '_': append_escape('_', out); break;
        case '\r': out += "&#13;"; break;
        default: append_escape(c, out); break;
        }
    }
    // Appends what follows the last escape, or the whole text if there was none.
    out.append(utf8, run, utf8.size() - run);
}

bool xlsx_text_needs_preserve(std::string_view utf8) {
    if (utf8.empty()) return false;
    if (is_space(utf8.front()) || is_space(utf8.back())) return true;
    return utf8.find_first_of("\t\n\r") != std::string_view::npos || utf8.find("  ") != std::string_view::npos;
}

}  // namespace sc5view
