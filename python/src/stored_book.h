// stored_book.h - a whole workbook as the filter delivered it, held in compact form: per sheet its
// layout and its non-empty cells in delivery order (row by row, columns ascending), texts already
// UTF-8 in one buffer. Reading fills it without touching Python, so the interpreter lock can be
// released for the whole read; Python objects are made from it only when asked for.
#pragma once

#include "sheet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sc5py {

struct StoredCell {
    int32_t row = 0;
    uint16_t column = 0;
    sc5view::CellKind kind = sc5view::CellKind::Empty;
    uint16_t alignment = 0;
    DataCell data{};          // Number and Error: the record as delivered
    double value = 0;         // Number and Error: the double of data's bytes
    uint32_t text_offset = 0; // Text: the UTF-8 text in StoredSheet::texts
    uint32_t text_length = 0;
};

struct StoredSheet {
    sc5view::SheetLayout layout;
    std::vector<StoredCell> cells;
    std::string texts;

    std::string_view text_of(const StoredCell& cell) const {
        return std::string_view(texts).substr(cell.text_offset, cell.text_length);
    }
    // One past the last row that holds a cell, 0 for a sheet without cells.
    int32_t row_count() const { return cells.empty() ? 0 : cells.back().row + 1; }
};

struct StoredBook {
    std::vector<std::shared_ptr<const StoredSheet>> sheets;
};

}  // namespace sc5py
