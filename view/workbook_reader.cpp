// workbook_reader.cpp - the order of calls of one workbook: per sheet one description, then reads until
// the sheet's end break. A read that returns without one was stopped after a cell (by the assembler)
// and is simply repeated; the host core takes each read's start from the save block itself. Watching
// the host file, it notes the sheets during which the filter met the end of the file.
#include "workbook_reader.h"

#include <utility>

namespace sc5view {

namespace {
// A directory holds at most 255 sheet positions; more sheet breaks than that mean a filter gone astray.
constexpr int kMaxSheets = 256;

WorkbookRead walk_workbook(sc5::Instance& inst, CellAssembler& assembler, const sc5::HostFile* file,
                           const std::atomic<bool>* cancel) {
    WorkbookWalk walk(inst, assembler, file);
    // A read that the assembler stopped at `cancel` returns without a sheet end.
    while (!walk.step())
        if (cancel && cancel->load() && assembler.end_break() == 0) throw StreamInterrupted();
    return walk.result();
}

}  // namespace

int stream_workbook(sc5::Instance& inst, CellAssembler& assembler, const std::atomic<bool>* cancel) {
    return walk_workbook(inst, assembler, nullptr, cancel).sheets;
}

WorkbookWalk::WorkbookWalk(sc5::Instance& inst, CellAssembler& assembler, const sc5::HostFile* file)
    : inst_(inst), assembler_(assembler), file_(file) {}

bool WorkbookWalk::step() {
    if (done_) return true;
    if (need_section_) {
        ends_before_ = file_ ? file_->reads_at_end() : 0;
        inst_.section();
        need_section_ = false;
    }
    const uint64_t before = assembler_.cells();
    inst_.read();
    if (assembler_.end_break() == 0) {
        if (assembler_.cells() == before)
            throw std::runtime_error("the filter returned from a read without a cell or a sheet end");
        return false;
    }
    if (file_ && file_->reads_at_end() != ends_before_) {
        const int sheet = assembler_.sheets_seen() - 1;
        result_.cut_sheets.push_back(sheet);
        if (std::optional<std::string> cell = assembler_.cut_cell()) result_.cut_cells[sheet] = std::move(*cell);
    }
    if (assembler_.end_break() == SC5_BREAK_LAST_SHEET) {
        result_.sheets = assembler_.sheets_seen();
        done_ = true;
        return true;
    }
    if (assembler_.sheets_seen() >= kMaxSheets)
        throw std::runtime_error("the filter announced more than " + std::to_string(kMaxSheets) + " sheets");
    need_section_ = true;
    return false;
}

WorkbookRead read_workbook_watching(sc5::Instance& inst, CellAssembler& assembler, const sc5::HostFile& file,
                                    const std::atomic<bool>* cancel) {
    return walk_workbook(inst, assembler, &file, cancel);
}

}  // namespace sc5view
