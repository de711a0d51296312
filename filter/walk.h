// walk.h - the walk's position: moving past a cell, and the position of the cell record it goes to
// next.
#pragma once

#include "vsd_sc5.h"

namespace sc5_reader {

// Moves the walk past its position. A row that would pass 32767 becomes negative: the sheet is over.
inline void leave_position(Sc5Proc* proc, uint16_t last_col) {
    Sc5Save& s = proc->save;
    if (s.col >= last_col) {
        s.col = 0;
        s.rec_col = 0;
        s.row = s.row == INT16_MAX ? INT16_MIN : (int16_t)(s.row + 1);
    } else {
        ++s.col;
        ++s.rec_col;
    }
}

// The cell record just read is the one the walk goes to next: the save block names its position, which
// the walk compares with its own to tell the empty cells before it.
inline void note_next_cell(Sc5Save& s) {
    s.next_row = s.rec_row;
    s.next_col = s.rec_col;
}

}  // namespace sc5_reader
