// lane.h - the walk's lane: the cells a sheet mostly holds, taken straight from the reader's buffer.
#pragma once

#include "output_calls.h"

namespace sc5_reader {

// Runs the lane from the walk's position, calling the routines VwStreamRead looked up (`outputs`). True
// when the host stopped the read after a cell; false when the lane leaves the walk to the general
// loop, at a position the lane has not delivered.
bool lane(Sc5Proc* proc, uint16_t first, uint16_t last, uint16_t last_col);

}  // namespace sc5_reader
