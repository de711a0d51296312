// vsd_sc5.h - the filter's own declarations, shared by the frame (vs_sc5.cpp) and the worksheet reader
// (record_reader, display_codes, worksheet, cells, walk, lane): the instance record, the worksheet's
// record layouts, and the reader's byte fetch.
#pragma once

#include <sc5filter.h>

#include "sc5_internals.h"

#include <stddef.h>
#include <stdint.h>

// ---- the instance record ----------------------------------------------------------------------

// The routines that deliver cells and the query, as the host bound them: a slot that holds SODummy or
// nothing stands as a routine of the slot's own type that does nothing and answers 0 (so_call's rule),
// so each call needs no test. Looked up again by the first VwStreamRead after the binding changed.
struct CellOutputs {
    SoRtnBreak brk;
    SoRtnDataCell data;
    SoRtnTextCell text;
    SoRtnMoreText more;
    SoRtnQuery query;
    SoWord user1;
    SoWord user2;
};

// A format pair with what the levels below it supply folded in: the group bits of either byte (class
// and variant; text and number alignment), and the decimals of the first level that sets a precision.
struct Sc5Fold {
    uint8_t first;
    uint8_t second;
    uint8_t decimals;
};
enum { FOLD_COLUMNS = 1, FOLD_ROW = 2, FOLD_ALL = 3 };

enum {
    SC5_READER_BUF = 512,   // the reader's buffer
    SC5_STREAM_BUF = 2048,  // the character stream's buffer
    SC5_MAX_SHEETS = 256,   // room in the sheet table
    SC5_MAX_COLS = 256,     // entries of the width and format tables
    SC5_TEXT_MAX = 256,     // characters of cell_text, without its NUL
    SC5_VALUE_AREA = 10,    // bytes of a value cell's value area
    SC5_PIECE = 264         // a cell record's header, column byte and the most body bytes a cell reads
};

// Every piece of per-file state. The save block leads, so its 20 bytes are the record's first bytes. The
// layout up to and including the output table is fixed (request 2 answers the table's offset, and hosts
// may look there); what the reader added later follows the user words. Each field's lifetime:
//   [save]    the save block: what a save point carries, copied in and out by VwGetData/VwSetData
//   [file]    set by VwStreamOpen for the whole file
//   [reader]  the reader's buffer and position, changed by every fetch and seek
//   [record]  the record whose header was read last
//   [sheet]   the loaded sheet's settings, a cache keyed by info_sheet (reloaded when save.sheet differs)
//   [row]     the current row's format pair (copied into the save block by VwStreamTell)
//   [cell]    scratch of one cell's decoding, dead once the cell went out
//   [bind]    the host's binding: routines and user words, the stream of the current entry-point call
//   [read]    scratch of the VwStreamRead call under way
struct Sc5Proc {
    Sc5Save save;                      // [save]   the reading position
    int16_t buf_left;                  // [reader] unread bytes in buf; below 0 when exhausted
    int16_t buf_len;                   // [reader] valid bytes in buf
    int32_t buf_base;                  // [reader] file position of buf[0]
    uint8_t buf[SC5_READER_BUF];       // [reader] the reader's buffer
    uint8_t* buf_ptr;                  // [reader] next unread byte of buf
    CharStream* hstream;               // [bind]   the host's stream; its block is the file read
    int16_t rec_type;                  // [record] type of the current record; -1 at the end of the file
    int16_t rec_len;                   // [record] body bytes of the current record after its column byte
    uint8_t pad_hdr_len;               // layout padding: once the header's length, which nothing reads
    uint8_t cell_fmt;                  // [cell]   the current cell's format pair, first byte
    uint8_t cell_fmt2;                 // [cell]   ... second byte
    uint8_t cell_val[SC5_VALUE_AREA];  // [cell]   the current cell's value area
    int16_t last_sheet;                // [file]   index of the last sheet
    int16_t file_max_row;              // [file]   last row, from the file header
    int16_t file_max_col;              // [file]   last column, from the file header
    int32_t sheet_pos[SC5_MAX_SHEETS]; // [file]   file position of each sheet
    int16_t info_sheet;                // [sheet]  the sheet whose settings are loaded: the cache's key
    int16_t max_row;                   // [sheet]  last row of the loaded sheet
    int16_t max_col;                   // [sheet]  last column of the loaded sheet (set by set_max_col)
    uint8_t def_width;                 // [sheet]  default column width
    uint8_t col_width[SC5_MAX_COLS];   // [sheet]  width of each column
    uint8_t sheet_fmt;                 // [sheet]  sheet-wide format pair
    uint8_t sheet_fmt2;
    uint8_t col_fmt[SC5_MAX_COLS];     // [sheet]  column format pairs
    uint8_t col_fmt2[SC5_MAX_COLS];
    uint8_t row_fmt;                   // [row]    the current row's format pair
    uint8_t row_fmt2;
    char cell_text[SC5_TEXT_MAX + 1];  // [cell]   text of the current cell, NUL-terminated
    SoRoutine so_rtns[SC5_SO_COUNT];   // [bind]   the host's output routines, in slot order
    SoWord user1;                      // [bind]   the host's words, passed back on every output call
    SoWord user2;
    // ---- after the fixed layout ----
    int32_t rec_start;                 // [record] file position of the current record's type byte
    int32_t rec_end;                   // [record] file position just past the current record
    uint8_t waiting;                   // [record] the current record is the cell the walk goes to next,
                                       //          its header read; only inside VwStreamRead
    uint8_t wait_col;                  // [record] that cell record's own column byte
    uint8_t fetch_failed;              // [reader] a fetch met the end of the file (or a failed read)
                                       //          since a record's reading cleared it: the record is cut
    uint8_t fold_ready;                // FOLD_* bits: which folded format pairs below are up to date
    uint8_t row_keep;                  // [row]    folded row pair: its group bits of the first byte,
    uint8_t row_pass;                  //          the first-byte bits that the levels below may give,
    uint8_t row_keep2;                 //          the same for the second byte,
    uint8_t row_pass2;
    uint8_t row_decimals;              //          its decimals when it sets a precision, else 0
    Sc5Fold col_fold[SC5_MAX_COLS + 1];// [sheet]  per column: its pair over the sheet's over the
                                       //          defaults; the last entry for columns past 255
    uint8_t outputs_bound;             // [bind]   `outputs` stands for so_rtns and the user words; cleared
                                       //          by every change of the binding
    CellOutputs outputs;               // [bind]   the routines VwStreamRead calls, looked up once
    uint8_t prefetched;                // [reader] the refill that the next exhausted fetch makes was made
                                       //          already (by the lane, for a cell record that crosses the
    uint16_t prefetched_len;           //          buffer's end): its block of prefetched_len bytes lies in
                                       //          buf while buf_ptr reads that record's first bytes from
                                       //          `piece`; only inside VwStreamRead, between the lane and
                                       //          the general walk's read of that record
    uint32_t read_range;               // [read]   the column range that the query of the VwStreamRead under
                                       //          way answered: kept here rather than in registers that
                                       //          VwStreamRead would save and restore on every call
    uint16_t last_col;                 // [sheet]  max_col as the walk's last column (effective_last_col)
    uint8_t piece[SC5_PIECE];          // [record] a cell record that crosses the buffer's end: its bytes
                                       //          from before the refill, then those the lane takes after it
};

// Byte offsets of the save block's fields; the reserved pair carries the row format pair.
enum { SC5_SAVE_SIZE = 20, SC5_SAVE_ROW_FMT = 18, SC5_SAVE_ROW_FMT2 = 19 };

static_assert(sizeof(Sc5Save) == 20, "the save block is 20 bytes");
static_assert(offsetof(Sc5Save, sheet) == 4 && offsetof(Sc5Save, row) == 6 && offsetof(Sc5Save, col) == 8 &&
                  offsetof(Sc5Save, rec_row) == 10 && offsetof(Sc5Save, next_row) == 12 &&
                  offsetof(Sc5Save, next_col) == 14 && offsetof(Sc5Save, rec_col) == 16 &&
                  offsetof(Sc5Save, reserved) == SC5_SAVE_ROW_FMT,
              "save block layout");
static_assert(offsetof(Sc5Proc, save) == 0, "the save block heads the instance");
static_assert(sizeof(DataCell) == 32 && offsetof(DataCell, cell_kind) == 2 && offsetof(DataCell, display_type) == 4 &&
                  offsetof(DataCell, display_flags) == 8 && offsetof(DataCell, display_detail) == 12 &&
                  offsetof(DataCell, alignment) == 14 && offsetof(DataCell, value_aux) == 16 &&
                  offsetof(DataCell, value) == 20,
              "data-cell record layout");
static_assert(sizeof(TextCell) == 6, "text-cell record layout");
static_assert(sizeof(ColumnDesc) == 48 && offsetof(ColumnDesc, width) == 4 && offsetof(ColumnDesc, name) == 8,
              "column description layout");
static_assert(sizeof(Sc5OverlayId) == 44 && offsetof(Sc5OverlayId, name) == 3, "identification record layout");
static_assert(sizeof(BlockOpenRec) == sizeof(BlockFile*) + 256, "open record layout");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(Sc5Proc, so_rtns) == 2632, "the 32-bit layout puts the output table at 2632");
#endif

// Index in so_rtns of output routine `number` (1..65): the slots run 1..13, 15, 16, 14, 17..65.
static inline int so_slot(int number) {
    if (number == SC5_SO_DATA_CELL) return 15;
    if (number == SC5_SO_TEXT_CELL || number == SC5_SO_MORE_TEXT) return number - 2;
    return number - 1;
}

static inline SoRoutine so_rtn(const Sc5Proc* proc, int number) { return proc->so_rtns[so_slot(number)]; }

// Calls output routine `number` as a routine of type Fn with `args` and the user words. A slot that holds
// SODummy (the binding's reset, a null install, or the host's own install of it) answers 0 without the
// call: SODummy takes no arguments, and calling it through Fn would be a call through a mismatched type,
// which traps where indirect calls are type-checked. A slot never bound (null) answers 0 as well.
template <typename Fn, typename... Args>
static inline int32_t so_call(const Sc5Proc* proc, int number, Args... args) {
    const SoRoutine routine = so_rtn(proc, number);
    if (routine == (SoRoutine)SODummy || routine == nullptr) return 0;
    return ((Fn)routine)(args..., proc->user1, proc->user2);
}

// ---- the worksheet file -----------------------------------------------------------------------

enum {
    SC5_SIG_LEN = 12  // "SuperCalc90b"
};

// Record types.
enum {
    REC_SIZE = 2,
    REC_OPTIONS = 3,
    REC_DEFAULTS = 4,
    REC_COLUMN = 16,
    REC_ROW = 17,
    REC_DIRECTORY = 33,
    REC_SHEET_END = 37,
    REC_CELL = 48,
    REC_NEXT_CELL = 50,
    REC_EOF = -1
};

// Record framing: a length byte of 0x80 or more starts the two-byte form, high part first.
enum { REC_LEN_LONG = 0x80, REC_HDR_SHORT = 2, REC_HDR_LONG = 3 };

// Body lengths the settings records accept, and their field positions.
enum {
    SIZE_BODY = 4,
    OPTIONS_BODY = 6,
    OPTIONS_FORMAT_BYTE = 2,
    DEFAULTS_BODY = 42,
    DEFAULTS_WIDTH = 36,   // then the coding byte and the format code
    DEFAULTS_TAIL = 3,     // width, coding and code
    COLUMN_BODY_MIN = 3,
    COLUMN_BODY_MAX = 5,
    COLUMN_LAST_SET = 254, // columns a column record may set
    DIRECTORY_MAX_SHEETS = 255
};

// Coding bytes: of a defaults record, and of a cell body.
enum { DEFAULTS_CODING_FIRST = 1, DEFAULTS_CODING_ALT = 128, CELL_CODING_ALT = 16 };

// Width bytes: 0 stands for the default, 255 for 1.
enum { WIDTH_DEFAULT = 9, WIDTH_BYTE_DEFAULT = 0, WIDTH_BYTE_ONE = 255 };

// Cell body: attribute, format code, coding, an unused byte, then the content.
enum {
    CELL_LEAD = 4,
    ATTR_KIND_MASK = 0xD0,     // 0: a label
    ATTR_DISPLAY_TEXT = 0x10,  // set: a display text, else a value
    TEXT_LIMIT = 259,          // body bytes a text reads at most
    LABEL_TEXT_START = 5,      // after the prefix
    VALUE_KIND_BYTE = 9,       // of the value area
    LONG_STRING_MARK = 1,      // value area byte 0 of a long string
    LONG_STRING_HEAD = 5,      // characters of a long string inside the value area
    LONG_STRING_MORE = 7       // value area byte: the number of further characters
};

static_assert(SC5_PIECE >= REC_HDR_LONG + 1 + TEXT_LIMIT, "a piece holds every byte a cell record's cell reads");

// Value kinds.
enum { VAL_NUMBER = 0, VAL_STRING = 1, VAL_NUMBER_CLASS11 = 2, VAL_SHORT_TEXT = 4, VAL_ERROR = 8, VAL_ERROR2 = 22 };

// Selectors of convert_fmt: the low four bits choose the pair, the high four the coding.
enum { SEL_SHEET = 0, SEL_COLUMN = 1, SEL_ROW = 2, SEL_CELL = 3, SEL_ALT_CODING = 0x10 };

// Format pair groups.
enum {
    FMT_CLASS = 0x0F,
    FMT_VARIANT = 0x70,
    FMT_PRECISION = 0x80,
    FMT2_DECIMALS = 0x0F,
    FMT2_TEXT_ALIGN = 0x30,
    FMT2_NUM_ALIGN = 0xC0
};

// ---- the reader's byte fetch -------------------------------------------------------------------

// The next byte of the file (0..255), or -1 at the end or after a failed read: a decrement, a test and
// a pointer step; the host is called only when the buffer is exhausted.
static inline int get_byte(Sc5Proc* proc) {
    if (--proc->buf_left >= 0) return *proc->buf_ptr++;
    return xbfilbuf(proc);
}

// Gives back the byte the last get_byte delivered (valid only directly after one that was not -1).
static inline void unget_byte(Sc5Proc* proc) {
    ++proc->buf_left;
    --proc->buf_ptr;
}

// The 32-bit little-endian number at `p`, for any alignment and either byte order of the machine: four
// byte loads that the compiler may merge into one where the machine allows.
static inline uint32_t load_le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The reader's logical position: the file position of the next byte get_byte delivers.
static inline int32_t reader_tell(const Sc5Proc* proc) {
    return (int32_t)((uint32_t)proc->buf_base + (uint32_t)(proc->buf_len - proc->buf_left));
}
