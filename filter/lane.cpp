// lane.cpp - the lane through the cells a sheet mostly holds.
//
// Most records of a sheet are the very cell the walk stands on, lying whole in the reader's buffer: a
// cell record naming the walk's column, or a next-cell record, on the row the last row record named.
// The lane takes those (and the row records between them) straight from the buffer, without the
// general walk's search for the next cell, its waiting header and its byte fetch, and delivers each
// exactly as the general walk would: the same calls with the same records, the same save block after
// every cell (next_row and next_col name the cell, as the search would have set them) and the reader
// where the general walk leaves it at every output call. Anything else it leaves, unread, to the
// general walk: a record it does not take, one that crosses the buffer's end, a body shorter than the
// fields a cell is read from (which the general walk reads past the record), a long string.
#include "lane.h"

#include "cells.h"
#include "display_codes.h"
#include "record_reader.h"
#include "walk.h"

#include <string.h>

namespace sc5_reader {

namespace {

// Takes a row record that lies whole in the buffer at `p`, `header` bytes of header and `len` of body,
// as read_row_record does.
void lane_row_record(Sc5Proc* proc, const uint8_t* p, int header, int len) {
    const uint8_t* body = p + header;
    proc->rec_type = REC_ROW;
    proc->rec_len = (int16_t)len;
    if (len >= 2) proc->save.rec_row = (int16_t)(uint16_t)(body[0] | body[1] << 8);
    proc->save.rec_col = 0;
    proc->row_fmt = 0;
    proc->row_fmt2 = 0;
    proc->fold_ready &= (uint8_t)~FOLD_ROW;
    if (len >= 3) convert_fmt(SEL_ROW, body[2], len >= 4 ? body[3] : 0, 0, proc);
}

// Puts the reader `n` bytes past `p`, which lies in the buffer `left` bytes before its end.
inline void lane_place(Sc5Proc* proc, const uint8_t* p, int left, int n) {
    proc->buf_ptr = (uint8_t*)p + n;
    proc->buf_left = (int16_t)(left - n);
}

// Whether the lane takes the cell whose body (`len` bytes after a cell record's column byte) lies at
// `body`: one whose every field lies in the body, and no long string (its further characters are
// counted against the body's length as they are fetched).
inline bool lane_takes(const uint8_t* body, int len) {
    if (len < CELL_LEAD) return false;
    const uint8_t attr = body[0];
    if ((attr & ATTR_KIND_MASK) == 0) return len >= LABEL_TEXT_START;
    if (attr & ATTR_DISPLAY_TEXT) return true;
    return len >= (int)CELL_LEAD + (int)SC5_VALUE_AREA &&
           !(body[CELL_LEAD + VALUE_KIND_BYTE] == VAL_STRING && body[CELL_LEAD] == LONG_STRING_MARK);
}

// Delivers the cell that lane_takes took, its body and record lying whole in the buffer, as
// deliver_cell does; `left_at_body` is the count of buffer bytes from the body on.
__attribute__((always_inline)) inline void lane_cell(Sc5Proc* proc, const CellOutputs& out, const uint8_t* body,
                                                     int len, int left_at_body) {
    const uint8_t attr = body[0];
    proc->cell_text[0] = '\0';
    proc->fetch_failed = 0;
    proc->rec_len = (int16_t)len;
    const uint8_t code = body[1];
    const bool alternative = body[2] == CELL_CODING_ALT;
    complete_pair(proc, code_first(alternative, code, attr), kCodePairs.second[alternative][code], cell_levels(proc));
    const bool value = (attr & ATTR_KIND_MASK) != 0 && !(attr & ATTR_DISPLAY_TEXT);
    const uint8_t kind = value ? body[CELL_LEAD + VALUE_KIND_BYTE] : 0xFF;  // lane_takes checked the length
    if (kind == VAL_NUMBER || kind == VAL_NUMBER_CLASS11) {
        // A number, the most common cell, as read_value takes it: the record is built in place.
        __builtin_memcpy(proc->cell_val, body + CELL_LEAD, SC5_VALUE_AREA);
        if (kind == VAL_NUMBER_CLASS11) proc->cell_fmt = (uint8_t)((proc->cell_fmt & 0xF0) | 11);
        DataCell data = {sizeof(DataCell), SC5_CELL_NUMBER, 0, {0, 0}, 0, 0, 0, 0, {0, 0}, {0}, {0}};
        data.alignment = (uint16_t)number_alignment(proc);
        if (take_double(data.value, proc) != 0) {
            // An error cell goes out from behind the value area, before the rest of the record is passed.
            data.cell_kind = SC5_CELL_ERROR;
            lane_place(proc, body, left_at_body, (int)CELL_LEAD + (int)SC5_VALUE_AREA);
            out.data(&data, out.user1, out.user2);
            lane_place(proc, body, left_at_body, len);
            return;
        }
        describe_number(&data, proc);
        lane_place(proc, body, left_at_body, len);
        out.data(&data, out.user1, out.user2);
        return;
    }
    CellRead cell;
    memset(&cell, 0, sizeof cell);
    cell.data.rec_size = sizeof cell.data;
    cell.text.rec_size = sizeof cell.text;
    lane_place(proc, body, left_at_body, CELL_LEAD);
    cell.count = CELL_LEAD;
    if ((attr & ATTR_KIND_MASK) == 0)
        read_label(proc, cell);
    else if (attr & ATTR_DISPLAY_TEXT)
        read_display_text(proc, cell);
    else
        read_value(proc, cell);
    lane_place(proc, body, left_at_body, len);
    if (cell.delivered) return;
    cell.text.reserved = 0;
    send_text(out, proc, &cell.text, cell.length);
}

}  // namespace

// Runs the lane from the walk's position. True when the host stopped the read after a cell; false
// when the lane leaves the walk to the general loop, at a position the lane has not delivered.
bool lane(Sc5Proc* proc, const CellOutputs& out, uint16_t first, uint16_t last, uint16_t last_col) {
    Sc5Save& s = proc->save;
    for (;;) {
        if (s.row < 0 || s.col < first || s.col > last || s.rec_col != s.col) return false;
        const uint8_t* p = proc->buf_ptr;
        const int left = proc->buf_left;
        if (left < 4) return false;
        const uint32_t word = load_le32(p);
        const uint32_t type = word & 0xFF;
        const uint32_t b1 = word >> 8 & 0xFF;
        const int header = b1 >= REC_LEN_LONG ? REC_HDR_LONG : REC_HDR_SHORT;
        const int len = b1 >= REC_LEN_LONG ? (int)((b1 - REC_LEN_LONG) << 8 | (word >> 16 & 0xFF)) : (int)b1;
        if (header + len > left) return false;
        if (type == REC_ROW) {
            lane_row_record(proc, p, header, len);
            lane_place(proc, p, left, header + len);
            continue;
        }
        const uint8_t* body = p + header;
        int body_len = len;
        if (type == REC_CELL) {
            if (len < 1 || body[0] != s.col) return false;
            ++body;
            --body_len;
        } else if (type != REC_NEXT_CELL) {
            return false;
        }
        if (s.rec_row != s.row || !lane_takes(body, body_len)) return false;
        proc->rec_type = (int16_t)type;
        note_next_cell(s);
        lane_cell(proc, out, body, body_len, left - (int)(body - p));
        leave_position(proc, last_col);
        if (out.brk(SC5_BREAK_CELL, 0, out.user1, out.user2) == SC5_STOP) return true;
    }
}

}  // namespace sc5_reader
