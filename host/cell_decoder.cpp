// cell_decoder.cpp - the walk rule applied to the output calls: a sheet's description, then per read
// the start from the save block and the range from the query, then one position per cell break.
#include "cell_decoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sc5 {

CellDecoder::CellDecoder(CellHandler& handler, ReadOrder order) : handler_(handler), order_(order) {}

int32_t CellDecoder::on_call(const OutputCall& call) {
    switch (call.routine) {
    case SC5_SO_DATA_CELL: return on_data_cell(call.data);
    case SC5_SO_TEXT_CELL: return on_text(&call.text_cell, call.text, static_cast<uint16_t>(call.arg2));
    case SC5_SO_MORE_TEXT: return on_text(nullptr, call.text, static_cast<uint16_t>(call.arg2));
    case SC5_SO_BREAK: return on_break(call.arg, call.arg2);
    default: describe(call); return 0;
    }
}

const SheetDescription& CellDecoder::sheet() const {
    static const SheetDescription none;
    return current_ ? *current_ : none;
}

bool CellDecoder::answer_range(uint32_t* range) {
    const std::optional<ColumnSpan> wanted = handler_.columns_wanted(sheet());
    if (!wanted) return false;
    *range = SC5_RANGE(wanted->first, wanted->last);
    return true;
}

void CellDecoder::on_query(const OutputCall& call) {
    if (call.arg == 1) start_read(call);
}

void CellDecoder::describe(const OutputCall& call) {
    switch (call.routine) {
    case SC5_SO_SECTION_TYPE:
        // A description that announces no date base has none (day 0).
        building_ = SheetDescription{};
        building_.index = call.from.sheet;
        building_.section_type = static_cast<uint16_t>(call.arg);
        building_.date_base = DateBase{0, 0};
        ++sheets_seen_;
        walking_ = false;
        counted_ = false;
        has_content_ = false;
        cut_cell_.reset();
        break;
    case SC5_SO_DATE_BASE:
        building_.date_base = DateBase{call.arg, static_cast<uint16_t>(call.arg2)};
        break;
    case SC5_SO_COLUMNS_BEGIN: building_.columns.clear(); break;
    case SC5_SO_COLUMN:
        building_.columns.push_back(
            Column{std::string(call.column.name, strnlen(call.column.name, sizeof call.column.name)),
                   call.column.width});
        break;
    case SC5_SO_COLUMNS_END:
        current_ = &(sheets_[building_.index] = building_);
        handler_.sheet_begin(*current_);
        break;
    default: break;
    }
}

// The walk covers the range the filter uses within the described columns of the save point's sheet; it
// starts at the save point, or at the range's first column of the row (the next row when the point lies
// past the range's end). A sheet without a description has no place for cells.
void CellDecoder::start_read(const OutputCall& query) {
    has_content_ = false;
    cut_cell_.reset();
    const auto found = sheets_.find(query.from.sheet);
    if (found == sheets_.end()) {
        walking_ = false;
        return;
    }
    // A straight read goes on with the sheet described last, so its cells land in the columns the
    // handler was given with that description.
    if (order_ == ReadOrder::Straight && current_ && current_ != &found->second)
        fault("the save block names sheet " + std::to_string(query.from.sheet) + " where sheet " +
              std::to_string(current_->index) + " was described last");
    if (current_ != &found->second) counted_ = false;
    current_ = &found->second;
    const ColumnSpan used{static_cast<uint16_t>(query.arg2 & 0xFFFFu), static_cast<uint16_t>(query.arg2 >> 16)};
    current_->span_within(used, &first_, &last_);

    Position at{query.from.row, query.from.col};
    if (at.row < 0) {
        // The walk left the sheet's last row: the sheet is over and the read sends only its end break.
        at = Position{kRowsPerSheet, first_};
    } else if (at.col < first_) {
        at.col = first_;
    } else if (at.col > last_) {
        at.row += 1;
        at.col = first_;
    }
    if (order_ == ReadOrder::Straight && counted_ && at != next_)
        fault("the save block names row " + std::to_string(at.row) + " column " + std::to_string(at.col) +
              " where the cells counted reach row " + std::to_string(next_.row) + " column " +
              std::to_string(next_.col));
    next_ = at;
    walking_ = true;
}

void CellDecoder::placement_fault(bool closing) const {
    if (closing && !current_) fault("the filter delivered a cell before the sheet's description");
    if (!walking_ || first_ > last_ || next_.col < first_ || next_.col > last_)
        fault("the filter delivered a cell outside the columns it was asked for");
    fault("the filter delivered a cell past the sheet's last row");
}

// A position's content: a data cell, or a text in one or more pieces. A piece that comes without its
// first one still makes a text, so no character is lost.
int32_t CellDecoder::on_text(const TextCell* cell, std::string_view piece, uint16_t) {
    if (!cell && has_content_ && pending_.kind == CellKind::Text) {
        pending_.text += piece;
        return 0;
    }
    pending_.kind = CellKind::Text;
    pending_.alignment = cell ? cell->alignment : 0;
    pending_.text = piece;
    pending_.data = DataCell{};
    has_content_ = true;
    return 0;
}

// A content that no cell break closed (the sheet ended right after it) is still a cell of its position,
// except an empty data cell: that is how the filter leaves out a cell whose record the end of the file
// cut, ending the sheet on its position. It is noted, not handed on.
void CellDecoder::end_sheet(int kind) {
    if (has_content_) {
        if (!placeable()) placement_fault(false);
        has_content_ = false;
        if (pending_.kind == CellKind::Empty && pending_.data.cell_kind == SC5_CELL_EMPTY) {
            cut_cell_ = CellPlace{next_.row, static_cast<uint16_t>(next_.col)};
        } else {
            pending_.row = next_.row;
            pending_.col = static_cast<uint16_t>(next_.col);
            handler_.cell(pending_);
        }
    }
    walking_ = false;
    counted_ = false;
    handler_.sheet_end(sheet(), kind);
}

void CellDecoder::fault(const std::string& what) const { throw std::runtime_error(what); }

}  // namespace sc5
