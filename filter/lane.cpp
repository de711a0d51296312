// lane.cpp - the lane through the cells a sheet mostly holds.
//
// Most records of a sheet are the very cell the walk stands on, lying whole in the reader's buffer: a
// cell record naming the walk's column, or a next-cell record, on the row the last row record named.
// The lane takes those (and the row records between them) straight from the buffer, without the
// general walk's search for the next cell, its waiting header and its byte fetch, and delivers each
// exactly as the general walk would: the same calls with the same records. It holds the walk's
// position, the reader's cursor and the row's levels in locals and writes them back to the instance
// only when it leaves (a stop, or a record it does not take), so that the save block is then what the
// general walk leaves there; per cell it stores only the walk's next position. Numbers are built and
// texts found in place: a text goes to the host from the buffer itself unless its characters change
// (a display text's grave accents), which only then are copied into cell_text. Anything else it leaves,
// unread, to the general walk: a record it does not take, one that crosses the buffer's end, a body
// shorter than the fields a cell is read from (which the general walk reads past the record), a long
// string.
#include "lane.h"

#include "display_codes.h"
#include "text_words.h"
#include "walk.h"

namespace sc5_reader {

namespace {

// Takes a row record whose `len` bytes of body lie at `body`, as read_row_record does.
void lane_row_record(Sc5Proc* proc, const uint8_t* body, int len) {
    if (len >= 2) proc->save.rec_row = (int16_t)(uint16_t)(body[0] | body[1] << 8);
    proc->save.rec_col = 0;
    proc->row_fmt = 0;
    proc->row_fmt2 = 0;
    proc->fold_ready &= (uint8_t)~FOLD_ROW;
    if (len >= 3) convert_fmt(SEL_ROW, body[2], len >= 4 ? body[3] : 0, 0, proc);
    refold(proc);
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

// The bytes of the reader's buffer from `at`, which lies in it, to the buffer's end: readable whether
// the file filled them or not.
inline int readable(const Sc5Proc* proc, const uint8_t* at) { return (int)(proc->buf + SC5_READER_BUF - at); }

inline uint16_t text_limit(int len) { return (uint16_t)(len < TEXT_LIMIT ? len : TEXT_LIMIT); }

// Delivers the cell that lane_takes took, its body of `len` bytes lying whole in the buffer, as
// deliver_cell does, with `levels` its row, column and sheet levels.
__attribute__((always_inline)) inline void lane_cell(Sc5Proc* proc, const CellOutputs& out, const Sc5Fold& levels,
                                                     const uint8_t* body, int len) {
    const uint8_t attr = body[0];
    const CellPair code = code_pair(body);
    CellPair pair = completed_pair(code.first, code.second, levels);
    TextCell cell = {sizeof(TextCell), 0, 0};
    const uint8_t* text = body;
    int n = 0;
    if ((attr & ATTR_KIND_MASK) == 0) {
        // A label: its prefix sets the alignment; a NUL prefix leaves the text empty.
        const uint8_t prefix = body[CELL_LEAD];
        cell.alignment = label_alignment(prefix, pair.second);
        text = body + LABEL_TEXT_START;
        if (prefix != 0) n = text_span(text, text_limit(len) - LABEL_TEXT_START, readable(proc, text), nullptr);
    } else if (attr & ATTR_DISPLAY_TEXT) {
        // A display text, aligned like a number; one that shows its grave accents as full stops goes
        // out from cell_text.
        cell.alignment = number_alignment(pair.second);
        text = body + CELL_LEAD;
        bool graves = false;
        n = text_span(text, text_limit(len) - CELL_LEAD, readable(proc, text), &graves);
        if (graves) {
            copy_shown(text, proc->cell_text, n);
            proc->cell_text[n] = '\0';
            text = (const uint8_t*)proc->cell_text;
        }
    } else {
        const uint8_t* area = body + CELL_LEAD;
        switch (area[VALUE_KIND_BYTE]) {
        case VAL_NUMBER_CLASS11: pair.first = as_date_class(pair.first); [[fallthrough]];
        case VAL_NUMBER: {
            // A number, the most common cell, built in place.
            DataCell data;
            __builtin_memset(&data, 0, sizeof data);
            data.rec_size = sizeof data;
            number_cell(&data, area, pair);
            out.data(&data, out.user1, out.user2);
            return;
        }
        case VAL_STRING:
            cell.alignment = label_alignment('"', pair.second);
            text = area + 1;
            n = text_span(text, 8, readable(proc, text), nullptr);
            break;
        case VAL_SHORT_TEXT:
            cell.alignment = label_alignment('"', pair.second);
            text = area;
            n = text_span(text, 9, readable(proc, text), nullptr);
            break;
        case VAL_ERROR:
        case VAL_ERROR2: {
            DataCell data = {sizeof(DataCell), SC5_CELL_ERROR, 0, {0, 0}, 0, 0, 0, 0, {0, 0}, {0}, {0}};
            data.alignment = number_alignment(pair.second);
            out.data(&data, out.user1, out.user2);
            return;
        }
        default: break;  // an empty text
        }
    }
    send_text(out, &cell, (const char*)text, (uint16_t)n);
}

}  // namespace

// Runs the lane from the walk's position. True when the host stopped the read after a cell; false
// when the lane leaves the walk to the general loop, at a position the lane has not delivered.
bool lane(Sc5Proc* proc, const CellOutputs& out, uint16_t first, uint16_t last, uint16_t last_col) {
    Sc5Save& s = proc->save;
    if (s.rec_col != s.col) return false;
    // In locals while the lane runs: the reader's cursor and the walk's position; the row the last row
    // record named and the column the walk's rec_col names are the walk's own while it takes cells.
    const uint8_t* p = proc->buf_ptr;
    const uint8_t* const end = p + proc->buf_left;
    int16_t row = s.row;
    uint16_t col = s.col;
    int16_t rec_row = s.rec_row;
    const uint16_t span = (uint16_t)(last - first);
    refold(proc);
    bool stopped = false;
    bool rec_col_kept = false;  // a row record left rec_col at 0 short of the walk's column
    for (;;) {
        if (row < 0 || (uint16_t)(col - first) > span || end - p < 4) break;
        const uint32_t word = load_le32(p);
        const uint32_t type = word & 0xFF;
        const uint32_t b1 = word >> 8 & 0xFF;
        const int header = b1 >= REC_LEN_LONG ? REC_HDR_LONG : REC_HDR_SHORT;
        const int len = b1 >= REC_LEN_LONG ? (int)((b1 - REC_LEN_LONG) << 8 | (word >> 16 & 0xFF)) : (int)b1;
        if (header + len > end - p) break;
        const uint8_t* body = p + header;
        if (type == REC_ROW) {
            p = body + len;
            lane_row_record(proc, body, len);
            rec_row = s.rec_row;
            if (col != 0) {
                rec_col_kept = true;
                break;
            }
            continue;
        }
        int body_len = len;
        if (type == REC_CELL) {
            if (len < 1 || body[0] != col) break;
            ++body;
            --body_len;
        } else if (type != REC_NEXT_CELL) {
            break;
        }
        if (rec_row != row || !lane_takes(body, body_len)) break;
        p = body + body_len;
        s.next_row = row;
        s.next_col = col;
        lane_cell(proc, out, levels_at(proc, col), body, body_len);
        step_position(row, col, last_col);
        if (out.brk(SC5_BREAK_CELL, 0, out.user1, out.user2) == SC5_STOP) {
            stopped = true;
            break;
        }
    }
    proc->buf_ptr = (uint8_t*)p;
    proc->buf_left = (int16_t)(end - p);
    s.row = row;
    s.col = col;
    if (!rec_col_kept) s.rec_col = col;
    return stopped;
}

}  // namespace sc5_reader
