// record_reader.h - the reader's record framing over its buffer: headers read, records passed over or
// left, the waiting header stepped back over, and the small helpers every part of the reader uses. The
// buffer's own routines (xbfilbuf, xbseek, get_int, get_long, get_rec_len) are in record_reader.cpp.
#pragma once

#include "vsd_sc5.h"

namespace sc5_reader {

// A byte as stored in a byte field: the end of the file (-1) becomes 0xFF.
inline uint8_t get_u8(Sc5Proc* proc) { return (uint8_t)get_byte(proc); }

// A count from the file as the index of the last row or column.
inline int16_t last_index(int16_t count) { return count > 0 ? (int16_t)(count - 1) : count; }

// Sets the loaded sheet's last column, and with it the last column that the description and the walk
// use: max_col as unsigned, at most 255.
inline void set_max_col(Sc5Proc* proc, int16_t max_col) {
    proc->max_col = max_col;
    const uint16_t last = (uint16_t)max_col;
    proc->last_col = last < SC5_MAX_COLS - 1 ? last : (uint16_t)(SC5_MAX_COLS - 1);
}

inline uint16_t effective_last_col(const Sc5Proc* proc) { return proc->last_col; }

inline void unwait(Sc5Proc* proc);

// The host's part of a refill: the block after the buffer's read into the buffer, buf_base moved to it;
// answers its valid bytes (0 at the end or after a failed read). The buffer's other fields are left
// for take_block.
uint16_t read_next_block(Sc5Proc* proc);
// The reader's part: the buffer holds the `got` bytes of a block read at buf_base; answers the first
// byte, which it delivers, or -1 at the end, as xbfilbuf.
int32_t take_block(Sc5Proc* proc, uint16_t got);

// Records the reading position and the current row's format pair in the save block: everything the
// cells after this point need besides the walk's own fields. With a cell record waiting, the position
// is the record's start, where a fresh read of its header begins.
inline void record_position(Sc5Proc* proc) {
    proc->save.save_pos = proc->waiting ? proc->rec_start : reader_tell(proc);
    proc->save.reserved[0] = proc->row_fmt;
    proc->save.reserved[1] = proc->row_fmt2;
}

// Takes the row format pair back from a save block.
inline void restore_row_format(Sc5Proc* proc) {
    proc->row_fmt = proc->save.reserved[0];
    proc->row_fmt2 = proc->save.reserved[1];
    proc->fold_ready &= (uint8_t)~FOLD_ROW;
}

// ---- record framing --------------------------------------------------------------------------------
//
// Every record is entered through read_header, which keeps where the record starts and ends, and left
// through skip_record (its body unread or read only in part) or leave_record (its body read).

// Reads a record's header; with `take_column`, a cell record's column byte as well, into rec_col (it
// counts as body: rec_len is then what follows it). The record's start is kept as the place to step back
// to: stepping back by the header's length would not do at the end of the file, where the position stops
// moving while the failed fetches still count. Its end is where its length says, also for a cell record
// of length 0, whose column byte is the next record's type byte: leaving it steps back over that byte.
// While the header lies in the buffer, it is taken as one little-endian word; only then does it answer
// true: a header taken so can be judged again without reading it again (its bytes are still in the
// buffer, so a fresh read could not come out otherwise, whatever the host file does meanwhile). A
// header that the end of the file cuts (its length or a cell record's column byte missing) is the end
// of the file: its record cannot be told, and a cell would land at a column made of a stand-in byte.
__attribute__((always_inline)) inline bool read_header(Sc5Proc* proc, bool take_column) {
    const int32_t start = reader_tell(proc);
    proc->rec_start = start;
    uint32_t header_len;
    if (proc->buf_left >= 4) {
        const uint32_t word = load_le32(proc->buf_ptr);
        const uint32_t first = word >> 8 & 0xFF;
        const bool long_form = first >= REC_LEN_LONG;
        header_len = long_form ? REC_HDR_LONG : REC_HDR_SHORT;
        proc->rec_type = (int16_t)(word & 0xFF);
        proc->rec_len = (int16_t)(long_form ? (first - REC_LEN_LONG) << 8 | (word >> 16 & 0xFF) : first);
        proc->rec_end = (int32_t)((uint32_t)start + header_len + (uint32_t)proc->rec_len);
        uint32_t taken = header_len;
        if (take_column && proc->rec_type == REC_CELL) {
            proc->save.rec_col = (uint16_t)(word >> (8 * header_len) & 0xFF);
            --proc->rec_len;
            ++taken;
        }
        proc->buf_ptr += taken;
        proc->buf_left = (int16_t)(proc->buf_left - (int16_t)taken);
        return true;
    }
    proc->fetch_failed = 0;
    proc->rec_type = (int16_t)get_byte(proc);
    const uint8_t first = get_u8(proc);
    header_len = first < REC_LEN_LONG ? REC_HDR_SHORT : REC_HDR_LONG;
    proc->rec_len = first < REC_LEN_LONG ? (int16_t)first : (int16_t)((first - REC_LEN_LONG) << 8 | get_u8(proc));
    proc->rec_end = (int32_t)((uint32_t)start + header_len + (uint32_t)proc->rec_len);
    if (take_column && proc->rec_type == REC_CELL) {
        const uint8_t column = get_u8(proc);
        --proc->rec_len;
        if (!proc->fetch_failed) proc->save.rec_col = column;
    }
    if (proc->fetch_failed) proc->rec_type = REC_EOF;
    return false;
}

// Moves the reader to `pos`: within the buffer by the cursor alone.
inline void reader_goto(Sc5Proc* proc, int32_t pos) {
    const int32_t ahead = (int32_t)((uint32_t)pos - (uint32_t)reader_tell(proc));
    if (ahead == 0) return;
    if (ahead > 0 && ahead <= proc->buf_left) {
        proc->buf_ptr += ahead;
        proc->buf_left = (int16_t)(proc->buf_left - ahead);
        return;
    }
    xbseek(pos, 0, proc);
}

// Passes over the rest of the current record.
inline void skip_record(Sc5Proc* proc) { reader_goto(proc, proc->rec_end); }

// Leaves a record whose body was read: at its end, unless reading its fields went past it (a body
// shorter than its fields), in which case the reader goes on from there.
inline void leave_record(Sc5Proc* proc) {
    if (reader_tell(proc) < proc->rec_end) reader_goto(proc, proc->rec_end);
}

// The header of the walk's next cell record goes back to the stream: the reader returns to the record's
// start, as if the header had not been read. Every entry point that reads or moves the reader outside
// the walk does this first, so that it finds the reader where a fresh read of the header would begin.
inline void unwait(Sc5Proc* proc) {
    if (!proc->waiting) return;
    proc->waiting = 0;
    proc->rec_len = 0;
    reader_goto(proc, proc->rec_start);
}

}  // namespace sc5_reader
