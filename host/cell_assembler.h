// cell_assembler.h - rows of cells for a SheetWriter, out of the host core's positioned cells.
//
// The CellDecoder places every cell the filter delivers (the walk rule lives there); the assembler
// adds what a writer needs: it answers the column-range query from the settings (a range without
// columns for a sheet that is not shown, so the filter passes it over), keeps the row being delivered
// and hands it to the writer as soon as a cell of a later row arrives or the sheet ends, so only one row
// is ever held, and stops the read after every so many cells or on cancel.
#pragma once

#include "cell_decoder.h"
#include "sc5host.h"
#include "sheet_data.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace sc5 {

struct AssemblySettings {
    ColumnSpan range;
    std::vector<int> only_sheets;               // from 0, sorted; other sheets are passed over unseen (empty: all)
    uint64_t stop_every = 0;                    // stop the read after this many cells (0: never)
    const std::atomic<bool>* cancel = nullptr;  // when set, the next cell break stops the read
};

class CellAssembler : public OutputSink, private CellHandler {
public:
    CellAssembler(SheetWriter& writer, AssemblySettings settings);

    int32_t on_call(const OutputCall& call) override { return decoder_.on_call(call); }
    int32_t on_break(uint32_t kind, uint32_t info) override { return decoder_.on_break(kind, info); }
    int32_t on_data_cell(const DataCell& cell) override { return decoder_.on_data_cell(cell); }
    int32_t on_text(const TextCell* cell, std::string_view piece, uint16_t more) override {
        return decoder_.on_text(cell, piece, more);
    }
    bool answer_range(uint32_t* range) override { return decoder_.answer_range(range); }
    void on_query(const OutputCall& call) override { decoder_.on_query(call); }

    // Sheets described so far.
    int sheets_seen() const { return decoder_.sheets_seen(); }
    // Cells delivered since the start.
    uint64_t cells() const { return decoder_.cells(); }
    // The name (B7) of the cell whose record the end of the file cut, left out, when that ended the
    // sheet read last.
    std::optional<std::string> cut_cell() const;

private:
    void sheet_begin(const SheetDescription& sheet) override;
    std::optional<ColumnSpan> columns_wanted(const SheetDescription& sheet) override;
    int32_t cell(const PositionedCell& cell) override;
    void sheet_end(const SheetDescription& sheet, int kind) override;
    void flush_row();

    SheetWriter& writer_;
    AssemblySettings settings_;
    CellDecoder decoder_;
    SheetLayout layout_;
    bool shown_ = false;  // the current sheet goes to the writer
    uint64_t since_stop_ = 0;
    std::vector<Cell> row_cells_;
    int32_t row_ = -1;  // the row held in row_cells_, -1 for none
};

}  // namespace sc5
