// workbook_reader.cpp - the order of calls of one workbook: per sheet one description, then reads until
// the sheet's end break. A read that returns without one was stopped after a cell (by the assembler)
// and is simply repeated; the host core takes each read's start from the save block itself.
#include "workbook_reader.h"

namespace sc5view {

namespace {
// A directory holds at most 255 sheet positions; more sheet breaks than that mean a filter gone astray.
constexpr int kMaxSheets = 256;
}  // namespace

int stream_workbook(sc5::Instance& inst, CellAssembler& assembler, const std::atomic<bool>* cancel) {
    for (;;) {
        inst.section();
        for (;;) {
            const uint64_t before = assembler.cells();
            inst.read();
            if (assembler.end_break() != 0) break;
            if (cancel && cancel->load()) throw StreamInterrupted();
            if (assembler.cells() == before)
                throw std::runtime_error("the filter returned from a read without a cell or a sheet end");
        }
        if (assembler.end_break() == SC5_BREAK_LAST_SHEET) return assembler.sheets_seen();
        if (assembler.sheets_seen() >= kMaxSheets)
            throw std::runtime_error("the filter announced more than " + std::to_string(kMaxSheets) + " sheets");
    }
}

}  // namespace sc5view
