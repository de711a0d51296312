// cell_assembler.cpp - positions, rows and sheets out of output calls.
#include "cell_assembler.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sc5view {

CellAssembler::CellAssembler(SheetWriter& writer, AssemblySettings settings)
    : writer_(writer), settings_(settings) {}

bool CellAssembler::answer_range(uint32_t* range) {
    // A sheet that is not shown gets a range without columns: the filter then reads past it at once.
    *range = shown_ ? SC5_RANGE(settings_.range.first, settings_.range.last) : SC5_RANGE(1, 0);
    return true;
}

int32_t CellAssembler::on_call(const sc5::OutputCall& call) {
    switch (call.routine) {
    case SC5_SO_DATA_CELL: {
        Cell cell;
        cell.kind = call.data.cell_kind == SC5_CELL_NUMBER  ? CellKind::Number
                    : call.data.cell_kind == SC5_CELL_ERROR ? CellKind::Error
                                                            : CellKind::Empty;
        cell.alignment = call.data.alignment;
        cell.data = call.data;
        place(std::move(cell));
        return 0;
    }
    case SC5_SO_TEXT_CELL:
        if (text_open_) place(std::move(pending_));
        pending_.clear();
        pending_.kind = CellKind::Text;
        pending_.alignment = call.text_cell.alignment;
        pending_.text = call.text;
        text_open_ = true;
        if (call.arg2 == 0) place(std::move(pending_));
        return 0;
    case SC5_SO_MORE_TEXT:
        if (!text_open_) {
            pending_.clear();
            pending_.kind = CellKind::Text;
            text_open_ = true;
        }
        pending_.text += call.text;
        if (call.arg2 == 0) place(std::move(pending_));
        return 0;
    case SC5_SO_BREAK:
        if (call.arg == SC5_BREAK_CELL) return after_cell();
        end_sheet(static_cast<int>(call.arg));
        return 0;
    default: describe(call); return 0;
    }
}

void CellAssembler::describe(const sc5::OutputCall& call) {
    switch (call.routine) {
    case SC5_SO_SECTION_TYPE:
        layout_ = SheetLayout{};
        layout_.index = sheets_seen_++;
        layout_.section_type = static_cast<uint16_t>(call.arg);
        shown_ = false;
        end_break_ = 0;
        row_ = -1;
        positioned_ = false;
        break;
    case SC5_SO_DATE_BASE: layout_.date_base = DateBase{call.arg, static_cast<uint16_t>(call.arg2)}; break;
    case SC5_SO_COLUMNS_BEGIN: layout_.columns.clear(); break;
    case SC5_SO_COLUMN:
        layout_.columns.push_back(
            Column{std::string(call.column.name, strnlen(call.column.name, sizeof call.column.name)),
                   call.column.width});
        break;
    case SC5_SO_COLUMNS_END: columns_end(); break;
    default: break;
    }
}

void CellAssembler::columns_end() {
    shown_ = !settings_.only_sheet || *settings_.only_sheet == layout_.index;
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

void CellAssembler::resume_at(int16_t row, uint16_t col) {
    Position at{row, col};
    if (at.col < layout_.first) {
        at.col = layout_.first;
    } else if (at.col > layout_.last) {
        at.row += 1;
        at.col = layout_.first;
    }
    // Counting positions and reading the save block are two ways to the same place; a difference
    // means the cells would land in the wrong columns.
    if (positioned_ && (at.row != next_.row || at.col != next_.col))
        throw std::runtime_error("the save block names row " + std::to_string(at.row) + " column " +
                                 std::to_string(at.col) + " where the cells counted reach row " +
                                 std::to_string(next_.row) + " column " + std::to_string(next_.col));
    next_ = at;
    positioned_ = true;
}

void CellAssembler::place(Cell&& cell) {
    text_open_ = false;
    if (!shown_ || !layout_.has_columns() || next_.col < layout_.first || next_.col > layout_.last)
        throw std::runtime_error("the filter delivered a cell outside the columns it was asked for");
    if (next_.row != row_) {
        if (next_.row < row_)
            throw std::runtime_error("the filter delivered row " + std::to_string(next_.row) + " after row " +
                                     std::to_string(row_));
        flush_row();
        row_ = next_.row;
    }
    row_cells_[next_.col - layout_.first] = std::move(cell);
}

void CellAssembler::flush_row() {
    if (row_ < 0) return;
    writer_.row(row_, row_cells_);
    for (Cell& c : row_cells_) c.clear();
}

int32_t CellAssembler::after_cell() {
    if (text_open_) place(std::move(pending_));
    ++cells_;
    if (next_.col < layout_.last) {
        ++next_.col;
    } else {
        ++next_.row;
        next_.col = layout_.first;
    }
    if (settings_.cancel && settings_.cancel->load(std::memory_order_relaxed)) return SC5_STOP;
    if (settings_.stop_every && ++since_stop_ >= settings_.stop_every) {
        since_stop_ = 0;
        return SC5_STOP;
    }
    return 0;
}

void CellAssembler::end_sheet(int kind) {
    if (text_open_) place(std::move(pending_));
    if (shown_) {
        flush_row();
        writer_.end_sheet();
    }
    shown_ = false;
    row_ = -1;
    end_break_ = kind;
}

}  // namespace sc5view
