// cell_assembler.cpp - rows and sheets for the writers out of positioned cells.
#include "cell_assembler.h"

#include <algorithm>
#include <stdexcept>

namespace sc5 {

// A host of ours reads straight through, so a read that does not continue the previous one is a fault.
CellAssembler::CellAssembler(SheetWriter& writer, AssemblySettings settings)
    : writer_(writer), settings_(settings), decoder_(*this, ReadOrder::Straight) {}

void CellAssembler::sheet_begin(const SheetDescription& sheet) {
    layout_ = SheetLayout{};
    static_cast<SheetDescription&>(layout_) = sheet;
    row_ = -1;
    shown_ = settings_.only_sheets.empty() ||
             std::binary_search(settings_.only_sheets.begin(), settings_.only_sheets.end(), layout_.index);
    if (!shown_) return;
    layout_.span_within(settings_.range, &layout_.first, &layout_.last);
    row_cells_.assign(layout_.shown_count(), Cell{});
    writer_.begin_sheet(layout_);
}

// A sheet that is not shown gets a range without columns: the filter then reads past it at once. The
// decoder places every cell within the range answered, so each lands in the row held.
std::optional<ColumnSpan> CellAssembler::columns_wanted(const SheetDescription&) {
    if (!shown_) return ColumnSpan{1, 0};
    return settings_.range;
}

int32_t CellAssembler::cell(const PositionedCell& positioned) {
    if (positioned.row != row_) {
        if (positioned.row < row_)
            throw std::runtime_error("the filter delivered row " + std::to_string(positioned.row) + " after row " +
                                     std::to_string(row_));
        flush_row();
        row_ = positioned.row;
    }
    Cell& cell = row_cells_[positioned.col - layout_.first];
    cell.kind = positioned.kind;
    cell.alignment = positioned.alignment;
    // A row's cells are cleared when it is handed on, so number cells (most) have no text to copy.
    if (!positioned.text.empty() || !cell.text.empty()) cell.text = positioned.text;
    cell.data = positioned.data;

    if (settings_.cancel && settings_.cancel->load(std::memory_order_relaxed)) return SC5_STOP;
    if (settings_.stop_every && ++since_stop_ >= settings_.stop_every) {
        since_stop_ = 0;
        return SC5_STOP;
    }
    return 0;
}

void CellAssembler::flush_row() {
    if (row_ < 0) return;
    writer_.row(row_, row_cells_);
    for (Cell& c : row_cells_) c.clear();
}

std::optional<std::string> CellAssembler::cut_cell() const {
    const std::optional<CellPlace>& place = decoder_.cut_cell();
    if (!place || place->col >= layout_.columns.size()) return std::nullopt;
    return layout_.columns[place->col].name + std::to_string(place->row + 1);
}

void CellAssembler::sheet_end(const SheetDescription&, int) {
    if (shown_) {
        flush_row();
        writer_.end_sheet();
    }
    shown_ = false;
    row_ = -1;
}

}  // namespace sc5
