// vsd_sc5.cpp - the worksheet reader: the buffered record reader, opening a worksheet, sheet settings,
// the sheet description, cell streaming, cell decoding, format codes and number display.
//
// The file, as the reader takes it. Numbers are little-endian; a record is a type byte, a length (one
// byte below 0x80, or two bytes, high part first with 0x80 added) and that many body bytes.
//
//   signature      the 12 bytes "SuperCalc90b"
//   size record    type 2, 4 bytes: the counts of rows and columns (the file's last row and column)
//   ...            any records, passed over, up to
//   directory      type 33, 4 bytes per sheet (at most 255): where each sheet's records begin
//   per sheet      settings records: size (2) for the sheet's own counts, options (3) whose byte 2 is
//                  handed to the next defaults record, defaults (4, 42 bytes: width, coding and format
//                  code of the sheet), column (16, 3 to 5 bytes: column, width, format code and byte);
//                  then rows: a row record (17: row, format code and byte) followed by its cells, a
//                  cell record (48) naming its column in its first body byte, or a next-cell record
//                  (50) for the column after the previous cell; records of other types are passed over;
//                  the sheet ends with a sheet-end record (37)
//   cell body      attribute, format code, coding (16: the alternative coding), an unused byte, then
//                  by the attribute: a label (prefix character and text up to a NUL), a display text
//                  (text up to a NUL), or a 10-byte value area (a double, a string of up to 8
//                  characters, or the head of a long string whose rest follows) whose byte 9 is its kind
//
// Rule of the walk: everything the cells after a stop depend on lives in the instance or its save block
// (row format pair included, copied into the block's reserved bytes by VwStreamTell), never in a local.
// The header of the cell record the walk goes to next is read once and kept (`waiting`) while the walk
// sends the empty cells before it, also across a stop. It stands for the record's start: VwStreamTell
// records that start as the position, and every other entry point that reads or moves the reader first
// steps back to it (`unwait`), so each finds the reader where a fresh read of the header would begin.
#include "vsd_sc5.h"

#include <string.h>

extern "C" {

extern const char Sc5Init[14] = "SuperCalc90b";

namespace {

// ---- output calls --------------------------------------------------------------------------------

int32_t emit_break(Sc5Proc* proc, uint16_t kind) {
    return so_call<SoRtnBreak>(proc, SC5_SO_BREAK, kind, (uint32_t)0);
}

void emit_data_cell(Sc5Proc* proc, const DataCell* cell) {
    so_call<SoRtnDataCell>(proc, SC5_SO_DATA_CELL, cell);
}

// Every empty cell is the same record: only its size and kind are set.
const DataCell kEmptyCell = {sizeof(DataCell), SC5_CELL_EMPTY, 0, {0, 0}, 0, 0, 0, 0, {0, 0}, {0}, {0}};

void emit_empty_cell(Sc5Proc* proc) { emit_data_cell(proc, &kEmptyCell); }

// The routines that deliver cells, looked up once for a stretch of cells: a slot that holds SODummy or
// nothing becomes a routine of the slot's own type that does nothing and answers 0, as so_call does
// without the call, so each call needs no test.
struct CellOutputs {
    SoRtnBreak brk;
    SoRtnDataCell data;
    SoRtnTextCell text;
    SoRtnMoreText more;
    SoWord user1;
    SoWord user2;
};

int32_t no_break(uint16_t, uint32_t, SoWord, SoWord) { return 0; }
int32_t no_data_cell(const DataCell*, SoWord, SoWord) { return 0; }
int32_t no_text_cell(const TextCell*, uint16_t, const char*, uint16_t, SoWord, SoWord) { return 0; }
int32_t no_more_text(uint16_t, const char*, uint16_t, SoWord, SoWord) { return 0; }

// The routine in slot `number`, or `none` (of the slot's own type) where it holds SODummy or nothing.
SoRoutine routine_or(const Sc5Proc* proc, int number, SoRoutine none) {
    const SoRoutine routine = so_rtn(proc, number);
    return routine == (SoRoutine)SODummy || routine == nullptr ? none : routine;
}

CellOutputs cell_outputs(const Sc5Proc* proc) {
    return CellOutputs{(SoRtnBreak)routine_or(proc, SC5_SO_BREAK, (SoRoutine)&no_break),
                       (SoRtnDataCell)routine_or(proc, SC5_SO_DATA_CELL, (SoRoutine)&no_data_cell),
                       (SoRtnTextCell)routine_or(proc, SC5_SO_TEXT_CELL, (SoRoutine)&no_text_cell),
                       (SoRtnMoreText)routine_or(proc, SC5_SO_MORE_TEXT, (SoRoutine)&no_more_text),
                       proc->user1,
                       proc->user2};
}

// Hands the `n` characters of cell_text over in pieces of at most 128: the first with the text-cell
// record.
void send_text(const CellOutputs& out, const Sc5Proc* proc, const TextCell* cell, uint16_t n) {
    const uint16_t first = n <= SC5_TEXT_PIECE ? n : (uint16_t)SC5_TEXT_PIECE;
    out.text(cell, first, (const char*)proc->cell_text, (uint16_t)(n > SC5_TEXT_PIECE ? 1 : 0), out.user1, out.user2);
    for (uint16_t p = SC5_TEXT_PIECE; p < n; p = (uint16_t)(p + SC5_TEXT_PIECE)) {
        const uint16_t rest = (uint16_t)(n - p);
        out.more(rest < SC5_TEXT_PIECE ? rest : (uint16_t)SC5_TEXT_PIECE, (const char*)proc->cell_text + p,
                 (uint16_t)(rest > SC5_TEXT_PIECE ? 1 : 0), out.user1, out.user2);
    }
}

void emit_text(Sc5Proc* proc, const TextCell* cell, uint16_t n) { send_text(cell_outputs(proc), proc, cell, n); }

// ---- reader helpers ------------------------------------------------------------------------------

// A byte as stored in a byte field: the end of the file (-1) becomes 0xFF.
uint8_t get_u8(Sc5Proc* proc) { return (uint8_t)get_byte(proc); }

// A count from the file as the index of the last row or column.
int16_t last_index(int16_t count) { return count > 0 ? (int16_t)(count - 1) : count; }

// The last column that the description and the walk use: max_col as unsigned, at most 255.
uint16_t effective_last_col(const Sc5Proc* proc) {
    const uint16_t last = (uint16_t)proc->max_col;
    return last < SC5_MAX_COLS - 1 ? last : (uint16_t)(SC5_MAX_COLS - 1);
}

void unwait(Sc5Proc* proc);

// Records the reading position and the current row's format pair in the save block: everything the
// cells after this point need besides the walk's own fields. With a cell record waiting, the position
// is the record's start, where a fresh read of its header begins.
void record_position(Sc5Proc* proc) {
    proc->save.save_pos = proc->waiting ? proc->rec_start : reader_tell(proc);
    proc->save.reserved[0] = proc->row_fmt;
    proc->save.reserved[1] = proc->row_fmt2;
}

// Takes the row format pair back from a save block.
void restore_row_format(Sc5Proc* proc) {
    proc->row_fmt = proc->save.reserved[0];
    proc->row_fmt2 = proc->save.reserved[1];
    proc->fold_ready &= (uint8_t)~FOLD_ROW;
}

}  // namespace

// ---- buffered record reader ----------------------------------------------------------------------

// Refills the reader's buffer where the old one ended, positioning the host file first so that nobody
// else's seek matters: the host's own reads through the character stream and the stream's refills move
// the same file between two refills of the reader. At the end of the file the counter is held at -1; a
// buffer that would start at a negative position or within 512 bytes of 2^31 counts as the end, so
// positions never overflow.
// A waiting header needs no stepping back here: it lies in the buffer, and every routine that reads
// on from it clears `waiting` first, so the walk never refills with a header waiting; a host that
// refills instead (it has no reason to) must xbseek back anyway, and xbseek steps back.
int32_t xbfilbuf(Sc5Proc* proc) {
    proc->buf_base = (int32_t)((uint32_t)proc->buf_base + (uint32_t)proc->buf_len);
    proc->buf_len = 0;
    uint16_t got = 0;
    if (proc->buf_base >= 0 && proc->buf_base <= INT32_MAX - SC5_READER_BUF) {
        BlockFile* file = proc->hstream->block;
        VwBlockSeek(file, proc->buf_base, SC5_SEEK_FROM_START);
        if (VwBlockRead(file, proc->buf, SC5_READER_BUF, &got) != 0) got = 0;
        if (got > SC5_READER_BUF) got = SC5_READER_BUF;
    }
    proc->buf_len = (int16_t)got;
    if (got == 0) {
        proc->buf_left = -1;
        proc->fetch_failed = 1;
        return -1;
    }
    proc->buf_left = (int16_t)(got - 1);
    proc->buf_ptr = proc->buf + 1;
    return proc->buf[0];
}

int32_t xbseek(int32_t pos, int16_t mode, Sc5Proc* proc) {
    if (proc->waiting) unwait(proc);
    int32_t target = pos;
    if (mode == 1) target = (int32_t)((uint32_t)pos + (uint32_t)reader_tell(proc));
    const int64_t base = proc->buf_base;
    if (base <= target && target < base + proc->buf_len) {
        proc->buf_left = (int16_t)(base + proc->buf_len - target);
        proc->buf_ptr = proc->buf + (target - base);
        return 0;
    }
    proc->buf_len = 0;
    proc->buf_left = 0;
    proc->buf_base = target;
    return VwBlockSeek(proc->hstream->block, target, SC5_SEEK_FROM_START);
}

int16_t get_int(Sc5Proc* proc) {
    if (proc->waiting) unwait(proc);
    const uint16_t low = get_u8(proc);
    const uint16_t high = get_u8(proc);
    return (int16_t)(uint16_t)(high << 8 | low);
}

int32_t get_long(Sc5Proc* proc) {
    if (proc->waiting) unwait(proc);
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= (uint32_t)get_u8(proc) << shift;
    return (int32_t)value;
}

int16_t get_rec_len(Sc5Proc* proc) {
    if (proc->waiting) unwait(proc);
    const uint8_t first = get_u8(proc);
    if (first < REC_LEN_LONG) return first;
    const uint8_t second = get_u8(proc);
    return (int16_t)((first - REC_LEN_LONG) << 8 | second);
}

namespace {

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
void reader_goto(Sc5Proc* proc, int32_t pos) {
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
void skip_record(Sc5Proc* proc) { reader_goto(proc, proc->rec_end); }

// Leaves a record whose body was read: at its end, unless reading its fields went past it (a body
// shorter than its fields), in which case the reader goes on from there.
void leave_record(Sc5Proc* proc) {
    if (reader_tell(proc) < proc->rec_end) reader_goto(proc, proc->rec_end);
}

// The header of the walk's next cell record goes back to the stream: the reader returns to the record's
// start, as if the header had not been read. Every entry point that reads or moves the reader outside
// the walk does this first, so that it finds the reader where a fresh read of the header would begin.
void unwait(Sc5Proc* proc) {
    if (!proc->waiting) return;
    proc->waiting = 0;
    proc->rec_len = 0;
    reader_goto(proc, proc->rec_start);
}

}  // namespace

// The save point also carries the current row's format pair, which the cells after it need.
int32_t VwStreamTell(CharStream* stream, Sc5Proc* proc) {
    proc->hstream = stream;
    record_position(proc);
    return 0;
}

int32_t VwStreamSeek(CharStream* stream, Sc5Proc* proc) {
    proc->hstream = stream;
    proc->waiting = 0;
    restore_row_format(proc);
    return xbseek(proc->save.save_pos, 0, proc);
}

// ---- format codes --------------------------------------------------------------------------------

namespace {

// The format pair of the first coding for F & 0x27, with the decimals it adds.
struct FirstCoding {
    uint8_t first;
    uint8_t decimals;
};
constexpr FirstCoding kFirstCoding[2][8] = {
    // F & 0x20 clear, by F & 0x07
    {{0x00, 0}, {0x82, 2}, {0x02, 0}, {0x03, 0}, {0x01, 0}, {0x05, 0}, {0x01, 0}, {0x01, 0}},
    // F & 0x20 set
    {{0x87, 2}, {0x87, 2}, {0x87, 2}, {0x87, 2}, {0x87, 0}, {0x88, 0}, {0x88, 0}, {0x89, 2}},
};

// Group 7 of the alternative coding by its code: first byte, second byte.
constexpr uint8_t kAltGroup7[16][2] = {
    {0x06, 0x50}, {0x01, 0x50}, {0x1B, 0x50}, {0x2B, 0x50}, {0x3B, 0x50}, {0x01, 0x90}, {0x01, 0x50}, {0x6C, 0x50},
    {0x7C, 0x50}, {0x4B, 0x50}, {0x5B, 0x50}, {0x6C, 0x50}, {0x7C, 0x50}, {0x01, 0x50}, {0x01, 0x50}, {0x01, 0x50},
};

// Groups 0 to 4 of the alternative coding give these classes with the code's decimals.
constexpr uint8_t kAltDecimalGroups[5] = {0x82, 0x84, 0x87, 0x89, 0x88};

constexpr uint8_t kAltSecond = 0x50;  // text alignment 0x10, number alignment 0x40

// The pair of every format code in both codings, before the variant of the second byte: worked out
// once here rather than for every cell. Index [alternative][code].
struct CodePairs {
    uint8_t first[2][256];
    uint8_t second[2][256];
};

constexpr CodePairs make_code_pairs() {
    CodePairs t{};
    for (int f = 0; f < 256; ++f) {
        const FirstCoding& entry = kFirstCoding[(f & 0x20) ? 1 : 0][f & 0x07];
        t.first[0][f] = entry.first;
        t.second[0][f] = (uint8_t)((f & 0xC0) | ((f & 0x18) << 1) | entry.decimals);
        const int group = (f & 0x70) >> 4;
        const int digits = f & 0x0F;
        if (group <= 4) {
            t.first[1][f] = kAltDecimalGroups[group];
            t.second[1][f] = (uint8_t)(kAltSecond | digits);
        } else if (group <= 6) {
            t.first[1][f] = 0x01;
            t.second[1][f] = kAltSecond;
        } else {
            t.first[1][f] = kAltGroup7[digits][0];
            t.second[1][f] = kAltGroup7[digits][1];
        }
    }
    return t;
}
constexpr CodePairs kCodePairs = make_code_pairs();

// Variants 1 to 5 that a second format byte of 9 to 13 supplies, by its low four bits.
constexpr uint8_t kVariantOfSecond[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0, 0};

// The first byte of code `code`'s pair in coding `alternative`, with the variant that `second` gives
// where the code gives none.
inline uint8_t code_first(bool alternative, uint8_t code, uint8_t second) {
    const uint8_t x = kCodePairs.first[alternative][code];
    return (x & FMT_VARIANT) ? x : (uint8_t)(x | kVariantOfSecond[second & 0x0F]);
}

// The group bits of a first byte (class, variant) and of a second byte (text, number alignment) that
// are set: a level gives a group only where the level above has none of its bits.
constexpr uint8_t group_mask(uint8_t byte, uint8_t mask_a, uint8_t mask_b) {
    return (uint8_t)(((byte & mask_a) ? mask_a : 0) | ((byte & mask_b) ? mask_b : 0));
}
struct GroupMasks {
    uint8_t first[256];
    uint8_t second[256];
};
constexpr GroupMasks make_group_masks() {
    GroupMasks t{};
    for (int b = 0; b < 256; ++b) {
        t.first[b] = group_mask((uint8_t)b, FMT_CLASS, FMT_VARIANT);
        t.second[b] = group_mask((uint8_t)b, FMT2_TEXT_ALIGN, FMT2_NUM_ALIGN);
    }
    return t;
}
constexpr GroupMasks kGroupMasks = make_group_masks();

// A precision flag with 0 decimals counts as not set: the decimals a pair gives, or 0.
inline uint8_t precise_decimals(uint8_t first, uint8_t second) {
    return (first & FMT_PRECISION) ? (uint8_t)(second & FMT2_DECIMALS) : (uint8_t)0;
}

// What no level gives: class 1, text alignment 0x10, number alignment 0x40, no precision.
constexpr Sc5Fold kDefaultFold = {0x01, 0x50, 0};

// The pair (first, second) over what `below` folds: its groups where it has them, else below's.
inline Sc5Fold fold_over(uint8_t first, uint8_t second, const Sc5Fold& below) {
    Sc5Fold f;
    f.first = (uint8_t)((first & (FMT_CLASS | FMT_VARIANT)) | (below.first & ~kGroupMasks.first[first]));
    f.second = (uint8_t)((second & (FMT2_TEXT_ALIGN | FMT2_NUM_ALIGN)) | (below.second & ~kGroupMasks.second[second]));
    const uint8_t decimals = precise_decimals(first, second);
    f.decimals = decimals ? decimals : below.decimals;
    return f;
}

// Completes the cell pair (first, second) from what its levels fold, as get_cell_fmt specifies: group
// by group where the cell has none of its bits, and the precision of the first level that sets one
// where the cell sets none.
inline void complete_pair(Sc5Proc* proc, uint8_t first, uint8_t second, const Sc5Fold& levels) {
    first = (uint8_t)(first | (levels.first & ~kGroupMasks.first[first]));
    second = (uint8_t)(second | (levels.second & ~kGroupMasks.second[second]));
    if (!precise_decimals(first, second) && levels.decimals) {
        first |= FMT_PRECISION;
        second |= levels.decimals;
    }
    proc->cell_fmt = first;
    proc->cell_fmt2 = second;
}

// The column levels under the row: each column's pair over the sheet's over the defaults. Rebuilt
// when the settings change (a load, or convert_fmt on the sheet or a column pair).
void fold_columns(Sc5Proc* proc) {
    const Sc5Fold sheet = fold_over(proc->sheet_fmt, proc->sheet_fmt2, kDefaultFold);
    for (int c = 0; c < SC5_MAX_COLS; ++c) proc->col_fold[c] = fold_over(proc->col_fmt[c], proc->col_fmt2[c], sheet);
    proc->col_fold[SC5_MAX_COLS] = sheet;
}

// The row level, split so that a cell folds it over its column's levels with two operations per byte.
void fold_row(Sc5Proc* proc) {
    proc->row_keep = proc->row_fmt & (FMT_CLASS | FMT_VARIANT);
    proc->row_pass = (uint8_t)~kGroupMasks.first[proc->row_fmt];
    proc->row_keep2 = proc->row_fmt2 & (FMT2_TEXT_ALIGN | FMT2_NUM_ALIGN);
    proc->row_pass2 = (uint8_t)~kGroupMasks.second[proc->row_fmt2];
    proc->row_decimals = precise_decimals(proc->row_fmt, proc->row_fmt2);
}

// The cell's levels (row, column `col`, sheet, defaults) from the folded pairs, refolding what changed.
inline Sc5Fold cell_levels(Sc5Proc* proc) {
    if (proc->fold_ready != FOLD_ALL) {
        if (!(proc->fold_ready & FOLD_COLUMNS)) fold_columns(proc);
        if (!(proc->fold_ready & FOLD_ROW)) fold_row(proc);
        proc->fold_ready = FOLD_ALL;
    }
    const uint16_t col = proc->save.col;
    const Sc5Fold& below = proc->col_fold[col < SC5_MAX_COLS ? col : (uint16_t)SC5_MAX_COLS];
    Sc5Fold f;
    f.first = (uint8_t)(proc->row_keep | (below.first & proc->row_pass));
    f.second = (uint8_t)(proc->row_keep2 | (below.second & proc->row_pass2));
    f.decimals = proc->row_decimals ? proc->row_decimals : below.decimals;
    return f;
}

struct Pair {
    uint8_t* first;
    uint8_t* second;
    uint8_t stale;  // the folded pairs this pair goes into
};

// The pair a selector writes, or null pointers for a selector that names none.
Pair target_pair(Sc5Proc* proc, uint8_t selector, uint8_t column) {
    switch (selector & 0x0F) {
    case SEL_SHEET: return {&proc->sheet_fmt, &proc->sheet_fmt2, FOLD_COLUMNS};
    case SEL_COLUMN: return {&proc->col_fmt[column], &proc->col_fmt2[column], FOLD_COLUMNS};
    case SEL_ROW: return {&proc->row_fmt, &proc->row_fmt2, FOLD_ROW};
    case SEL_CELL: return {&proc->cell_fmt, &proc->cell_fmt2, 0};
    default: return {nullptr, nullptr, 0};
    }
}

}  // namespace

int32_t convert_fmt(int32_t selector, int32_t code, int32_t second, int32_t column, Sc5Proc* proc) {
    const uint8_t sel = (uint8_t)selector;
    const uint8_t f = (uint8_t)code;
    const Pair pair = target_pair(proc, sel, (uint8_t)column);
    if (!pair.first) return 0;
    const bool alternative = (sel & 0xF0) != 0;
    *pair.first = code_first(alternative, f, (uint8_t)second);
    *pair.second = kCodePairs.second[alternative][f];
    proc->fold_ready &= (uint8_t)~pair.stale;
    return 0;
}

// Completes the cell's pair group by group from its row, its column and its sheet, in that order. This
// entry point folds the levels from the pairs as they stand; the reader's own cells use the folds it
// keeps, which come out the same.
int32_t get_cell_fmt(Sc5Proc* proc) {
    const uint16_t col = proc->save.col;
    const Sc5Fold sheet = fold_over(proc->sheet_fmt, proc->sheet_fmt2, kDefaultFold);
    const Sc5Fold column =
        col < SC5_MAX_COLS ? fold_over(proc->col_fmt[col], proc->col_fmt2[col], sheet) : sheet;
    complete_pair(proc, proc->cell_fmt, proc->cell_fmt2, fold_over(proc->row_fmt, proc->row_fmt2, column));
    return 0;
}

// ---- number display and alignment ----------------------------------------------------------------

namespace {

// How a number of format class `cls` and variant `variant` is shown: its display type, flags and detail
// (`decimals`: the detail is the pair's decimals), and whether it goes out left-aligned.
struct NumberDisplay {
    uint32_t flags;
    uint16_t type;
    uint16_t detail;
    bool decimals;
    bool left;
};

constexpr NumberDisplay display_of(int cls, int variant) {
    NumberDisplay d = {0, SC5_DISPLAY_GENERAL, 0, false, false};
    switch (cls) {
    case 2: d.type = SC5_DISPLAY_FIXED; d.decimals = true; break;
    case 3:
    case 4: d.type = SC5_DISPLAY_SCIENTIFIC; d.decimals = true; break;
    // Classes 5 and 6 have no display of their own and are the only ones that also set the alignment:
    // the number alignment that the cell's pair gave belongs to a number display, and without one the
    // cell goes out left-aligned (code 0), overriding what process_cell set.
    case 5:
    case 6: d.left = true; break;
    case 7: d.type = SC5_DISPLAY_CURRENCY; d.flags = SC5_FLAGS_ACCOUNTING; d.decimals = true; break;
    case 8: d.type = SC5_DISPLAY_FIXED; d.flags = SC5_FLAGS_ACCOUNTING; d.decimals = true; break;
    case 9: d.type = SC5_DISPLAY_PERCENT; d.decimals = true; break;
    case 11:
        d.type = SC5_DISPLAY_DATE;
        switch (variant) {
        case 1: d.flags = SC5_DATE_DMY_FLAGS; d.detail = SC5_DATE_DMY_DETAIL; break;
        case 2: d.flags = SC5_DATE_DM_FLAGS; d.detail = SC5_DATE_DM_DETAIL; break;
        case 3: d.flags = SC5_DATE_MY_FLAGS; d.detail = SC5_DATE_MY_DETAIL; break;
        case 5: d.flags = SC5_DATE_MD_FLAGS; d.detail = SC5_DATE_MD_DETAIL; break;
        default: d.flags = SC5_DATE_MDY_FLAGS; d.detail = SC5_DATE_MDY_DETAIL; break;
        }
        break;
    case 12:
        d.type = SC5_DISPLAY_TIME;
        d.flags = variant == 7 ? SC5_TIME_HM_FLAGS : SC5_TIME_HMS_FLAGS;
        d.detail = SC5_TIME_DETAIL;
        break;
    default: break;
    }
    return d;
}

// The display of every class and variant: the first byte's low seven bits.
struct NumberDisplays {
    NumberDisplay of[128];
};
constexpr NumberDisplays make_number_displays() {
    NumberDisplays t{};
    for (int f = 0; f < 128; ++f) t.of[f] = display_of(f & FMT_CLASS, (f & FMT_VARIANT) >> 4);
    return t;
}
constexpr NumberDisplays kNumberDisplays = make_number_displays();

inline void describe_number(DataCell* cell, const Sc5Proc* proc) {
    const NumberDisplay& d = kNumberDisplays.of[proc->cell_fmt & (FMT_CLASS | FMT_VARIANT)];
    const uint16_t decimals = (proc->cell_fmt & FMT_PRECISION) ? (proc->cell_fmt2 & FMT2_DECIMALS) : 0;
    cell->display_type = d.type;
    cell->display_flags = d.flags;
    cell->display_detail = d.decimals ? decimals : d.detail;
    if (d.left) cell->alignment = SC5_ALIGN_LEFT;
}

inline int32_t number_alignment(const Sc5Proc* proc) {
    switch (proc->cell_fmt2 & FMT2_NUM_ALIGN) {
    case 0x80: return SC5_ALIGN_LEFT;
    case 0xC0: return SC5_ALIGN_CENTRE;
    default: return SC5_ALIGN_RIGHT;
    }
}

inline int32_t label_alignment(int32_t c, const Sc5Proc* proc) {
    switch (proc->cell_fmt2 & FMT2_TEXT_ALIGN) {
    case 0x20: return SC5_ALIGN_RIGHT;
    case 0x30: return SC5_ALIGN_CENTRE;
    default: return (uint8_t)c == '\'' ? SC5_ALIGN_REPEAT : SC5_ALIGN_LEFT;
    }
}

// The double's 8 bytes go out in the file's order whatever the machine's, so they are copied, not read
// as a number.
inline int32_t take_double(uint8_t* dst, const Sc5Proc* proc) {
    __builtin_memcpy(dst, proc->cell_val, 8);
    const unsigned exponent = (unsigned)(dst[7] & 0x7F) << 4 | dst[6] >> 4;
    return exponent == 0x7FF ? 2 : 0;
}

}  // namespace

// The reader's own cells use the inline forms above; these are their exported faces.
int32_t format_num(DataCell* cell, Sc5Proc* proc) {
    describe_number(cell, proc);
    return 0;
}

int32_t num_alignment(Sc5Proc* proc) { return number_alignment(proc); }

int32_t text_alignment(int32_t c, Sc5Proc* proc) { return label_alignment(c, proc); }

int32_t get_8_byte_double(uint8_t* dst, Sc5Proc* proc) { return take_double(dst, proc); }

// ---- sheet settings ------------------------------------------------------------------------------

namespace {

uint8_t map_width(uint8_t width, uint8_t zero_means) {
    if (width == WIDTH_BYTE_ONE) return 1;
    if (width == WIDTH_BYTE_DEFAULT) return zero_means;
    return width;
}

// The start values of a sheet's settings: the file header's counts, no formats, width 9.
void reset_settings(Sc5Proc* proc) {
    proc->max_row = proc->file_max_row;
    proc->max_col = proc->file_max_col;
    proc->sheet_fmt = 0;
    proc->sheet_fmt2 = 0;
    proc->def_width = WIDTH_DEFAULT;
    memset(proc->col_fmt, 0, sizeof proc->col_fmt);
    memset(proc->col_fmt2, 0, sizeof proc->col_fmt2);
    memset(proc->col_width, WIDTH_DEFAULT, sizeof proc->col_width);
    proc->fold_ready &= (uint8_t)~FOLD_COLUMNS;
}

// The second format byte that an options or column record hands on to the records after it.
struct SettingsLoop {
    uint8_t carried;
};

// Each settings record is read only when its body has the length it must have; any other is passed
// over by the loop.
void load_size(Sc5Proc* proc) {
    if (proc->rec_len != SIZE_BODY) return;
    proc->max_row = last_index(get_int(proc));
    proc->max_col = last_index(get_int(proc));
}

void load_options(Sc5Proc* proc, SettingsLoop& loop) {
    if (proc->rec_len != OPTIONS_BODY) return;
    for (int i = 0; i < OPTIONS_BODY; ++i) {
        const uint8_t b = get_u8(proc);
        if (i == OPTIONS_FORMAT_BYTE) loop.carried = b;
    }
}

void load_defaults(Sc5Proc* proc, const SettingsLoop& loop) {
    if (proc->rec_len != DEFAULTS_BODY) return;
    for (int i = 0; i < DEFAULTS_WIDTH; ++i) get_byte(proc);
    const uint8_t width = map_width(get_u8(proc), WIDTH_DEFAULT);
    const uint8_t coding = get_u8(proc);
    const uint8_t code = get_u8(proc);
    proc->def_width = width;
    if (coding == DEFAULTS_CODING_FIRST)
        convert_fmt(SEL_SHEET, code, loop.carried, 0, proc);
    else if (coding == DEFAULTS_CODING_ALT)
        convert_fmt(SEL_SHEET | SEL_ALT_CODING, code, loop.carried, 0, proc);
    memset(proc->col_width, width, sizeof proc->col_width);
}

void load_column(Sc5Proc* proc, SettingsLoop& loop) {
    const int16_t len = proc->rec_len;
    if (len < COLUMN_BODY_MIN || len > COLUMN_BODY_MAX) return;
    const int16_t column = get_int(proc);
    const uint8_t width = get_u8(proc);
    const bool settable = column >= 0 && column <= COLUMN_LAST_SET;
    if (settable) proc->col_width[column] = map_width(width, proc->def_width);
    if (len == COLUMN_BODY_MIN) return;
    const uint8_t code = get_u8(proc);
    loop.carried = len == COLUMN_BODY_MAX ? get_u8(proc) : 0;
    if (settable) convert_fmt(SEL_COLUMN, code, loop.carried, column, proc);
}

// Loads the settings of `sheet` and leaves the reader on the sheet's first row or sheet-end record. A
// sheet outside the directory (only a foreign save block names one) gets the start values and nothing
// is read. The walk's own fields in the save block are left as they are.
void read_sheet_settings(int16_t sheet, Sc5Proc* proc) {
    const bool known = sheet >= 0 && sheet <= proc->last_sheet && sheet < SC5_MAX_SHEETS;
    if (known) xbseek(proc->sheet_pos[sheet], 0, proc);
    reset_settings(proc);
    if (!known) return;
    SettingsLoop loop = {0};
    for (;;) {
        read_header(proc, false);
        if (proc->rec_type == REC_ROW || proc->rec_type == REC_SHEET_END || proc->rec_type == REC_EOF) break;
        switch (proc->rec_type) {
        case REC_SIZE: load_size(proc); break;
        case REC_OPTIONS: load_options(proc, loop); break;
        case REC_DEFAULTS: load_defaults(proc, loop); break;
        case REC_COLUMN: load_column(proc, loop); break;
        default: break;
        }
        skip_record(proc);
    }
    if (proc->rec_type != REC_EOF) reader_goto(proc, proc->rec_start);
}

// The one way the settings are loaded between sheets: when the save block names another sheet than the
// loaded one (a block put back, or the move at a sheet break), its settings are loaded and the reader
// put at `resume_at`. The save block's rec_row survives, so that a save point returned to in another
// sheet goes on with the row it had. VwStreamSection passes the reader's own position (a description
// changes no reading position); VwStreamRead passes the save block's (the point to go on from).
void load_sheet_of_save_block(Sc5Proc* proc, int32_t resume_at) {
    proc->info_sheet = proc->save.sheet;
    read_sheet_settings(proc->save.sheet, proc);
    xbseek(resume_at, 0, proc);
}

}  // namespace

int32_t get_sheet_info(int16_t sheet, Sc5Proc* proc) {
    unwait(proc);
    read_sheet_settings(sheet, proc);
    proc->save.rec_row = -1;
    return 0;
}

// ---- opening a worksheet -------------------------------------------------------------------------

namespace {

const int32_t kNotWorksheet = -2;

void write_file_info(void* file_info) {
    uint8_t* info = (uint8_t*)file_info;
    const uint16_t one = 1;
    const uint8_t* one_bytes = (const uint8_t*)&one;
    info[2] = one_bytes[0];
    info[3] = one_bytes[1];
    strcpy((char*)info + 4, VwSc5OverlayId.name);
}

void reset_reader(CharStream* stream, Sc5Proc* proc) {
    proc->hstream = stream;
    proc->buf_left = 0;
    proc->buf_len = 0;
    proc->buf_base = 0;
    proc->buf_ptr = proc->buf;
    proc->last_sheet = 0;
    proc->file_max_row = 0;
    proc->file_max_col = 0;
    proc->save.sheet = 0;
    proc->save.row = 0;
    proc->save.col = 0;
    proc->save.rec_col = 0;
    proc->save.rec_row = -1;
    proc->save.reserved[0] = 0;
    proc->save.reserved[1] = 0;
    proc->row_fmt = 0;
    proc->row_fmt2 = 0;
    proc->info_sheet = 0;
    proc->waiting = 0;
    proc->fold_ready = 0;
}

bool read_signature(Sc5Proc* proc) {
    char sig[SC5_SIG_LEN + 1];
    for (int i = 0; i < SC5_SIG_LEN; ++i) sig[i] = (char)get_byte(proc);
    sig[SC5_SIG_LEN] = '\0';
    return strcmp(sig, Sc5Init) == 0;
}

bool directory_acceptable(const Sc5Proc* proc) {
    return proc->rec_type != REC_EOF && proc->rec_len % 4 == 0 && proc->rec_len / 4 <= DIRECTORY_MAX_SHEETS &&
           proc->rec_len != 0;
}

// Takes the directory's sheet positions. A body that the end of the file cuts short is refused: a sound
// file never has one, and its positions would be made of the end's stand-in bytes.
bool read_sheet_positions(Sc5Proc* proc) {
    for (int i = 0; i <= proc->last_sheet; ++i) {
        uint32_t pos = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int c = get_byte(proc);
            if (c < 0) return false;
            pos |= (uint32_t)c << shift;
        }
        proc->sheet_pos[i] = (int32_t)pos;
    }
    return true;
}

}  // namespace

int32_t VwStreamOpen(CharStream* stream, uint16_t, SoWord, void* file_info, Sc5Proc* proc) {
    if (file_info) write_file_info(file_info);
    reset_reader(stream, proc);
    if (!read_signature(proc)) return kNotWorksheet;

    read_header(proc, false);
    if (proc->rec_type != REC_SIZE || proc->rec_len != SIZE_BODY) return kNotWorksheet;
    proc->file_max_row = last_index(get_int(proc));
    proc->file_max_col = last_index(get_int(proc));
    proc->def_width = WIDTH_DEFAULT;
    memset(proc->col_width, WIDTH_DEFAULT, sizeof proc->col_width);

    read_header(proc, false);
    while (proc->rec_type != REC_DIRECTORY && proc->rec_type != REC_EOF) {
        skip_record(proc);
        read_header(proc, false);
    }
    if (!directory_acceptable(proc)) return kNotWorksheet;
    proc->last_sheet = (int16_t)(proc->rec_len / 4 - 1);
    if (!read_sheet_positions(proc)) return kNotWorksheet;

    read_sheet_settings(proc->save.sheet, proc);
    proc->save.save_pos = reader_tell(proc);
    return 0;
}

// ---- sheet description ---------------------------------------------------------------------------

namespace {

void column_name(uint16_t c, char* name) {
    if (c < 26) {
        name[0] = (char)('A' + c);
        name[1] = '\0';
    } else {
        name[0] = (char)('A' + (c / 26 - 1));
        name[1] = (char)('A' + c % 26);
        name[2] = '\0';
    }
}

}  // namespace

int32_t VwStreamSection(CharStream* stream, Sc5Proc* proc) {
    proc->hstream = stream;
    unwait(proc);
    so_call<SoRtnSectionType>(proc, SC5_SO_SECTION_TYPE, (uint16_t)1);
    so_call<SoRtnDateBase>(proc, SC5_SO_DATE_BASE, (uint32_t)SC5_DATE_BASE, (uint16_t)SC5_DATE_BASE_FLAGS);
    if (proc->save.sheet != proc->info_sheet) load_sheet_of_save_block(proc, reader_tell(proc));
    so_call<SoRtnColumnsBegin>(proc, SC5_SO_COLUMNS_BEGIN);
    const uint16_t last = effective_last_col(proc);
    for (uint16_t c = 0; c <= last; ++c) {
        ColumnDesc column;
        memset(&column, 0, sizeof column);
        column.width = proc->col_width[c];
        column_name(c, column.name);
        so_call<SoRtnColumn>(proc, SC5_SO_COLUMN, (const ColumnDesc*)&column);
    }
    so_call<SoRtnColumnsEnd>(proc, SC5_SO_COLUMNS_END);
    return 0;
}

// ---- cell decoding -------------------------------------------------------------------------------

namespace {

// Local state of one cell's decoding.
struct CellRead {
    DataCell data;
    TextCell text;
    int16_t count;    // body bytes read (after a cell record's column byte)
    uint16_t length;  // characters in cell_text
    bool delivered;   // an error cell went out already
    bool number;      // a number cell is to go out
};

int16_t text_limit(const Sc5Proc* proc) { return proc->rec_len < TEXT_LIMIT ? proc->rec_len : (int16_t)TEXT_LIMIT; }

// 0x80 in each byte of `w` that is 0, and nowhere else: unlike the shorter test for "some byte is 0", no
// borrow runs from one byte into the next, so the bytes it marks can be acted on one by one.
inline uint64_t zero_bytes(uint64_t w) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((w & low7) + low7) | w | low7);
}
const uint64_t kGraves = 0x6060606060606060ULL;  // a grave accent in every byte
const uint64_t kGraveToStop = '`' ^ '.';         // turns a grave accent into a full stop

// Whether some byte of `w` is 0 (exact as a yes or no; which bytes, it may not tell).
inline bool has_zero_byte(uint64_t w) { return ((w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL) != 0; }

// One word of a text, its grave accents turned into full stops for a display text.
inline uint64_t text_word(uint64_t w, bool display_text) {
    if (!display_text || !has_zero_byte(w ^ kGraves)) return w;  // the quick test first: graves are rare
    return w ^ (zero_bytes(w ^ kGraves) >> 7) * kGraveToStop;
}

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

void read_value(Sc5Proc* proc, CellRead& cell) {
    read_value_area(proc);
    cell.count = (int16_t)CELL_LEAD + (int16_t)SC5_VALUE_AREA;
    // A value area that the end of the file cuts has no kind: the cell is cut, nothing goes out for it.
    if (proc->fetch_failed) return;
    switch (proc->cell_val[VALUE_KIND_BYTE]) {
    case VAL_NUMBER_CLASS11:
        // Kind 2 is a number the worksheet keeps as a date (a day count): it is shown as a date whatever
        // class its format gives, so the class becomes 11, the date class; the variant, which picks the
        // date's layout, stays.
        proc->cell_fmt = (uint8_t)((proc->cell_fmt & 0xF0) | 11);
        [[fallthrough]];
    case VAL_NUMBER:
        cell.data.alignment = (uint16_t)number_alignment(proc);
        if (take_double(cell.data.value, proc) != 0) {
            cell.data.cell_kind = SC5_CELL_ERROR;
            emit_data_cell(proc, &cell.data);
            cell.delivered = true;
        } else {
            cell.data.cell_kind = SC5_CELL_NUMBER;
            cell.number = true;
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

    const bool alternative = coding == CELL_CODING_ALT;
    complete_pair(proc, code_first(alternative, code, attr), kCodePairs.second[alternative][code], cell_levels(proc));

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
        cell.data.value_aux = 0;
        describe_number(&cell.data, proc);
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

}  // namespace

int32_t process_cell(Sc5Proc* proc) {
    read_cell(proc);
    return 0;
}

// ---- cell streaming ------------------------------------------------------------------------------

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

// Moves the walk past its position. A row that would pass 32767 becomes negative: the sheet is over.
void leave_position(Sc5Proc* proc, uint16_t last_col) {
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

// ---- the lane ------------------------------------------------------------------------------------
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
    uint32_t range = SC5_RANGE(0, 0xFFFF);
    so_call<SoRtnQuery>(proc, SC5_SO_QUERY, (uint16_t)1, &range);
    const uint16_t first = (uint16_t)(range & 0xFFFF);
    const uint16_t last = (uint16_t)(range >> 16);

    // A save block of another sheet (put back, or left by the move at a sheet break) names the position
    // and the row format pair to go on with.
    if (proc->save.sheet != proc->info_sheet) {
        proc->waiting = 0;
        restore_row_format(proc);
        load_sheet_of_save_block(proc, proc->save.save_pos);
    }
    const uint16_t last_col = effective_last_col(proc);
    // A range that leaves the walk no position on this sheet passes the sheet over.
    if (last < first || first > last_col) return pass_over_sheet(proc);

    // The lane's routines are looked up when it is first entered: a call that resumes before a waiting
    // cell (a sparse sheet stopped after every cell) never needs them.
    CellOutputs outputs;
    bool outputs_known = false;
    Sc5Save& s = proc->save;
    for (;;) {
        if (!proc->waiting) {
            if (!outputs_known) {
                outputs = cell_outputs(proc);
                outputs_known = true;
            }
            if (lane(proc, outputs, first, last, last_col)) return 0;
        }
        if (s.row < 0) return pass_over_sheet(proc);
        const bool deliver = first <= s.col && s.col <= last;
        if (deliver) {
            if (!find_cell(proc, first, last)) {
                end_sheet(proc);
                return 0;
            }
            if (s.row < s.next_row || s.col < s.next_col) {
                emit_empty_cell(proc);
            } else if (proc->waiting ? deliver_cell(proc) : read_cell(proc)) {
                // The end of the file cut the cell: the sheet ends on its position, as at the end.
                end_sheet(proc);
                return 0;
            }
        }
        leave_position(proc, last_col);
        // A stop keeps a waiting record's header: the next read goes on with it (resuming after every
        // cell costs no second read of the header).
        if (deliver && emit_break(proc, SC5_BREAK_CELL) == SC5_STOP) return 0;
    }
}

}  // extern "C"
