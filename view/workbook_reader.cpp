// workbook_reader.cpp - the order of calls of one workbook: per sheet one description, then reads until
// the sheet's end break. A read that returns without one was stopped after a cell (by the assembler)
// and is simply repeated; the host core takes each read's start from the save block itself. Watching
// the host file, it notes the sheets during which the filter met the end of the file.
#include "workbook_reader.h"

namespace sc5view {

namespace {
// A directory holds at most 255 sheet positions; more sheet breaks than that mean a filter gone astray.
constexpr int kMaxSheets = 256;

WorkbookRead walk_workbook(sc5::Instance& inst, CellAssembler& assembler, const sc5::HostFile* file,
                           const std::atomic<bool>* cancel) {
    WorkbookRead result;
    for (;;) {
        const uint64_t ends_before = file ? file->reads_at_end() : 0;
        inst.section();
        for (;;) {
            const uint64_t before = assembler.cells();
            inst.read();
            if (assembler.end_break() != 0) break;
            if (cancel && cancel->load()) throw StreamInterrupted();
            if (assembler.cells() == before)
                throw std::runtime_error("the filter returned from a read without a cell or a sheet end");
        }
        if (file && file->reads_at_end() != ends_before) result.cut_sheets.push_back(assembler.sheets_seen() - 1);
        if (assembler.end_break() == SC5_BREAK_LAST_SHEET) {
            result.sheets = assembler.sheets_seen();
            return result;
        }
        if (assembler.sheets_seen() >= kMaxSheets)
            throw std::runtime_error("the filter announced more than " + std::to_string(kMaxSheets) + " sheets");
    }
}

}  // namespace

int stream_workbook(sc5::Instance& inst, CellAssembler& assembler, const std::atomic<bool>* cancel) {
    return walk_workbook(inst, assembler, nullptr, cancel).sheets;
}

WorkbookRead read_workbook_watching(sc5::Instance& inst, CellAssembler& assembler, const sc5::HostFile& file,
                                    const std::atomic<bool>* cancel) {
    return walk_workbook(inst, assembler, &file, cancel);
}

}  // namespace sc5view
