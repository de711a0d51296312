// stored_book.h - a whole workbook as the filter delivered it, held in compact form: per sheet its
// layout and its non-empty cells in delivery order (row by row, columns ascending), texts already
// UTF-8 in one buffer. Reading fills it without touching Python, so the interpreter lock can be
// released for the whole read; Python objects are made from it only when asked for.
#pragma once

#include "sheet.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sc5py {

// 24 bytes a cell: a workbook of a million cells is held in 24 MB besides its texts.
struct StoredCell {
    int32_t row = 0;
    uint16_t column = 0;
    uint8_t kind_code = 0;           // a sc5view::CellKind
    uint8_t alignment = 0;           // 0 to 3
    // Number: the display description as delivered.
    uint16_t display_type = 0;
    uint16_t display_detail = 0;
    uint32_t display_flags = 0;
    union {
        double value;                // Number and Error: the double of the delivered bytes
        struct {
            uint32_t offset;         // Text: the UTF-8 text in StoredSheet::texts
            uint32_t length;
        } text;
    };

    StoredCell() : value(0) {}
    sc5view::CellKind kind() const { return static_cast<sc5view::CellKind>(kind_code); }
    // The display description as the record the rendering library reads.
    DataCell data() const;
    // The double's 8 bytes as delivered, least significant first.
    void value_bytes(uint8_t out[8]) const;
};
static_assert(sizeof(StoredCell) == 24, "a stored cell stays small");

// The cells of a sheet in blocks of a fixed size: growing never copies nor frees, and the blocks are
// small enough for the allocator to serve from its pools, so threads reading workbooks side by side do
// not queue on the kernel for fresh pages.
class CellStore {
public:
    static constexpr size_t kBlock = 4096;  // 96 KiB

    void push_back(const StoredCell& cell) {
        if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<StoredCell[]>(kBlock));
        blocks_.back()[size_ % kBlock] = cell;
        ++size_;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const StoredCell& operator[](size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    const StoredCell& back() const { return (*this)[size_ - 1]; }

    class Iterator {
    public:
        Iterator(const CellStore& store, size_t at) : store_(&store), at_(at) {}
        const StoredCell& operator*() const { return (*store_)[at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        const CellStore* store_;
        size_t at_;
    };
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, size_); }

private:
    std::vector<std::unique_ptr<StoredCell[]>> blocks_;
    size_t size_ = 0;
};

struct StoredSheet {
    sc5view::SheetLayout layout;
    CellStore cells;
    std::string texts;
    // The rows the filter delivered, from row 0: one past the last row holding a cell, or a later one
    // where a cell right of the described columns still brought its row's empty positions.
    int32_t rows_delivered = 0;

    std::string_view text_of(const StoredCell& cell) const {
        return std::string_view(texts).substr(cell.text.offset, cell.text.length);
    }
    // One past the last row that holds a cell, 0 for a sheet without cells.
    int32_t row_count() const { return cells.empty() ? 0 : cells.back().row + 1; }
};

struct StoredBook {
    std::vector<std::shared_ptr<const StoredSheet>> sheets;  // the sheets read, in order
    int sheets_in_workbook = 0;                              // read or passed over
    // Empty, or the report of the sheets the end of the file ended before their end records: the
    // workbook is cut short or damaged, and the sheets hold only what could be read.
    std::string damage;
    // The read's findings the report is made of, for a report of other sheets shown (a write of some).
    std::vector<int> cut_sheets;
    std::map<int, std::string> cut_cells;
};

}  // namespace sc5py
