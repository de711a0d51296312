// output_call.cpp - the text form of one output call. It is the basis of golden traces and of comparing
// a little-endian with a big-endian build, so it prints only numbers read as typed fields and single
// bytes, never memory wider than a byte, and escapes every character outside printable ASCII.
#include "sc5host.h"

#include <cstdio>
#include <cstring>

namespace sc5 {

namespace {

// Renders an OutputCall as a single line and compares two calls for equality. describe writes the
// routine's number and name, then switches on the routine to choose which of arg, arg2, the
// records and the text to print. The helpers append to the same string, each starting with a
// space, so fields appear in the order of the calls. Changing a key, an order or a format here
// changes every trace compared against stored ones.
const char* routine_name(int routine) {
    switch (routine) {
    case SC5_SO_BREAK: return "break";
    case SC5_SO_DATA_CELL: return "data_cell";
    case SC5_SO_TEXT_CELL: return "text_cell";
    case SC5_SO_MORE_TEXT: return "more_text";
    case SC5_SO_COLUMNS_BEGIN: return "columns_begin";
    case SC5_SO_COLUMN: return "column";
    case SC5_SO_COLUMNS_END: return "columns_end";
    case SC5_SO_SECTION_TYPE: return "section_type";
    case SC5_SO_DATE_BASE: return "date_base";
    case SC5_SO_QUERY: return "query";
    default: return "routine";
    }
}

void add(std::string& out, const char* key, uint64_t value) {
    out += ' ';
    out += key;
    out += '=';
    out += std::to_string(value);
}

// Bytes are printed in memory order, high digit first, with no separator: 0x5C then 0x0F gives
// 5c0f.
void add_hex(std::string& out, const char* key, const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    out += ' ';
    out += key;
    out += '=';
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
}

void add_text(std::string& out, const char* key, const char* text, size_t n) {
    out += ' ';
    out += key;
    out += "=\"";
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Quote and backslash are escaped too, so the closing quote is unambiguous. The unsigned
        // copy of the character matters: a signed 0xE9 would be negative and print as more than
        // two hex digits.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // Four characters, such as \xe9, and the NUL that snprintf writes.
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        }
    }
    out += '"';
}

// The pad bytes are printed as well, so a stray value in them shows up as a difference between
// traces.
void describe_data_cell(std::string& out, const DataCell& d) {
    add(out, "size", d.rec_size);
    add(out, "kind", d.cell_kind);
    add(out, "type", d.display_type);
    add_hex(out, "pad6", d.pad6, sizeof d.pad6);
    add(out, "flags", d.display_flags);
    add(out, "detail", d.display_detail);
    add(out, "align", d.alignment);
    add(out, "aux", d.value_aux);
    add_hex(out, "pad18", d.pad18, sizeof d.pad18);
    add_hex(out, "value", d.value, sizeof d.value);
    add_hex(out, "pad28", d.pad28, sizeof d.pad28);
}

void describe_column(std::string& out, const ColumnDesc& c) {
    add(out, "reserved", c.reserved);
    add(out, "width", c.width);
    // A name may fill its whole field with no NUL, so the length is bounded by the field's size.
    size_t len = strnlen(c.name, sizeof c.name);
    add_text(out, "name", c.name, len);
    // Bytes after the name's NUL belong to the record too; show them only when they are not all 0.
    for (size_t i = len; i < sizeof c.name; ++i) {
        if (c.name[i] != 0) {
            // Prints the whole field, name included, and at most once. For a name AB followed by
            // 0, 7 and zeros, the nonzero 7 is what triggers it.
            add_hex(out, "name_bytes", reinterpret_cast<const uint8_t*>(c.name), sizeof c.name);
            break;
        }
    }
}

}  // namespace

std::string OutputCall::describe() const {
    std::string out = std::to_string(routine);
    out += ' ';
    out += routine_name(routine);
    switch (routine) {
    case SC5_SO_BREAK:
        add(out, "kind", arg);
        add(out, "info", arg2);
        break;
    case SC5_SO_DATA_CELL: describe_data_cell(out, data); break;
    // A text cell prints its record's fields first, then shares the count, more and text output
    // with a continuation piece.
    case SC5_SO_TEXT_CELL:
        add(out, "size", text_cell.rec_size);
        add(out, "align", text_cell.alignment);
        add(out, "reserved", text_cell.reserved);
        [[fallthrough]];
    case SC5_SO_MORE_TEXT:
        add(out, "count", arg);
        add(out, "more", arg2);
        add_text(out, "text", text.data(), text.size());
        break;
    case SC5_SO_COLUMNS_BEGIN:
    case SC5_SO_COLUMNS_END: break;
    case SC5_SO_COLUMN: describe_column(out, column); break;
    case SC5_SO_SECTION_TYPE: add(out, "type", arg); break;
    case SC5_SO_DATE_BASE:
        add(out, "day", arg);
        add(out, "flags", arg2);
        break;
    case SC5_SO_QUERY:
        add(out, "request", arg);
        // The range packs two 16-bit numbers into arg2, the first in the low half: 0x00050002
        // prints first=2 last=5.
        add(out, "first", arg2 & 0xFFFFu);
        add(out, "last", arg2 >> 16);
        break;
    // A number without a name still shows both raw arguments, so such calls can be told apart.
    default:
        add(out, "arg", arg);
        add(out, "arg2", arg2);
        break;
    }
    return out;
}

// All three records are compared whatever the routine, so bytes the routine does not use count
// too, as do padding bytes. The saved state in from takes no part, so calls made at different
// filter states can be equal.
bool operator==(const OutputCall& a, const OutputCall& b) {
    return a.routine == b.routine && a.arg == b.arg && a.arg2 == b.arg2 &&
           std::memcmp(&a.data, &b.data, sizeof a.data) == 0 &&
           std::memcmp(&a.text_cell, &b.text_cell, sizeof a.text_cell) == 0 &&
           std::memcmp(&a.column, &b.column, sizeof a.column) == 0 && a.text == b.text;
}

}  // namespace sc5
