// cell_assembler.h - turns the filter's output calls into positioned cells, row by row.
//
// The calls carry no positions. The assembler knows them anyway: it answers the column-range query
// itself, learns the sheet's columns from the description, and is told the walk's position from the
// save block before every read. The filter delivers every position of the range, row by row, from that
// position on, each followed by a cell break, so the next position is the first in-range one at or
// after the walk's: after column `last` (or the sheet's last column) comes column `first` of the next
// row. A row goes to the writer as soon as a cell of a later row arrives or the sheet ends, so only
// one row is ever held.
#pragma once

#include "column_names.h"
#include "sheet.h"

#include "sc5host.h"

#include <atomic>
#include <optional>

namespace sc5view {

struct AssemblySettings {
    ColumnRange range;
    std::optional<int> only_sheet;              // from 0; other sheets are passed over unseen
    uint64_t stop_every = 0;                    // stop the read after this many cells (0: never)
    const std::atomic<bool>* cancel = nullptr;  // when set, the next cell break stops the read
};

class CellAssembler : public sc5::OutputSink {
public:
    CellAssembler(SheetWriter& writer, AssemblySettings settings);

    int32_t on_call(const sc5::OutputCall& call) override;
    bool answer_range(uint32_t* range) override;

    // The walk's position from the save block, before a read.
    void resume_at(int16_t row, uint16_t col);

    // Sheets described so far.
    int sheets_seen() const { return sheets_seen_; }
    // The end break of the sheet being read: 0 while it runs, then 2 (last sheet) or 3.
    int end_break() const { return end_break_; }
    // Cells delivered since the start.
    uint64_t cells() const { return cells_; }

private:
    struct Position {
        int32_t row = 0;
        unsigned col = 0;
    };

    void describe(const sc5::OutputCall& call);
    void columns_end();
    void place(Cell&& cell);
    void flush_row();
    void end_sheet(int kind);
    int32_t after_cell();

    SheetWriter& writer_;
    AssemblySettings settings_;
    SheetLayout layout_;
    bool shown_ = false;       // the current sheet goes to the writer
    bool positioned_ = false;  // next_ is known for the current sheet
    int sheets_seen_ = 0;
    int end_break_ = 0;
    uint64_t cells_ = 0;
    uint64_t since_stop_ = 0;

    Position next_;          // where the next delivered cell stands
    std::vector<Cell> row_cells_;
    int32_t row_ = -1;       // the row held in row_cells_, -1 for none
    Cell pending_;           // a text whose further pieces are still to come
    bool text_open_ = false;
};

}  // namespace sc5view
