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

// Describes and reads every sheet of an opened instance (the host core takes each read's start from
// the save block). Returns the number of sheets. Throws StreamInterrupted when `cancel` is set and
// std::runtime_error when the filter stops without progress.
int stream_workbook(sc5::Instance& inst, CellAssembler& assembler, const std::atomic<bool>* cancel);

}  // namespace sc5view
