// walk.h - the walk's position: moving past a cell, and the position of the cell record it goes to
// next.
#pragma once

#include "vsd_sc5.h"

namespace sc5_reader {

// Moves a walk at (row, col) past its position; true when it went on to the next row. A row that
// would pass 32767 becomes negative: the sheet is over.
inline bool step_position(int16_t& row, uint16_t& col, uint16_t last_col) {
    if (col >= last_col) {
        col = 0;
        row = row == INT16_MAX ? INT16_MIN : (int16_t)(row + 1);
        return true;
    }
    ++col;
    return false;
}

// Moves the walk past its position; rec_col moves with the column.
inline void leave_position(Sc5Proc* proc, uint16_t last_col) {
    Sc5Save& s = proc->save;
    s.rec_col = step_position(s.row, s.col, last_col) ? 0 : (uint16_t)(s.rec_col + 1);
}

// The cell record just read is the one the walk goes to next: the save block names its position, which
// the walk compares with its own to tell the empty cells before it.
inline void note_next_cell(Sc5Save& s) {
    s.next_row = s.rec_row;
    s.next_col = s.rec_col;
}

}  // namespace sc5_reader
