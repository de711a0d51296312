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
// (a display text's grave accents), which only then are copied into cell_text. A cell record that
// crosses the buffer's end it pieces together in `piece` after exactly the refill that the general
// walk's byte fetch would make there (piece_across). Anything else it leaves, unread, to the general
// walk: a record it does not take, a body shorter than the fields a cell is read from (which the
// general walk reads past the record), a long string.
#include "lane.h"

#include "display_codes.h"
#include "record_reader.h"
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

inline uint16_t text_limit(int len) { return (uint16_t)(len < TEXT_LIMIT ? len : TEXT_LIMIT); }

// Whether the general walk's fetches for the cell whose body (`len` bytes after a cell record's column
// byte) starts at `body` reach `end`, the end of the buffer's valid bytes, which the record crosses:
// whether the general walk refills the buffer inside this record. It fetches the body's leading bytes,
// then a label's prefix and its text (none after a NUL prefix), or a display text, each up to its NUL
// or the read limit, or a value area. The bytes of the buffer array up to `readable` may be read.
bool fetches_cross(const uint8_t* body, int len, const uint8_t* end, const uint8_t* readable) {
    const int room = (int)(end - body);
    if (room < CELL_LEAD) return true;
    int start = CELL_LEAD;
    if ((body[0] & ATTR_KIND_MASK) == 0) {
        if (room < LABEL_TEXT_START) return true;
        if (body[CELL_LEAD] == 0) return false;
        start = LABEL_TEXT_START;
    } else if (!(body[0] & ATTR_DISPLAY_TEXT)) {
        return room < (int)CELL_LEAD + (int)SC5_VALUE_AREA;  // a long string's further characters aside
    }
    if (text_limit(len) <= room) return false;
    // The text goes on past the buffer's end unless a NUL ends it before.
    const int chars = room - start;
    return text_span(body + start, chars, (int)(readable - (body + start)), nullptr) == chars;
}

// The end of the array that `at` lies in, the reader's buffer or `piece` (which follows it in the
// instance): its bytes up to there may be read, whether the file filled them or not.
inline const uint8_t* array_end(const Sc5Proc* proc, const uint8_t* at) {
    return at >= proc->piece ? proc->piece + SC5_PIECE : proc->buf + SC5_READER_BUF;
}

// The bytes from `at` to the end of its array.
inline int readable(const Sc5Proc* proc, const uint8_t* at) { return (int)(array_end(proc, at) - at); }

// Delivers the cell that lane_takes took, its body of `len` bytes lying whole in the buffer or in
// `piece`, as deliver_cell does, with `levels` its row, column and sheet levels.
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

// Copies `n` bytes from `from` to `to`, a word at a time while 8 are left (the filter calls no memcpy).
inline void copy_bytes(uint8_t* to, const uint8_t* from, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        __builtin_memcpy(&w, from + i, 8);
        __builtin_memcpy(to + i, &w, 8);
    }
    for (; i < n; ++i) to[i] = from[i];
}

// The cell record at `p`, `record` bytes long, crosses `end`, the end of the buffer's valid bytes; its
// cell's body of `len` bytes begins at `body`. Where the general walk's fetches would refill the buffer
// inside the record, the lane makes that refill itself, the same host calls at the same point, after
// keeping the record's bytes from before it in `piece`. Answers the body pieced together there when
// the new block holds the rest of the record and the lane takes the cell. Else it answers null, and
// either made no refill (the record is the general walk's, as before) or set `prefetched`: the reader
// then stands on the record's start in `piece`, with the buffer's bounds of before the refill, and
// takes the refill already made when a fetch reaches the piece's end, so the general walk reads the
// record on exactly as if it had refilled itself; a failed or short refill stays for it to meet. No
// block is read twice.
__attribute__((noinline)) const uint8_t* piece_across(Sc5Proc* proc, const uint8_t* p, const uint8_t* end,
                                                     const uint8_t* body, int len, int record) {
    if (!fetches_cross(body, len, end, proc->buf + SC5_READER_BUF)) return nullptr;
    const int before = (int)(end - p);  // fewer than SC5_PIECE: the fetches cross within a cell's fields
    const int at = (int)(body - p);
    copy_bytes(proc->piece, p, before);
    const int32_t base = proc->buf_base;
    const int16_t valid = proc->buf_len;
    const uint16_t got = read_next_block(proc);
    const uint8_t* pieced = proc->piece + at;
    if (record - before <= got) {
        const int wanted = at + text_limit(len);  // every byte a cell reads lies in the record
        if (wanted > before) copy_bytes(proc->piece + before, proc->buf, wanted - before);
        proc->buf_len = (int16_t)got;
        if (lane_takes(pieced, len)) return pieced;
    }
    proc->buf_base = base;
    proc->buf_len = valid;
    proc->prefetched = 1;
    proc->prefetched_len = got;
    return nullptr;
}

}  // namespace

// Runs the lane from the walk's position. True when the host stopped the read after a cell; false
// when the lane leaves the walk to the general loop, at a position the lane has not delivered. The
// routines are the instance's own `outputs`: a pointer to them beside the instance would cost
// VwStreamRead a register kept across its calls.
bool lane(Sc5Proc* proc, uint16_t first, uint16_t last, uint16_t last_col) {
    const CellOutputs& out = proc->outputs;
    Sc5Save& s = proc->save;
    // A row past 32767 (negative) ends the sheet. The lane comes to one only by passing a row's last
    // column, after which only a row record lets a cell in: so the row is tested here and at row
    // records, and a cell is taken only on the row that the last row record named.
    if (s.rec_col != s.col || s.row < 0) return false;
    // In locals while the lane runs: the reader's cursor and the walk's position; the row the last row
    // record named and the column the walk's rec_col names are the walk's own while it takes cells.
    const uint8_t* p = proc->buf_ptr;
    const uint8_t* end = p + proc->buf_left;
    int16_t row = s.row;
    uint16_t col = s.col;
    int16_t rec_row = s.rec_row;
    const uint16_t span = (uint16_t)(last - first);
    refold(proc);
    bool stopped = false;
    bool rec_col_kept = false;  // a row record left rec_col at 0 short of the walk's column
    for (;;) {
        if ((uint16_t)(col - first) > span || end - p < 4) break;
        const uint32_t word = load_le32(p);
        const uint32_t type = word & 0xFF;
        const uint32_t b1 = word >> 8 & 0xFF;
        const int header = b1 >= REC_LEN_LONG ? REC_HDR_LONG : REC_HDR_SHORT;
        const int len = b1 >= REC_LEN_LONG ? (int)((b1 - REC_LEN_LONG) << 8 | (word >> 16 & 0xFF)) : (int)b1;
        const int record = header + len;
        const uint8_t* body = p + header;
        if (type == REC_ROW) {
            if (record > end - p || row < 0) break;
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
        if (rec_row != row) break;
        if (record <= end - p) {
            if (!lane_takes(body, body_len)) break;
            p = body + body_len;
        } else {
            const int before = (int)(end - p);
            body = piece_across(proc, p, end, body, body_len, record);
            if (!body) {
                if (proc->prefetched) {
                    p = proc->piece;
                    end = p + before;
                }
                break;
            }
            p = proc->buf + (record - before);
            end = proc->buf + proc->buf_len;
        }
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
