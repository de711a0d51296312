// cell_decoder.h - positioned cells and sheet events out of the filter's output calls.
//
// The filter's cells carry no row or column. Their positions follow from the walk: a read delivers
// every position of the column range, row by row, from the save point it starts at, an empty position
// as an empty cell, each position closed by a cell break; after the last stored cell of the sheet comes
// the sheet's end break. The decoder applies that rule once for every host: it takes each read's start
// from the save block (the host core reads it at the read's column-range query, so a host may return to
// any save point between reads), the range from the query's answer, and the columns from the sheet's
// description, and hands the host whole cells with their row and column. Descriptions are kept by
// sheet number, so a read that returns to a save point of a sheet described earlier places its cells
// too (its cells then follow without a new sheet_begin). A save block whose row is negative stands past
// the sheet's last row (32,767): the sheet is over, and its read places no cell.
#pragma once

#include "sc5host.h"
#include "sheet_data.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sc5 {

// A position of the walk.
struct CellPlace {
    int32_t row = 0;  // from 0
    uint16_t col = 0; // from 0
    bool operator==(const CellPlace&) const = default;
};

// One position of the walk and what the filter delivered there.
struct PositionedCell : Cell {
    int32_t row = 0;  // from 0
    uint16_t col = 0; // from 0
};

// What a host does with the decoded workbook.
class CellHandler {
public:
    virtual ~CellHandler() = default;
    // The sheet's description is complete; its cells follow.
    virtual void sheet_begin(const SheetDescription& sheet) = 0;
    // The columns the host wants of the sheet, asked at the start of every read (`sheet` is the one
    // described last); nothing leaves the filter's own range (every column). A span without columns
    // passes the sheet over.
    virtual std::optional<ColumnSpan> columns_wanted(const SheetDescription& sheet) {
        (void)sheet;
        return std::nullopt;
    }
    // One position of the walk. The result answers the position's cell break: SC5_STOP ends the read.
    virtual int32_t cell(const PositionedCell& cell) = 0;
    // The sheet ended with `kind`: SC5_BREAK_SHEET (another follows) or SC5_BREAK_LAST_SHEET.
    virtual void sheet_end(const SheetDescription& sheet, int kind) = 0;
};

// How reads follow one another.
enum class ReadOrder {
    // The host may return to any save point between reads: each read starts where its save block says.
    AnySavePoint,
    // The host reads straight through: a read that does not start where the previous one ended (counted
    // over the cells delivered), or on another sheet than the one described last, is a fault of the
    // filter, since its cells would land in wrong places.
    Straight,
};

// An output sink that decodes the calls of one instance. Faults of the delivery (a cell outside the
// range asked for, a cell before the sheet's description, a read that does not continue a straight
// read) throw std::runtime_error; the Instance holds such an exception until the filter has returned.
class CellDecoder : public OutputSink {
public:
    // Rows a sheet's walk can reach: the save block's row is 16-bit, and a row past the last one is
    // stored as a negative row.
    static constexpr int32_t kRowsPerSheet = 32768;

    explicit CellDecoder(CellHandler& handler, ReadOrder order = ReadOrder::AnySavePoint);

    int32_t on_call(const OutputCall& call) override;
    int32_t on_break(uint32_t kind, uint32_t info) final;
    int32_t on_data_cell(const DataCell& cell) final;
    int32_t on_text(const TextCell* cell, std::string_view piece, uint16_t more) final;
    bool answer_range(uint32_t* range) override;
    void on_query(const OutputCall& call) override;

    // The sheet read last, else the one described last (an empty one before any).
    const SheetDescription& sheet() const;
    // Sheets described so far.
    int sheets_seen() const { return sheets_seen_; }
    // Positions delivered since the start.
    uint64_t cells() const { return cells_; }
    // Where the end of the file cut a cell's record, when it ended the sheet read last: the filter left
    // that cell out (it sends an empty cell that no cell break closes, then the end break).
    const std::optional<CellPlace>& cut_cell() const { return cut_cell_; }

private:
    struct Position {
        int32_t row = 0;
        uint32_t col = 0;
        bool operator==(const Position&) const = default;
    };

    void describe(const OutputCall& call);
    bool placeable() const;
    // The fault of a cell without a place, `closing` its position (rather than left open at the end).
    [[noreturn]] void placement_fault(bool closing) const;
    void start_read(const OutputCall& query);
    int32_t close_position();
    void end_sheet(int kind);
    void advance();
    [[noreturn]] void fault(const std::string& what) const;

    CellHandler& handler_;
    ReadOrder order_;
    std::map<int, SheetDescription> sheets_;  // every complete description, by sheet number
    SheetDescription building_;               // the description under way
    const SheetDescription* current_ = nullptr;
    int sheets_seen_ = 0;
    uint64_t cells_ = 0;
    bool walking_ = false;    // a read of a described sheet has started: first_, last_ and next_ hold
    bool counted_ = false;    // next_ was reached by counting cells (it continues a read)
    uint32_t first_ = 1;      // the walk's columns on this sheet; first_ > last_: none
    uint32_t last_ = 0;
    Position next_;           // where the next delivered cell stands
    PositionedCell pending_;  // the content of the position being delivered
    bool has_content_ = false;
    std::optional<CellPlace> cut_cell_;
};

// The calls of every position, made here so that a sink holding a decoder takes them in its own.
inline int32_t CellDecoder::on_break(uint32_t kind, uint32_t) {
    if (kind == SC5_BREAK_CELL) return close_position();
    if (kind == SC5_BREAK_SHEET || kind == SC5_BREAK_LAST_SHEET) end_sheet(static_cast<int>(kind));
    return 0;
}

// A position's content: a data cell, or a text in one or more pieces (on_text).
inline int32_t CellDecoder::on_data_cell(const DataCell& cell) {
    pending_.kind = cell.cell_kind == SC5_CELL_NUMBER  ? CellKind::Number
                    : cell.cell_kind == SC5_CELL_ERROR ? CellKind::Error
                                                       : CellKind::Empty;
    pending_.alignment = cell.alignment;
    pending_.text.clear();
    pending_.data = cell;
    has_content_ = true;
    return 0;
}

// A delivered cell needs a place: a read under way (which a sheet's description began), within its
// columns, on a row of the sheet.
inline bool CellDecoder::placeable() const {
    return walking_ && next_.col >= first_ && next_.col <= last_ && next_.row < kRowsPerSheet;
}

inline void CellDecoder::advance() {
    counted_ = true;
    if (next_.col < last_) {
        ++next_.col;
    } else {
        ++next_.row;
        next_.col = first_;
    }
}

// The cell break closes the position: its cell goes to the host (an empty one when nothing came), and
// the walk moves on to the next position.
inline int32_t CellDecoder::close_position() {
    if (!placeable()) [[unlikely]]
        placement_fault(true);
    if (!has_content_) pending_.clear();
    pending_.row = next_.row;
    pending_.col = static_cast<uint16_t>(next_.col);
    has_content_ = false;
    ++cells_;
    advance();
    return handler_.cell(pending_);
}

}  // namespace sc5
