// cells.cpp - one cell's decoding: the cell record's leading bytes and format pair, then a label, a
// display text or a value area, delivered as the host's data-cell or text-cell record.
#include "cells.h"

#include "display_codes.h"
#include "record_reader.h"
#include "text_words.h"

#include <string.h>

namespace sc5_reader {

namespace {

int16_t text_limit(const Sc5Proc* proc) { return proc->rec_len < TEXT_LIMIT ? proc->rec_len : (int16_t)TEXT_LIMIT; }

// Copies whole words of 8 characters from `from` to `to`, at most `words` of them, up to the first word
// that holds a NUL; a display text's grave accents become full stops. Returns the characters copied.
// The words are only moved and compared bytewise, so the machine's byte order does not matter; memcpy
// moves them, which needs no alignment. Two words a round while two are left.
int copy_words(const uint8_t* from, char* to, int words, bool display_text) {
    int n = 0;
    for (; n + 2 <= words; n += 2) {
        uint64_t a, b;
        __builtin_memcpy(&a, from + 8 * n, 8);
        __builtin_memcpy(&b, from + 8 * n + 8, 8);
        if (has_zero_byte(a) || has_zero_byte(b)) break;
        a = text_word(a, display_text);
        b = text_word(b, display_text);
        __builtin_memcpy(to + 8 * n, &a, 8);
        __builtin_memcpy(to + 8 * n + 8, &b, 8);
    }
    for (; n < words; ++n) {
        uint64_t w;
        __builtin_memcpy(&w, from + 8 * n, 8);
        if (has_zero_byte(w)) break;
        w = text_word(w, display_text);
        __builtin_memcpy(to + 8 * n, &w, 8);
    }
    return 8 * n;
}

// The end of a text that ends within the 8 bytes at `from` (at a NUL, or after `allowed` of them):
// copies them to `to` and returns how many were taken, the NUL included, setting *c to 0 when the text
// ended at a NUL. Where the machine keeps a word's first byte lowest, the first NUL is the word's lowest
// zero byte: one word is moved (the bytes after the end land past the text, where nothing reads them);
// elsewhere the bytes are taken one by one.
inline int text_end(const uint8_t* from, char* to, int allowed, bool display_text, int* c) {
    const int span = allowed < 8 ? allowed : 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t w;
    __builtin_memcpy(&w, from, 8);
    const uint64_t zeros = zero_bytes(w);
    const int nul = zeros ? __builtin_ctzll(zeros) / 8 : 8;
    w = text_word(w, display_text);
    __builtin_memcpy(to, &w, 8);
    if (nul < span) {
        *c = 0;
        return nul + 1;
    }
    return span;
#else
    int n = 0;
    int ch = 1;
    while (n < span && ch != 0) {
        ch = from[n];
        to[n] = (char)(display_text && ch == '`' ? '.' : ch);
        ++n;
    }
    if (ch == 0) *c = 0;
    return n;
#endif
}

// Takes a text's characters into cell_text from its start until a NUL or the read limit, `c` being the
// character before them; a display text turns grave accents into full stops. While the characters lie
// in the buffer they go 8 at a time, the cursor held in locals (the stores into cell_text would
// otherwise force it through memory after every byte), and the word in which the text ends is finished
// at once; a text that crosses the buffer's end goes on through the byte fetch, which refills it, and
// then again by words.
void read_text(Sc5Proc* proc, CellRead& cell, int c, bool display_text) {
    const int limit = text_limit(proc);
    int count = cell.count;
    int pos = 0;
    char* const out = proc->cell_text;
    const uint8_t* p = proc->buf_ptr;
    int left = proc->buf_left;
    while (c != 0 && count < limit) {
        if (left >= 8) {
            const int allowed = limit - count;
            if (allowed >= 8) {
                const int words = (allowed < left ? allowed : left) / 8;
                const int taken = copy_words(p, out + pos, words, display_text);
                p += taken;
                left -= taken;
                pos += taken;
                count += taken;
                if (taken == 8 * words) continue;
            }
            // The text ends within the next 8 bytes, which lie in the buffer; the word moved for them
            // must fit in cell_text.
            if (pos <= SC5_TEXT_MAX + 1 - 8) {
                const int n = text_end(p, out + pos, limit - count, display_text, &c);
                p += n;
                left -= n;
                pos += n;
                count += n;
                continue;
            }
        }
        if (left > 0) {
            c = *p++;
            --left;
        } else {
            proc->buf_ptr = (uint8_t*)p;
            proc->buf_left = (int16_t)left;
            c = get_byte(proc);
            p = proc->buf_ptr;
            left = proc->buf_left;
        }
        out[pos++] = (char)(display_text && c == '`' ? '.' : c);
        ++count;
    }
    proc->buf_ptr = (uint8_t*)p;
    proc->buf_left = (int16_t)left;
    if (c != 0) out[pos] = '\0';
    cell.count = (int16_t)count;
    cell.length = (uint16_t)(c == 0 && pos > 0 ? pos - 1 : pos);
}

}  // namespace

// A label: its prefix sets the alignment, the text follows it.
void read_label(Sc5Proc* proc, CellRead& cell) {
    const int prefix = get_byte(proc);
    cell.count = LABEL_TEXT_START;
    cell.text.alignment = (uint16_t)label_alignment(prefix, proc);
    read_text(proc, cell, prefix, false);
}

// A display text is aligned like a number.
void read_display_text(Sc5Proc* proc, CellRead& cell) {
    cell.text.alignment = (uint16_t)number_alignment(proc);
    read_text(proc, cell, 1, true);
}

namespace {

// Copies up to `max` characters of the value area from `from`, ending before a NUL; returns the count.
int copy_value_chars(Sc5Proc* proc, int from, int max) {
    int n = 0;
    while (n < max && proc->cell_val[from + n] != 0) {
        proc->cell_text[n] = (char)proc->cell_val[from + n];
        ++n;
    }
    return n;
}

// A string result: up to 8 characters in the value area, or a long string of five characters there and
// further characters after it in the record. The further characters stay within cell_text and within
// the record; a NUL among the first five ends the text there.
void read_string_result(Sc5Proc* proc, CellRead& cell) {
    cell.text.alignment = (uint16_t)label_alignment('"', proc);
    int pos = copy_value_chars(proc, 1, 8);
    if (proc->cell_val[0] == LONG_STRING_MARK) {
        const int head = pos < LONG_STRING_HEAD ? pos : LONG_STRING_HEAD;
        for (int i = head; i < LONG_STRING_HEAD; ++i) proc->cell_text[i] = '\0';
        pos = LONG_STRING_HEAD;
        const int limit = proc->cell_val[LONG_STRING_MORE] + LONG_STRING_HEAD;
        int c = 1;
        while (c != 0 && pos < limit && pos < SC5_TEXT_MAX && cell.count < proc->rec_len) {
            c = get_byte(proc);
            proc->cell_text[pos++] = (char)c;
            ++cell.count;
        }
        proc->cell_text[pos] = '\0';
        if (head < LONG_STRING_HEAD) proc->cell_text[head] = '\0';
        cell.length = (uint16_t)strlen(proc->cell_text);
        return;
    }
    proc->cell_text[pos] = '\0';
    cell.length = (uint16_t)pos;
}

// The value area, taken in one move while it lies in the buffer.
inline void read_value_area(Sc5Proc* proc) {
    if (proc->buf_left >= SC5_VALUE_AREA) {
        __builtin_memcpy(proc->cell_val, proc->buf_ptr, SC5_VALUE_AREA);
        proc->buf_ptr += SC5_VALUE_AREA;
        proc->buf_left = (int16_t)(proc->buf_left - SC5_VALUE_AREA);
        return;
    }
    for (int i = 0; i < SC5_VALUE_AREA; ++i) proc->cell_val[i] = get_u8(proc);
}

}  // namespace

void read_value(Sc5Proc* proc, CellRead& cell) {
    read_value_area(proc);
    cell.count = (int16_t)CELL_LEAD + (int16_t)SC5_VALUE_AREA;
    // A value area that the end of the file cuts has no kind: the cell is cut, nothing goes out for it.
    if (proc->fetch_failed) return;
    switch (proc->cell_val[VALUE_KIND_BYTE]) {
    case VAL_NUMBER_CLASS11:
        proc->cell_fmt = as_date_class(proc->cell_fmt);
        [[fallthrough]];
    case VAL_NUMBER:
        if (number_cell(&cell.data, proc->cell_val, CellPair{proc->cell_fmt, proc->cell_fmt2})) {
            cell.number = true;
        } else {
            // An error cell goes out from behind the value area, before the rest of the record is passed.
            emit_data_cell(proc, &cell.data);
            cell.delivered = true;
        }
        break;
    case VAL_STRING: read_string_result(proc, cell); break;
    case VAL_SHORT_TEXT: {
        cell.text.alignment = (uint16_t)label_alignment('"', proc);
        const int n = copy_value_chars(proc, 0, 9);
        proc->cell_text[n] = '\0';
        cell.length = (uint16_t)n;
        break;
    }
    case VAL_ERROR:
    case VAL_ERROR2:
        cell.data.alignment = (uint16_t)number_alignment(proc);
        cell.data.cell_kind = SC5_CELL_ERROR;
        emit_data_cell(proc, &cell.data);
        cell.delivered = true;
        break;
    default: break;
    }
}

// Decodes the body of the cell record whose header (and column byte) was read and delivers exactly one
// cell for it: its pair from its format code, completed from the folded levels, then its content. A
// record that the end of the file cuts (a byte the cell is read from is missing) is not shown as a
// value made of the end's stand-in bytes: an empty cell goes out for it, as for the end of the file,
// and the answer is true: the walk ends the sheet there.
bool deliver_cell(Sc5Proc* proc) {
    CellRead cell;
    memset(&cell, 0, sizeof cell);
    cell.data.rec_size = sizeof cell.data;
    cell.text.rec_size = sizeof cell.text;
    proc->cell_text[0] = '\0';
    proc->waiting = 0;
    proc->fetch_failed = 0;

    uint8_t attr, code, coding;  // then an unused byte
    if (proc->buf_left >= CELL_LEAD) {
        const uint32_t lead = load_le32(proc->buf_ptr);
        attr = (uint8_t)lead;
        code = (uint8_t)(lead >> 8);
        coding = (uint8_t)(lead >> 16);
        proc->buf_ptr += CELL_LEAD;
        proc->buf_left = (int16_t)(proc->buf_left - CELL_LEAD);
    } else {
        attr = get_u8(proc);
        code = get_u8(proc);
        coding = get_u8(proc);
        get_byte(proc);
    }
    cell.count = CELL_LEAD;

    const uint8_t lead[3] = {attr, code, coding};
    const CellPair pair = code_pair(lead);
    complete_pair(proc, pair.first, pair.second, cell_levels(proc));

    if ((attr & ATTR_KIND_MASK) == 0)
        read_label(proc, cell);
    else if (attr & ATTR_DISPLAY_TEXT)
        read_display_text(proc, cell);
    else
        read_value(proc, cell);

    leave_record(proc);

    if (cell.delivered) return false;
    if (proc->fetch_failed) {
        emit_empty_cell(proc);
        return true;
    }
    if (cell.number) {
        emit_data_cell(proc, &cell.data);
    } else {
        cell.text.reserved = 0;
        emit_text(proc, &cell.text, cell.length);
    }
    return false;
}

// Reads the cell record at the reader and delivers exactly one cell for it; true when the end of the
// file cut it.
bool read_cell(Sc5Proc* proc) {
    unwait(proc);
    proc->cell_text[0] = '\0';
    read_header(proc, true);
    if (proc->rec_type != REC_CELL && proc->rec_type != REC_NEXT_CELL) {
        xbseek(proc->rec_start, 0, proc);
        emit_empty_cell(proc);
        return false;
    }
    return deliver_cell(proc);
}

}  // namespace sc5_reader

using namespace sc5_reader;

extern "C" int32_t process_cell(Sc5Proc* proc) {
    read_cell(proc);
    return 0;
}
