// workbook_reader.h - drives one filter instance through a whole workbook.
#pragma once

#include "cell_assembler.h"

#include "sc5host.h"

#include <atomic>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace sc5view {

// The read was given up because `cancel` was set; each host says so in its own terms.
class StreamInterrupted : public std::runtime_error {
public:
    StreamInterrupted() : std::runtime_error("interrupted") {}
};

// Describes and reads every sheet of an opened instance (the host core takes each read's start from
// the save block). Returns the number of sheets. Throws StreamInterrupted when `cancel` is set and
// std::runtime_error when the filter stops without progress.
int stream_workbook(sc5::Instance& inst, CellAssembler& assembler, const std::atomic<bool>* cancel);

// What a read of a whole workbook found.
struct WorkbookRead {
    int sheets = 0;
    // The sheets (from 0) that the end of the file ended rather than their own end record: the file is
    // cut short or damaged there, and cells of those sheets may be missing.
    std::vector<int> cut_sheets;
    // Of those, the sheets (from 0) on which the end of the file cut a cell's record, with the cell's
    // name (B7): that cell is left out, and the sheet ends there.
    std::map<int, std::string> cut_cells;
};

// stream_workbook, watching `file`, the instance's host file: a sheet during whose description or
// reading the filter met the end of the file (HostFile::reads_at_end) is one that the end of the file
// ended. The filter cannot say so itself: to it the end of the file ends a sheet as its end record does.
WorkbookRead read_workbook_watching(sc5::Instance& inst, CellAssembler& assembler, const sc5::HostFile& file,
                                    const std::atomic<bool>* cancel);

// The same order of calls one read at a time, for a host that must return between reads (a page that
// keeps drawing while a large workbook streams). The functions above run it to the end.
class WorkbookWalk {
public:
    // `file`, when given, is the instance's host file, watched for reads that meet its end.
    WorkbookWalk(sc5::Instance& inst, CellAssembler& assembler, const sc5::HostFile* file = nullptr);

    // Describes the next sheet where one is due, then reads once. Returns done(). Throws
    // std::runtime_error when the filter stops without progress or announces too many sheets.
    bool step();
    bool done() const { return done_; }
    // What the walk has found so far; `sheets` is set once it is done.
    const WorkbookRead& result() const { return result_; }

private:
    sc5::Instance& inst_;
    CellAssembler& assembler_;
    const sc5::HostFile* file_;
    bool need_section_ = true;
    bool done_ = false;
    uint64_t ends_before_ = 0;  // the file's reads at its end when the current sheet was described
    WorkbookRead result_;
};

}  // namespace sc5view
