// workbook_reader.h - drives one filter instance through a whole workbook.
#pragma once

#include "cell_assembler.h"

#include "sc5host.h"

#include <atomic>
#include <stdexcept>

namespace sc5view {

// The read was given up because `cancel` was set; each host says so in its own terms.
class StreamInterrupted : public std::runtime_error {
public:
    StreamInterrupted() : std::runtime_error("interrupted") {}
};

// Describes and reads every sheet of an opened instance, telling the assembler the walk's position
// from the save block before each read. Returns the number of sheets. Throws StreamInterrupted when
// `cancel` is set and std::runtime_error when the filter stops without progress.
int stream_workbook(sc5::Instance& inst, CellAssembler& assembler, const std::atomic<bool>* cancel);

}  // namespace sc5view
