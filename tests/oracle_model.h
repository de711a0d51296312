// oracle_model.h - what a host must receive from a worksheet whose content the test knows: the cell each
// body form shows, and the positions the walk delivers on a sheet for a column range. It is written from
// the worksheet format alone and shares no code with the filter, so a test can hold the filter's output
// against it. Header-only.
//
// The walk, in this model:
//   - the sheet's last column is its column count less one (a count of 0 or below stays as it is), read
//     as an unsigned 16-bit column and capped at 255;
//   - positions go row by row from row 0, and within a row over the columns of the range that do not
//     lie beyond the last column;
//   - every position holds exactly one cell: the stored cell, or an empty cell;
//   - the positions end with the last stored cell inside the range. A stored cell inside the range but
//     beyond the last column is never shown, yet the walk reaches it: its row is filled with empty
//     cells to its end;
//   - a range without positions (last below first, or first beyond the last column) delivers nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sc5::oracle {

enum class Shape { Empty, Number, Error, Text };

// What the host receives at one position.
struct Shown {
    Shape shape = Shape::Empty;
    std::string text;               // Text: every character of it, whatever the pieces
    std::array<uint8_t, 8> value{};  // Number and Error: the double's bytes in file order; otherwise all 0
    // Text: the alignment code. The model states it only where the cell's own format fixes it; the
    // host's side always carries one.
    std::optional<uint16_t> alignment;
};

inline bool matches(const Shown& model, const Shown& host) {
    if (model.shape != host.shape || model.text != host.text || model.value != host.value) return false;
    return !model.alignment || model.alignment == host.alignment;
}

inline std::string describe(const Shown& s) {
    auto hex = [](const std::array<uint8_t, 8>& v) {
        std::string out;
        char b[4];
        for (uint8_t x : v) {
            std::snprintf(b, sizeof b, "%02x", x);
            out += b;
        }
        return out;
    };
    switch (s.shape) {
    case Shape::Empty: return "empty";
    case Shape::Number: return "number " + hex(s.value);
    case Shape::Error: return "error " + hex(s.value);
    case Shape::Text: break;
    }
    std::string out = "text of " + std::to_string(s.text.size());
    out += s.alignment ? ", alignment " + std::to_string(*s.alignment) : ", alignment not fixed";
    out += ": \"";
    for (char ch : s.text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += ch;
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        }
    }
    return out + "\"";
}

// ---- what each body form shows -------------------------------------------------------------------

inline constexpr uint8_t kAlternativeCoding = 16;
inline constexpr size_t kLabelRoom = 254;        // body bytes 5 to 258
inline constexpr size_t kDisplayTextRoom = 255;  // body bytes 4 to 258
inline constexpr size_t kTextRoom = 256;         // the most a cell's text can hold

inline std::string up_to_nul(const std::string& s) { return s.substr(0, s.find('\0')); }

// The text alignment code of a text whose marker character is `marker` (a label's prefix; '"' for string
// values), when the cell's own stored format states the text alignment; nothing when it leaves the
// alignment to the row, column or sheet. The alternative coding always states the first alignment; the
// first coding states it in bits 3 and 4 of the code.
inline std::optional<uint16_t> own_text_alignment(uint8_t code, uint8_t coding, char marker) {
    const int bits = coding == kAlternativeCoding ? 1 : (code >> 3) & 3;
    switch (bits) {
    case 1: return marker == '\'' ? 3 : 0;
    case 2: return 1;
    case 3: return 2;
    default: return std::nullopt;
    }
}

// A label: the prefix sets the alignment and is not shown; the text stops at a NUL, at the end of the
// body or after 254 characters. A NUL prefix shows the empty text.
inline Shown label_shows(char prefix, const std::string& text, uint8_t code, uint8_t coding) {
    Shown s;
    s.shape = Shape::Text;
    if (prefix != '\0') s.text = up_to_nul(text).substr(0, kLabelRoom);
    s.alignment = own_text_alignment(code, coding, prefix);
    return s;
}

// A display text: up to 255 characters, a grave accent shown as a full stop. Its alignment is that of a
// number, which the model leaves open.
inline Shown display_text_shows(const std::string& text) {
    Shown s;
    s.shape = Shape::Text;
    s.text = up_to_nul(text).substr(0, kDisplayTextRoom);
    std::replace(s.text.begin(), s.text.end(), '`', '.');
    return s;
}

inline std::string chars_of(const std::array<uint8_t, 10>& area, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) s.push_back(static_cast<char>(area[i]));
    return s;
}

// A value: the 10-byte value area and the body bytes after it (`after`), read by the kind in byte 9.
inline Shown value_shows(const std::array<uint8_t, 10>& area, const std::string& after, uint8_t code, uint8_t coding) {
    Shown s;
    switch (area[9]) {
    case 0:
    case 2: {
        const int exponent = ((area[7] & 0x7F) << 4) | (area[6] >> 4);
        s.shape = exponent == 0x7FF ? Shape::Error : Shape::Number;
        std::copy(area.begin(), area.begin() + 8, s.value.begin());
        return s;
    }
    case 1:
        s.shape = Shape::Text;
        s.alignment = own_text_alignment(code, coding, '"');
        if (area[0] != 1) {
            s.text = up_to_nul(chars_of(area, 1, 9));
            return s;
        }
        // A long string: five characters in the value area, then at most byte 7 further characters from
        // the body, ending early at a NUL, at the end of the body or when the text is full. A NUL among
        // the five ends the text there.
        s.text = up_to_nul(chars_of(area, 1, 6));
        if (s.text.size() == 5) {
            const size_t more = std::min<size_t>({area[7], after.size(), kTextRoom - 5});
            s.text += up_to_nul(after.substr(0, more));
        }
        return s;
    case 4:
        s.shape = Shape::Text;
        s.alignment = own_text_alignment(code, coding, '"');
        s.text = up_to_nul(chars_of(area, 0, 9));
        return s;
    case 8:
    case 22: s.shape = Shape::Error; return s;
    default:
        // Nothing to show: an empty text, whose alignment no format decides.
        s.shape = Shape::Text;
        return s;
    }
}

// ---- the walk over a sheet -----------------------------------------------------------------------

// One stored cell; `origin` is the caller's own tag for the body it wrote (for counts and messages).
struct StoredCell {
    int row = 0;
    int col = 0;  // a next-cell record after column 255 lands on 256
    Shown shows;
    int origin = 0;
};

struct SheetModel {
    int16_t col_count = 0;           // the count that holds for the sheet: its own size record's, else the header's
    std::vector<StoredCell> cells;   // in file order: rows ascending, columns ascending within a row
};

inline uint16_t last_column(int16_t col_count) {
    const int16_t last = col_count > 0 ? static_cast<int16_t>(col_count - 1) : col_count;
    return std::min<uint16_t>(static_cast<uint16_t>(last), 255);
}

struct Position {
    int row = 0;
    int col = 0;
    const StoredCell* stored = nullptr;  // null: an empty cell
};

// Every position that the walk delivers on `sheet` for the range first..last, in order.
inline std::vector<Position> expected_positions(const SheetModel& sheet, uint16_t first, uint16_t last) {
    const uint16_t max_col = last_column(sheet.col_count);
    if (last < first || first > max_col) return {};
    const int hi = std::min(last, max_col);
    std::map<std::pair<int, int>, const StoredCell*> at;
    std::optional<std::pair<int, int>> end;
    for (const StoredCell& c : sheet.cells) {
        if (c.col < first || c.col > last) continue;
        const std::pair<int, int> reach = c.col <= max_col ? std::pair{c.row, c.col} : std::pair{c.row, hi};
        if (c.col <= max_col) at[{c.row, c.col}] = &c;
        if (!end || reach > *end) end = reach;
    }
    std::vector<Position> out;
    if (!end) return out;
    for (int row = 0; row <= end->first; ++row)
        for (int col = first; col <= hi && std::pair{row, col} <= *end; ++col) {
            const auto it = at.find({row, col});
            out.push_back({row, col, it == at.end() ? nullptr : it->second});
        }
    return out;
}

}  // namespace sc5::oracle
