// walk.cpp - cell streaming: the walk over a sheet's positions in the host's column range, the empty
// cells before each cell record, the breaks, and the stops the host makes after a cell (VwStreamRead,
// goto_next_cell).
//
// Rule of the walk: everything the cells after a stop depend on lives in the instance or its save block
// (row format pair included, copied into the block's reserved bytes by VwStreamTell), never in a local.
// The header of the cell record the walk goes to next is read once and kept (`waiting`) while the walk
// sends the empty cells before it, also across a stop. It stands for the record's start: VwStreamTell
// records that start as the position, and every other entry point that reads or moves the reader first
// steps back to it (`unwait`), so each finds the reader where a fresh read of the header would begin.
#include "walk.h"

#include "cells.h"
#include "lane.h"
#include "record_reader.h"
#include "worksheet.h"

using namespace sc5_reader;

namespace {

// A build for the tests' reference leaves the lane out: every cell goes through the general walk.
#ifdef SC5_GENERAL_WALK_ONLY
constexpr bool kLane = false;
#else
constexpr bool kLane = true;
#endif

}  // namespace

extern "C" {

namespace {

void read_row_record(Sc5Proc* proc) {
    if (proc->rec_len >= 2) proc->save.rec_row = get_int(proc);
    proc->save.rec_col = 0;
    proc->row_fmt = 0;
    proc->row_fmt2 = 0;
    proc->fold_ready &= (uint8_t)~FOLD_ROW;
    if (proc->rec_len >= 3) {
        const uint8_t code = get_u8(proc);
        const uint8_t second = proc->rec_len >= 4 ? get_u8(proc) : (uint8_t)0;
        convert_fmt(SEL_ROW, code, second, 0, proc);
    }
    leave_record(proc);
}

void end_of_sheet_marker(Sc5Proc* proc) { proc->save.rec_row = (int16_t)(proc->max_row + 1); }

// Whether the cell record just read is the next one the walk delivers.
bool cell_selected(const Sc5Proc* proc, uint16_t first, uint16_t last) {
    const Sc5Save& s = proc->save;
    if (s.rec_col > last) return false;
    if (s.rec_row == s.row) return s.rec_col >= s.col;
    return s.rec_row > s.row && s.rec_col >= first;
}

// Reads on to the end of the sheet: every record up to and including its sheet-end record, or to the
// end of the file.
void skip_rest_of_sheet(Sc5Proc* proc) {
    for (;;) {
        read_header(proc, false);
        if (proc->rec_type == REC_EOF) return;
        skip_record(proc);
        if (proc->rec_type == REC_SHEET_END) {
            end_of_sheet_marker(proc);
            return;
        }
    }
}

// Ends the sheet: moves to the next one when another follows, then sends the end break. The move also
// records where the next sheet's records begin, so a read that comes next without a description or a
// save point of the host's reloads the settings and goes on from there, not from a stale position.
void end_sheet(Sc5Proc* proc) {
    const bool more = proc->save.sheet < proc->last_sheet;
    if (more) {
        record_position(proc);
        proc->save.sheet = (int16_t)(proc->save.sheet + 1);
        proc->save.row = 0;
        proc->save.col = 0;
        proc->save.rec_col = 0;
        proc->save.rec_row = -1;
    }
    emit_break(proc, more ? SC5_BREAK_SHEET : SC5_BREAK_LAST_SHEET);
}



// Finds the next cell record the walk delivers and leaves its header read (`waiting`), with next_row and
// next_col naming its position, or leaves the reader at its start; false at the sheet's end. A record already waiting is judged again as a
// fresh read of its header would judge it: a cell record's column is its own byte again (the walk has
// moved rec_col on since), a next-cell record's is where the walk's rec_col now stands.
__attribute__((always_inline)) inline bool find_cell(Sc5Proc* proc, uint16_t first, uint16_t last) {
    Sc5Save& s = proc->save;
    if (proc->waiting) {
        if (proc->rec_type == REC_CELL) s.rec_col = proc->wait_col;
        if (cell_selected(proc, first, last)) {
            note_next_cell(s);
            return true;
        }
        proc->waiting = 0;
        skip_record(proc);
        ++s.rec_col;
    }
    for (;;) {
        bool kept = read_header(proc, true);
        while (proc->rec_type != REC_CELL && proc->rec_type != REC_NEXT_CELL) {
            switch (proc->rec_type) {
            case REC_ROW: read_row_record(proc); break;
            case REC_SHEET_END:
                skip_record(proc);
                end_of_sheet_marker(proc);
                return false;
            case REC_EOF: return false;
            default: skip_record(proc); break;
            }
            kept = read_header(proc, true);
        }
        if (cell_selected(proc, first, last)) {
            note_next_cell(s);
            if (kept) {
                proc->waiting = 1;
                proc->wait_col = (uint8_t)s.rec_col;
            } else {
                // A header that crossed the buffer's end is read again when it is needed: the host file
                // may since have failed or ended, which a fresh read must see.
                xbseek(proc->rec_start, 0, proc);
                proc->rec_len = 0;
            }
            return true;
        }
        skip_record(proc);
        ++s.rec_col;
    }
}

// Reads over what is left of the sheet and ends it: for a range that leaves the walk no position on
// it, and for a walk past the sheet's last row. VwStreamRead's answer.
int32_t pass_over_sheet(Sc5Proc* proc) {
    unwait(proc);
    skip_rest_of_sheet(proc);
    end_sheet(proc);
    return 0;
}

}  // namespace

// The exported step of the walk leaves the reader at the found record's start.
int32_t goto_next_cell(uint16_t first, uint16_t last, Sc5Proc* proc) {
    if (!find_cell(proc, first, last)) return -1;
    unwait(proc);
    return 0;
}

int32_t VwStreamRead(CharStream* stream, Sc5Proc* proc) {
    proc->hstream = stream;
    bound_outputs(proc);
    const CellOutputs& out = proc->outputs;
    uint32_t range = SC5_RANGE(0, 0xFFFF);
    out.query((uint16_t)1, &range, out.user1, out.user2);
    proc->read_range = range;

    // A save block of another sheet (put back, or left by the move at a sheet break) names the position
    // and the row format pair to go on with.
    if (proc->save.sheet != proc->info_sheet) {
        proc->waiting = 0;
        restore_row_format(proc);
        load_sheet_of_save_block(proc, proc->save.save_pos);
    }
    // A range that leaves the walk no position on this sheet passes the sheet over.
    if ((uint16_t)(range >> 16) < (uint16_t)range || (uint16_t)range > effective_last_col(proc))
        return pass_over_sheet(proc);

    Sc5Save& s = proc->save;
    for (;;) {
        // The range and the last column are read from the instance again after every output call.
        const uint16_t first = (uint16_t)proc->read_range;
        const uint16_t last = (uint16_t)(proc->read_range >> 16);
        if (kLane && !proc->waiting && lane(proc, first, last, effective_last_col(proc))) return 0;
        if (s.row < 0) return pass_over_sheet(proc);
        if (s.col < first || s.col > last) {
            leave_position(proc, effective_last_col(proc));
            continue;
        }
        if (!find_cell(proc, first, last)) {
            end_sheet(proc);
            return 0;
        }
        if (s.row < s.next_row || s.col < s.next_col) {
            out.data(&kEmptyCell, out.user1, out.user2);
        } else if (proc->waiting ? deliver_cell(proc) : read_cell(proc)) {
            // The end of the file cut the cell: the sheet ends on its position, as at the end.
            end_sheet(proc);
            return 0;
        }
        leave_position(proc, effective_last_col(proc));
        // A stop keeps a waiting record's header: the next read goes on with it (resuming after every
        // cell costs no second read of the header).
        if (out.brk(SC5_BREAK_CELL, 0, out.user1, out.user2) == SC5_STOP) return 0;
    }
}

}  // extern "C"
