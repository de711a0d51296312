// sheet_data.h - a workbook as the host core delivers it: each sheet's description, the columns a read
// shows of it, and its cells row by row, for the writer of any host.
#pragma once

#include <sc5filter.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace sc5 {

enum class CellKind { Empty, Text, Number, Error };

// Alignment codes as the filter hands them over: numbers use 0 to 2, texts 0 to 3.
enum Alignment : uint16_t { kAlignLeft = 0, kAlignRight = 1, kAlignCentre = 2, kAlignRepeat = 3 };

// What the filter delivered at one position of the walk.
struct Cell {
    CellKind kind = CellKind::Empty;
    uint16_t alignment = kAlignLeft;
    std::string text;  // Text: every piece of the text, joined, as the filter gave it (code page 437)
    DataCell data{};   // Number and Error: the record as the filter gave it (zero when none came)

    // The double of a number (or error) cell, assembled from its bytes least significant first.
    double value() const {
        // Written out byte by byte, which compilers turn into one load where the machine's order
        // allows; every number a writer shows passes here.
        const uint8_t* b = data.value;
        const uint64_t bits = uint64_t{b[0]} | uint64_t{b[1]} << 8 | uint64_t{b[2]} << 16 | uint64_t{b[3]} << 24 |
                              uint64_t{b[4]} << 32 | uint64_t{b[5]} << 40 | uint64_t{b[6]} << 48 |
                              uint64_t{b[7]} << 56;
        // memcpy rather than std::bit_cast: not every toolchain we build with has bit_cast yet.
        double d;
        static_assert(sizeof d == sizeof bits, "a double is 8 bytes");
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    void clear();
};

struct Column {
    std::string name;
    uint32_t width = 9;
};

// The date base a sheet announces: a Julian day number and flags.
struct DateBase {
    uint32_t julian_day = SC5_DATE_BASE;
    uint16_t flags = SC5_DATE_BASE_FLAGS;
};

// Columns of a read, both ends included, as the column-range record holds them.
struct ColumnSpan {
    uint16_t first = 0;
    uint16_t last = 0xFFFF;
};

// A sheet as the filter describes it before its cells.
struct SheetDescription {
    int index = 0;  // from 0; headings show index + 1
    uint16_t section_type = 1;
    DateBase date_base;
    std::vector<Column> columns;  // every column the sheet describes

    // The columns of `span` that the sheet describes, as [first, last]; first > last when none.
    void span_within(ColumnSpan span, unsigned* first, unsigned* last) const;
};

// A sheet as a read delivers it: its description and the columns shown.
struct SheetLayout : SheetDescription {
    // The columns delivered: the host's range within the described ones; empty when first > last.
    unsigned first = 0;
    unsigned last = 0;

    bool has_columns() const { return first <= last; }
    size_t shown_count() const { return has_columns() ? last - first + 1 : 0; }
};

// Receives a workbook sheet by sheet. row() gets every row from the first delivered one to the last,
// in order, each with shown_count() cells: cells[i] is column layout.first + i.
class SheetWriter {
public:
    virtual ~SheetWriter() = default;
    virtual void begin_sheet(const SheetLayout& layout) = 0;
    virtual void row(int row, std::span<const Cell> cells) = 0;
    virtual void end_sheet() = 0;
    // The workbook is complete: write what remains and flush.
    virtual void finish() = 0;
};

}  // namespace sc5
