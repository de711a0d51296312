// worksheet.cpp - opening a worksheet (signature, size record, directory), each sheet's settings, and
// the sheet description (VwStreamSection).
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
#include "worksheet.h"

#include "output_calls.h"
#include "record_reader.h"

#include <string.h>

using namespace sc5_reader;

extern "C" {

extern const char Sc5Init[14] = "SuperCalc90b";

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
    set_max_col(proc, proc->file_max_col);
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
    set_max_col(proc, last_index(get_int(proc)));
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

}  // extern "C"

// The one way the settings are loaded between sheets: when the save block names another sheet than the
// loaded one (a block put back, or the move at a sheet break), its settings are loaded and the reader
// put at `resume_at`. The save block's rec_row survives, so that a save point returned to in another
// sheet goes on with the row it had. VwStreamSection passes the reader's own position (a description
// changes no reading position); VwStreamRead passes the save block's (the point to go on from).
void sc5_reader::load_sheet_of_save_block(Sc5Proc* proc, int32_t resume_at) {
    proc->info_sheet = proc->save.sheet;
    read_sheet_settings(proc->save.sheet, proc);
    xbseek(resume_at, 0, proc);
}
