// workbook_reader.h - drives one filter instance through a whole workbook.
#pragma once

#include "cell_assembler.h"

#include "sc5host.h"

#include <atomic>
#include <stdexcept>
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
};

// stream_workbook, watching `file`, the instance's host file: a sheet during whose description or
// reading the filter met the end of the file (HostFile::reads_at_end) is one that the end of the file
// ended. The filter cannot say so itself: to it the end of the file ends a sheet as its end record does.
WorkbookRead read_workbook_watching(sc5::Instance& inst, CellAssembler& assembler, const sc5::HostFile& file,
                                    const std::atomic<bool>* cancel);

}  // namespace sc5view
