// vsd_sc5.cpp - the worksheet reader: the buffered record reader, opening a worksheet, sheet settings,
// the sheet description, cell streaming, cell decoding, format codes and number display.
//
// Rule of the walk: everything the cells after a stop depend on lives in the instance or its save block
// (row format pair included, copied into the block's reserved bytes by VwStreamTell), never in a local.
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

void emit_empty_cell(Sc5Proc* proc) {
    DataCell cell;
    memset(&cell, 0, sizeof cell);
    cell.rec_size = sizeof cell;
    cell.cell_kind = SC5_CELL_EMPTY;
    emit_data_cell(proc, &cell);
}

// Hands cell_text over in pieces of at most 128 characters: the first with the text-cell record.
void emit_text(Sc5Proc* proc, const TextCell* cell) {
    const uint16_t n = (uint16_t)strlen(proc->cell_text);
    const uint16_t first = n <= SC5_TEXT_PIECE ? n : (uint16_t)SC5_TEXT_PIECE;
    so_call<SoRtnTextCell>(proc, SC5_SO_TEXT_CELL, cell, first, (const char*)proc->cell_text,
                           (uint16_t)(n > SC5_TEXT_PIECE ? 1 : 0));
    for (uint16_t p = SC5_TEXT_PIECE; p < n; p = (uint16_t)(p + SC5_TEXT_PIECE)) {
        const uint16_t rest = (uint16_t)(n - p);
        so_call<SoRtnMoreText>(proc, SC5_SO_MORE_TEXT, rest < SC5_TEXT_PIECE ? rest : (uint16_t)SC5_TEXT_PIECE,
                               (const char*)proc->cell_text + p, (uint16_t)(rest > SC5_TEXT_PIECE ? 1 : 0));
    }
}

// ---- reader helpers ------------------------------------------------------------------------------

// A byte as stored in a byte field: the end of the file (-1) becomes 0xFF.
uint8_t get_u8(Sc5Proc* proc) { return (uint8_t)get_byte(proc); }

// Takes `n` bytes into `dst`. While they lie in the buffer the cursor is held in locals, so that the
// stores into the instance do not force the cursor through memory after every byte.
void get_bytes(Sc5Proc* proc, uint8_t* dst, int n) {
    if (proc->buf_left >= n) {
        const uint8_t* p = proc->buf_ptr;
        for (int i = 0; i < n; ++i) dst[i] = p[i];
        proc->buf_ptr += n;
        proc->buf_left = (int16_t)(proc->buf_left - n);
        return;
    }
    for (int i = 0; i < n; ++i) dst[i] = get_u8(proc);
}

// Skips `count` body bytes when there are any.
void skip_body(Sc5Proc* proc, int32_t count) {
    if (count > 0) xbseek(count, 1, proc);
}

// A count from the file as the index of the last row or column.
int16_t last_index(int16_t count) { return count > 0 ? (int16_t)(count - 1) : count; }

// The last column that the description and the walk use: max_col as unsigned, at most 255.
uint16_t effective_last_col(const Sc5Proc* proc) {
    const uint16_t last = (uint16_t)proc->max_col;
    return last < SC5_MAX_COLS - 1 ? last : (uint16_t)(SC5_MAX_COLS - 1);
}

// Records the reading position and the current row's format pair in the save block: everything the
// cells after this point need besides the walk's own fields.
void record_position(Sc5Proc* proc) {
    proc->save.save_pos = reader_tell(proc);
    proc->save.reserved[0] = proc->row_fmt;
    proc->save.reserved[1] = proc->row_fmt2;
}

// Takes the row format pair back from a save block.
void restore_row_format(Sc5Proc* proc) {
    proc->row_fmt = proc->save.reserved[0];
    proc->row_fmt2 = proc->save.reserved[1];
}

// Loads the settings of `sheet` as a reload between sheets does: the save block's rec_row survives,
// so that a save point returned to in another sheet goes on with the row it had.
void reload_settings(Sc5Proc* proc) {
    const int16_t rec_row = proc->save.rec_row;
    proc->info_sheet = proc->save.sheet;
    get_sheet_info(proc->save.sheet, proc);
    proc->save.rec_row = rec_row;
}

}  // namespace

// ---- buffered record reader ----------------------------------------------------------------------

// Refills the reader's buffer where the old one ended, positioning the host file first so that nobody
// else's seek matters. At the end of the file the counter is held at -1; a buffer that would start at a
// negative position or within 512 bytes of 2^31 counts as the end, so positions never overflow.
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
        return -1;
    }
    proc->buf_left = (int16_t)(got - 1);
    proc->buf_ptr = proc->buf + 1;
    return proc->buf[0];
}

int32_t xbseek(int32_t pos, int16_t mode, Sc5Proc* proc) {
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
    const uint16_t low = get_u8(proc);
    const uint16_t high = get_u8(proc);
    return (int16_t)(uint16_t)(high << 8 | low);
}

int32_t get_long(Sc5Proc* proc) {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= (uint32_t)get_u8(proc) << shift;
    return (int32_t)value;
}

int16_t get_rec_len(Sc5Proc* proc) {
    const uint8_t first = get_u8(proc);
    if (first < REC_LEN_LONG) {
        proc->rec_hdr_len = REC_HDR_SHORT;
        return first;
    }
    const uint8_t second = get_u8(proc);
    proc->rec_hdr_len = REC_HDR_LONG;
    return (int16_t)((first - REC_LEN_LONG) << 8 | second);
}

// The save point also carries the current row's format pair, which the cells after it need.
int32_t VwStreamTell(CharStream* stream, Sc5Proc* proc) {
    proc->hstream = stream;
    record_position(proc);
    return 0;
}

int32_t VwStreamSeek(CharStream* stream, Sc5Proc* proc) {
    proc->hstream = stream;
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
const FirstCoding kFirstCoding[2][8] = {
    // F & 0x20 clear, by F & 0x07
    {{0x00, 0}, {0x82, 2}, {0x02, 0}, {0x03, 0}, {0x01, 0}, {0x05, 0}, {0x01, 0}, {0x01, 0}},
    // F & 0x20 set
    {{0x87, 2}, {0x87, 2}, {0x87, 2}, {0x87, 2}, {0x87, 0}, {0x88, 0}, {0x88, 0}, {0x89, 2}},
};

// Group 7 of the alternative coding by its code: first byte, second byte.
const uint8_t kAltGroup7[16][2] = {
    {0x06, 0x50}, {0x01, 0x50}, {0x1B, 0x50}, {0x2B, 0x50}, {0x3B, 0x50}, {0x01, 0x90}, {0x01, 0x50}, {0x6C, 0x50},
    {0x7C, 0x50}, {0x4B, 0x50}, {0x5B, 0x50}, {0x6C, 0x50}, {0x7C, 0x50}, {0x01, 0x50}, {0x01, 0x50}, {0x01, 0x50},
};

// Groups 0 to 4 of the alternative coding give these classes with the code's decimals.
const uint8_t kAltDecimalGroups[5] = {0x82, 0x84, 0x87, 0x89, 0x88};

const uint8_t kAltSecond = 0x50;  // text alignment 0x10, number alignment 0x40

// Variants 1 to 5 that a second format byte of 9 to 13 supplies.
uint8_t variant_from_second(uint8_t second) {
    const uint8_t code = second & 0x0F;
    return code >= 9 && code <= 13 ? (uint8_t)((code - 8) << 4) : 0;
}

struct Pair {
    uint8_t* first;
    uint8_t* second;
};

// The pair a selector writes, or null pointers for a selector that names none.
Pair target_pair(Sc5Proc* proc, uint8_t selector, uint8_t column) {
    switch (selector & 0x0F) {
    case SEL_SHEET: return {&proc->sheet_fmt, &proc->sheet_fmt2};
    case SEL_COLUMN: return {&proc->col_fmt[column], &proc->col_fmt2[column]};
    case SEL_ROW: return {&proc->row_fmt, &proc->row_fmt2};
    case SEL_CELL: return {&proc->cell_fmt, &proc->cell_fmt2};
    default: return {nullptr, nullptr};
    }
}

}  // namespace

int32_t convert_fmt(int32_t selector, int32_t code, int32_t second, int32_t column, Sc5Proc* proc) {
    const uint8_t sel = (uint8_t)selector;
    const uint8_t f = (uint8_t)code;
    const Pair pair = target_pair(proc, sel, (uint8_t)column);
    if (!pair.first) return 0;
    uint8_t x = 0;
    uint8_t y = 0;
    if ((sel & 0xF0) == 0) {
        const FirstCoding& entry = kFirstCoding[(f & 0x20) ? 1 : 0][f & 0x07];
        x = entry.first;
        y = (uint8_t)((f & 0xC0) | ((f & 0x18) << 1) | entry.decimals);
    } else {
        const uint8_t group = (f & 0x70) >> 4;
        const uint8_t digits = f & 0x0F;
        y = kAltSecond;
        if (group <= 4) {
            x = kAltDecimalGroups[group];
            y |= digits;
        } else if (group <= 6) {
            x = 0x01;
        } else {
            x = kAltGroup7[digits][0];
            y = kAltGroup7[digits][1];
        }
    }
    if ((x & FMT_VARIANT) == 0) x |= variant_from_second((uint8_t)second);
    *pair.first = x;
    *pair.second = y;
    return 0;
}

// Completes the cell's pair group by group from its row, its column and its sheet, in that order.
int32_t get_cell_fmt(Sc5Proc* proc) {
    const uint16_t col = proc->save.col;
    const bool has_col = col < SC5_MAX_COLS;
    const uint8_t firsts[3] = {proc->row_fmt, has_col ? proc->col_fmt[col] : (uint8_t)0, proc->sheet_fmt};
    const uint8_t seconds[3] = {proc->row_fmt2, has_col ? proc->col_fmt2[col] : (uint8_t)0, proc->sheet_fmt2};
    const int levels = 3;

    struct Group {
        bool in_first;
        uint8_t mask;
        uint8_t fallback;
    };
    const Group groups[] = {
        {true, FMT_CLASS, 1},
        {true, FMT_VARIANT, 0},
        {false, FMT2_TEXT_ALIGN, 0x10},
        {false, FMT2_NUM_ALIGN, 0x40},
    };
    for (const Group& g : groups) {
        uint8_t* cell = g.in_first ? &proc->cell_fmt : &proc->cell_fmt2;
        const uint8_t* level = g.in_first ? firsts : seconds;
        if (*cell & g.mask) continue;
        uint8_t taken = g.fallback;
        for (int i = 0; i < levels; ++i)
            if (level[i] & g.mask) {
                taken = level[i] & g.mask;
                break;
            }
        *cell |= taken;
    }

    // A precision flag with 0 decimals counts as not set.
    const bool cell_precise = (proc->cell_fmt & FMT_PRECISION) && (proc->cell_fmt2 & FMT2_DECIMALS);
    if (!cell_precise)
        for (int i = 0; i < levels; ++i)
            if ((firsts[i] & FMT_PRECISION) && (seconds[i] & FMT2_DECIMALS)) {
                proc->cell_fmt |= FMT_PRECISION;
                proc->cell_fmt2 |= seconds[i] & FMT2_DECIMALS;
                break;
            }
    return 0;
}

// ---- number display and alignment ----------------------------------------------------------------

int32_t format_num(DataCell* cell, Sc5Proc* proc) {
    const uint8_t cls = proc->cell_fmt & FMT_CLASS;
    const uint8_t variant = (uint8_t)((proc->cell_fmt & FMT_VARIANT) >> 4);
    const uint16_t decimals = (proc->cell_fmt & FMT_PRECISION) ? (proc->cell_fmt2 & FMT2_DECIMALS) : 0;
    uint16_t type = 0;
    uint32_t flags = 0;
    uint16_t detail = 0;
    switch (cls) {
    case 2: type = 4; detail = decimals; break;
    case 3:
    case 4: type = 3; detail = decimals; break;
    case 5:
    case 6: cell->alignment = 0; break;
    case 7: type = 1; flags = 9; detail = decimals; break;
    case 8: type = 4; flags = 9; detail = decimals; break;
    case 9: type = 2; detail = decimals; break;
    case 11:
        type = 6;
        switch (variant) {
        case 1: flags = 0x212200; detail = 0x650; break;
        case 2: flags = 0x202200; detail = 0x50; break;
        case 3: flags = 0x12200; detail = 0x408; break;
        case 5: flags = 0x204100; detail = 0x88; break;
        default: flags = 0x214100; detail = 0x688; break;
        }
        break;
    case 12:
        type = 7;
        flags = variant == 7 ? 0xA0000 : 0xC0000;
        detail = 0x1000;
        break;
    default: break;
    }
    cell->display_type = type;
    cell->display_flags = flags;
    cell->display_detail = detail;
    return 0;
}

int32_t num_alignment(Sc5Proc* proc) {
    switch (proc->cell_fmt2 & FMT2_NUM_ALIGN) {
    case 0x80: return 0;
    case 0xC0: return 2;
    default: return 1;
    }
}

int32_t text_alignment(int32_t c, Sc5Proc* proc) {
    switch (proc->cell_fmt2 & FMT2_TEXT_ALIGN) {
    case 0x20: return 1;
    case 0x30: return 2;
    default: return (uint8_t)c == '\'' ? 3 : 0;
    }
}

int32_t get_8_byte_double(uint8_t* dst, Sc5Proc* proc) {
    for (int i = 0; i < 8; ++i) dst[i] = proc->cell_val[i];
    const unsigned exponent = (unsigned)(dst[7] & 0x7F) << 4 | dst[6] >> 4;
    return exponent == 0x7FF ? 2 : 0;
}

// ---- sheet settings ------------------------------------------------------------------------------

namespace {

uint8_t map_width(uint8_t width, uint8_t zero_means) {
    if (width == WIDTH_BYTE_ONE) return 1;
    if (width == WIDTH_BYTE_DEFAULT) return zero_means;
    return width;
}

void reset_settings(Sc5Proc* proc) {
    proc->max_row = proc->file_max_row;
    proc->max_col = proc->file_max_col;
    proc->save.rec_row = -1;
    proc->sheet_fmt = 0;
    proc->sheet_fmt2 = 0;
    proc->def_width = WIDTH_DEFAULT;
    memset(proc->col_fmt, 0, sizeof proc->col_fmt);
    memset(proc->col_fmt2, 0, sizeof proc->col_fmt2);
    memset(proc->col_width, WIDTH_DEFAULT, sizeof proc->col_width);
}

// The record loop's own state, reset at the start of every load.
struct SettingsLoop {
    uint8_t carried;   // second format byte that a defaults record hands on
    int16_t consumed;  // body bytes of a defaults record already read
    bool skip;         // skip the rest of the current body
};

void load_size(Sc5Proc* proc, SettingsLoop& loop) {
    if (proc->rec_len != SIZE_BODY) {
        loop.skip = true;
        return;
    }
    proc->max_row = last_index(get_int(proc));
    proc->max_col = last_index(get_int(proc));
}

void load_options(Sc5Proc* proc, SettingsLoop& loop) {
    if (proc->rec_len != OPTIONS_BODY) {
        loop.skip = true;
        return;
    }
    for (int i = 0; i < OPTIONS_BODY; ++i) {
        const uint8_t b = get_u8(proc);
        if (i == OPTIONS_FORMAT_BYTE) loop.carried = b;
    }
}

void load_defaults(Sc5Proc* proc, SettingsLoop& loop) {
    loop.consumed = 0;
    loop.skip = true;
    if (proc->rec_len != DEFAULTS_BODY) return;
    for (; loop.consumed < DEFAULTS_WIDTH; ++loop.consumed) get_byte(proc);
    const uint8_t width = map_width(get_u8(proc), WIDTH_DEFAULT);
    const uint8_t coding = get_u8(proc);
    const uint8_t code = get_u8(proc);
    proc->def_width = width;
    if (coding == DEFAULTS_CODING_FIRST)
        convert_fmt(SEL_SHEET, code, loop.carried, 0, proc);
    else if (coding == DEFAULTS_CODING_ALT)
        convert_fmt(SEL_SHEET | SEL_ALT_CODING, code, loop.carried, 0, proc);
    memset(proc->col_width, width, sizeof proc->col_width);
    loop.consumed += DEFAULTS_TAIL;
}

void load_column(Sc5Proc* proc, SettingsLoop& loop) {
    const int16_t len = proc->rec_len;
    if (len < COLUMN_BODY_MIN || len > COLUMN_BODY_MAX) {
        loop.skip = true;
        return;
    }
    const int16_t column = get_int(proc);
    const uint8_t width = get_u8(proc);
    const bool settable = column >= 0 && column <= COLUMN_LAST_SET;
    if (settable) proc->col_width[column] = map_width(width, proc->def_width);
    if (len == COLUMN_BODY_MIN) return;
    const uint8_t code = get_u8(proc);
    loop.carried = len == COLUMN_BODY_MAX ? get_u8(proc) : 0;
    if (settable) convert_fmt(SEL_COLUMN, code, loop.carried, column, proc);
}

}  // namespace

// Loads the settings of `sheet` and leaves the reader on the sheet's first row or sheet-end record.
// A sheet outside the directory (only a foreign save block names one) gets the start values and
// nothing is read.
int32_t get_sheet_info(int16_t sheet, Sc5Proc* proc) {
    const bool known = sheet >= 0 && sheet <= proc->last_sheet && sheet < SC5_MAX_SHEETS;
    if (known) xbseek(proc->sheet_pos[sheet], 0, proc);
    reset_settings(proc);
    if (!known) return 0;
    SettingsLoop loop = {0, 0, false};
    proc->rec_type = (int16_t)get_byte(proc);
    while (proc->rec_type != REC_ROW && proc->rec_type != REC_SHEET_END && proc->rec_type != REC_EOF) {
        proc->rec_len = get_rec_len(proc);
        switch (proc->rec_type) {
        case REC_SIZE: load_size(proc, loop); break;
        case REC_OPTIONS: load_options(proc, loop); break;
        case REC_DEFAULTS: load_defaults(proc, loop); break;
        case REC_COLUMN: load_column(proc, loop); break;
        default: loop.skip = true; break;
        }
        if (loop.skip) {
            skip_body(proc, proc->rec_len - loop.consumed);
            loop.consumed = 0;
            loop.skip = false;
        }
        proc->rec_type = (int16_t)get_byte(proc);
    }
    if (proc->rec_type != REC_EOF) unget_byte(proc);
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
}

bool read_signature(Sc5Proc* proc) {
    char sig[SC5_SIG_LEN + 1];
    for (int i = 0; i < SC5_SIG_LEN; ++i) sig[i] = (char)get_byte(proc);
    sig[SC5_SIG_LEN] = '\0';
    return strcmp(sig, Sc5Init) == 0;
}

// Reads a record's type and length and returns the position of its type byte, the place to step back
// to. Stepping back by the header's length would not do at the end of the file, where the position
// stops moving while the failed fetches still count in the header's length.
int32_t read_record_header(Sc5Proc* proc) {
    const int32_t start = reader_tell(proc);
    proc->rec_type = (int16_t)get_byte(proc);
    proc->rec_len = get_rec_len(proc);
    return start;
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

    read_record_header(proc);
    if (proc->rec_type != REC_SIZE || proc->rec_len != SIZE_BODY) return kNotWorksheet;
    proc->file_max_row = last_index(get_int(proc));
    proc->file_max_col = last_index(get_int(proc));
    proc->def_width = WIDTH_DEFAULT;
    memset(proc->col_width, WIDTH_DEFAULT, sizeof proc->col_width);

    read_record_header(proc);
    while (proc->rec_type != REC_DIRECTORY && proc->rec_type != REC_EOF) {
        skip_body(proc, proc->rec_len);
        read_record_header(proc);
    }
    if (!directory_acceptable(proc)) return kNotWorksheet;
    proc->last_sheet = (int16_t)(proc->rec_len / 4 - 1);
    if (!read_sheet_positions(proc)) return kNotWorksheet;

    get_sheet_info(proc->save.sheet, proc);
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
    so_call<SoRtnSectionType>(proc, SC5_SO_SECTION_TYPE, (uint16_t)1);
    so_call<SoRtnDateBase>(proc, SC5_SO_DATE_BASE, (uint32_t)SC5_DATE_BASE, (uint16_t)1);
    if (proc->save.sheet != proc->info_sheet) {
        const int32_t here = reader_tell(proc);
        reload_settings(proc);
        xbseek(here, 0, proc);
    }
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
    int16_t count;   // body bytes read
    bool delivered;  // an error cell went out already
    bool number;     // a number cell is to go out
};

int16_t text_limit(const Sc5Proc* proc) { return proc->rec_len < TEXT_LIMIT ? proc->rec_len : (int16_t)TEXT_LIMIT; }

// Takes a text's characters into cell_text from its start until a NUL or the read limit, `c` being the
// character before them; a display text turns grave accents into full stops. While the characters lie
// in the buffer the cursor is held in locals, so that the stores into cell_text do not force it through
// memory after every byte; the byte fetch finishes a text that crosses the buffer's end.
void read_text(Sc5Proc* proc, CellRead& cell, int c, bool display_text) {
    const int16_t limit = text_limit(proc);
    int count = cell.count;
    int pos = 0;
    const uint8_t* p = proc->buf_ptr;
    int left = proc->buf_left;
    while (c != 0 && count < limit && left > 0) {
        c = *p++;
        --left;
        proc->cell_text[pos++] = (char)(display_text && c == '`' ? '.' : c);
        ++count;
    }
    proc->buf_ptr = (uint8_t*)p;
    proc->buf_left = (int16_t)left;
    while (c != 0 && count < limit) {
        c = get_byte(proc);
        proc->cell_text[pos++] = (char)(display_text && c == '`' ? '.' : c);
        ++count;
    }
    if (c != 0) proc->cell_text[pos] = '\0';
    cell.count = (int16_t)count;
}

// A label: its prefix sets the alignment, the text follows it.
void read_label(Sc5Proc* proc, CellRead& cell) {
    const int prefix = get_byte(proc);
    cell.count = LABEL_TEXT_START;
    cell.text.alignment = (uint16_t)text_alignment(prefix, proc);
    read_text(proc, cell, prefix, false);
}

// A display text is aligned like a number.
void read_display_text(Sc5Proc* proc, CellRead& cell) {
    cell.text.alignment = (uint16_t)num_alignment(proc);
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
    cell.text.alignment = (uint16_t)text_alignment('"', proc);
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
        return;
    }
    proc->cell_text[pos] = '\0';
}

void read_value(Sc5Proc* proc, CellRead& cell) {
    get_bytes(proc, proc->cell_val, SC5_VALUE_AREA);
    cell.count = (int16_t)CELL_LEAD + (int16_t)SC5_VALUE_AREA;
    switch (proc->cell_val[VALUE_KIND_BYTE]) {
    case VAL_NUMBER_CLASS11:
        proc->cell_fmt = (uint8_t)((proc->cell_fmt & 0xF0) | 11);
        [[fallthrough]];
    case VAL_NUMBER:
        cell.data.alignment = (uint16_t)num_alignment(proc);
        if (get_8_byte_double(cell.data.value, proc) != 0) {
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
        cell.text.alignment = (uint16_t)text_alignment('"', proc);
        const int n = copy_value_chars(proc, 0, 9);
        proc->cell_text[n] = '\0';
        break;
    }
    case VAL_ERROR:
    case VAL_ERROR2:
        cell.data.alignment = (uint16_t)num_alignment(proc);
        cell.data.cell_kind = SC5_CELL_ERROR;
        emit_data_cell(proc, &cell.data);
        cell.delivered = true;
        break;
    default: break;
    }
}

}  // namespace

// Reads the cell record at the reader and delivers exactly one cell for it.
int32_t process_cell(Sc5Proc* proc) {
    CellRead cell;
    memset(&cell, 0, sizeof cell);
    cell.data.rec_size = sizeof cell.data;
    cell.text.rec_size = sizeof cell.text;
    proc->cell_text[0] = '\0';

    const int32_t start = read_record_header(proc);
    if (proc->rec_type == REC_CELL) {
        proc->save.rec_col = get_u8(proc);
        --proc->rec_len;
        ++proc->rec_hdr_len;
    } else if (proc->rec_type != REC_NEXT_CELL) {
        xbseek(start, 0, proc);
        emit_empty_cell(proc);
        return 0;
    }

    uint8_t lead[CELL_LEAD];  // attribute, format code, coding, an unused byte
    get_bytes(proc, lead, CELL_LEAD);
    const uint8_t attr = lead[0];
    const uint8_t code = lead[1];
    const uint8_t coding = lead[2];
    cell.count = CELL_LEAD;

    proc->cell_fmt = 0;
    proc->cell_fmt2 = 0;
    convert_fmt(coding == CELL_CODING_ALT ? SEL_CELL | SEL_ALT_CODING : SEL_CELL, code, attr, 0, proc);
    get_cell_fmt(proc);

    if ((attr & ATTR_KIND_MASK) == 0)
        read_label(proc, cell);
    else if (attr & ATTR_DISPLAY_TEXT)
        read_display_text(proc, cell);
    else
        read_value(proc, cell);

    skip_body(proc, proc->rec_len - cell.count);

    if (cell.delivered) return 0;
    if (cell.number) {
        cell.data.value_aux = 0;
        format_num(&cell.data, proc);
        emit_data_cell(proc, &cell.data);
    } else {
        cell.text.reserved = 0;
        emit_text(proc, &cell.text);
    }
    return 0;
}

// ---- cell streaming ------------------------------------------------------------------------------

namespace {

void read_row_record(Sc5Proc* proc) {
    int16_t count = 0;
    if (proc->rec_len >= 2) {
        proc->save.rec_row = get_int(proc);
        count = 2;
    }
    proc->save.rec_col = 0;
    proc->row_fmt = 0;
    proc->row_fmt2 = 0;
    if (proc->rec_len >= 3) {
        const uint8_t code = get_u8(proc);
        uint8_t second = 0;
        ++count;
        if (proc->rec_len >= 4) {
            second = get_u8(proc);
            ++count;
        }
        convert_fmt(SEL_ROW, code, second, 0, proc);
    }
    skip_body(proc, proc->rec_len - count);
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
        read_record_header(proc);
        if (proc->rec_type == REC_EOF) return;
        skip_body(proc, proc->rec_len);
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

}  // namespace

int32_t goto_next_cell(uint16_t first, uint16_t last, Sc5Proc* proc) {
    for (;;) {
        int32_t start = read_record_header(proc);
        while (proc->rec_type != REC_CELL && proc->rec_type != REC_NEXT_CELL) {
            switch (proc->rec_type) {
            case REC_ROW: read_row_record(proc); break;
            case REC_SHEET_END:
                skip_body(proc, proc->rec_len);
                end_of_sheet_marker(proc);
                return -1;
            case REC_EOF: return -1;
            default: skip_body(proc, proc->rec_len); break;
            }
            start = read_record_header(proc);
        }
        if (proc->rec_type == REC_CELL) {
            proc->save.rec_col = get_u8(proc);
            --proc->rec_len;
            ++proc->rec_hdr_len;
        }
        if (cell_selected(proc, first, last)) {
            xbseek(start, 0, proc);
            proc->rec_len = 0;
            proc->save.next_row = proc->save.rec_row;
            proc->save.next_col = proc->save.rec_col;
            return 0;
        }
        // Skips the rest of the body. A cell record without a body has taken the next record's type byte
        // as its column byte: its length of -1 steps back over that byte.
        xbseek(proc->rec_len, 1, proc);
        ++proc->save.rec_col;
    }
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
        reload_settings(proc);
        restore_row_format(proc);
        xbseek(proc->save.save_pos, 0, proc);
    }
    const uint16_t last_col = effective_last_col(proc);
    // A range that leaves the walk no position on this sheet passes the sheet over.
    if (last < first || first > last_col) {
        skip_rest_of_sheet(proc);
        end_sheet(proc);
        return 0;
    }

    Sc5Save& s = proc->save;
    for (;;) {
        if (s.row < 0) {
            skip_rest_of_sheet(proc);
            end_sheet(proc);
            return 0;
        }
        const bool deliver = first <= s.col && s.col <= last;
        if (deliver) {
            if (goto_next_cell(first, last, proc) != 0) {
                end_sheet(proc);
                return 0;
            }
            if (s.row < s.next_row || s.col < s.next_col)
                emit_empty_cell(proc);
            else
                process_cell(proc);
        }
        leave_position(proc, last_col);
        if (deliver && emit_break(proc, SC5_BREAK_CELL) == SC5_STOP) return 0;
    }
}

}  // extern "C"
