// cell_assembler.cpp - rows and sheets for the writers out of positioned cells.
#include "cell_assembler.h"

#include <algorithm>
#include <stdexcept>

namespace sc5view {

namespace {

CellKind kind_of(sc5::CellKind kind) {
    switch (kind) {
    case sc5::CellKind::Text: return CellKind::Text;
    case sc5::CellKind::Number: return CellKind::Number;
    case sc5::CellKind::Error: return CellKind::Error;
    case sc5::CellKind::Empty: break;
    }
    return CellKind::Empty;
}

}  // namespace

// sc5view reads straight through, so a read that does not continue the previous one is a fault.
CellAssembler::CellAssembler(SheetWriter& writer, AssemblySettings settings)
    : writer_(writer), settings_(settings), decoder_(*this, sc5::ReadOrder::Straight) {}

void CellAssembler::sheet_begin(const sc5::SheetInfo& sheet) {
    layout_ = SheetLayout{};
    layout_.index = sheet.index;
    layout_.section_type = sheet.section_type;
    layout_.date_base = DateBase{sheet.date_base_day, sheet.date_base_flags};
    for (const sc5::SheetColumn& c : sheet.columns) layout_.columns.push_back(Column{c.name, c.width});
    row_ = -1;
    shown_ = settings_.only_sheets.empty() ||
             std::binary_search(settings_.only_sheets.begin(), settings_.only_sheets.end(), layout_.index);
    if (!shown_) return;
    const unsigned described_last = layout_.columns.empty() ? 0 : static_cast<unsigned>(layout_.columns.size() - 1);
    layout_.first = settings_.range.first;
    layout_.last = std::min<unsigned>(settings_.range.last, described_last);
    if (layout_.columns.empty()) {
        layout_.first = 1;
        layout_.last = 0;
    }
    row_cells_.assign(layout_.shown_count(), Cell{});
    writer_.begin_sheet(layout_);
}

// A sheet that is not shown gets a range without columns: the filter then reads past it at once.
std::optional<sc5::ColumnSpan> CellAssembler::columns_wanted(const sc5::SheetInfo&) {
    if (!shown_) return sc5::ColumnSpan{1, 0};
    return sc5::ColumnSpan{settings_.range.first, settings_.range.last};
}

int32_t CellAssembler::cell(const sc5::PositionedCell& positioned) {
    if (!shown_ || positioned.col < layout_.first || positioned.col > layout_.last)
        throw std::runtime_error("the filter delivered a cell outside the columns it was asked for");
    if (positioned.row != row_) {
        if (positioned.row < row_)
            throw std::runtime_error("the filter delivered row " + std::to_string(positioned.row) + " after row " +
                                     std::to_string(row_));
        flush_row();
        row_ = positioned.row;
    }
    Cell& cell = row_cells_[positioned.col - layout_.first];
    cell.kind = kind_of(positioned.kind);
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
    const std::optional<sc5::CellPlace>& place = decoder_.cut_cell();
    if (!place || place->col >= layout_.columns.size()) return std::nullopt;
    return layout_.columns[place->col].name + std::to_string(place->row + 1);
}

void CellAssembler::sheet_end(const sc5::SheetInfo&, int) {
    if (shown_) {
        flush_row();
        writer_.end_sheet();
    }
    shown_ = false;
    row_ = -1;
}

}  // namespace sc5view
