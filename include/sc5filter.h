/*
 * sc5filter.h - the C interface between the SuperCalc 5 worksheet filter and a viewer host.
 *
 * A host loads libsc5filter.so, looks up VwGetRtns by name and takes every entry point from the
 * table it fills. The order of calls is:
 *
 *   VwGetRtns, VwGetInfo (any time)
 *   VwAllocProc                        a new instance
 *   VwLocalUp                          wraps the host's BlockFile in a CharStream, resets all output routines
 *   VwSetSoRtn ..., VwSetUser          the host's output routines and its two user words
 *   VwStreamOpen                       0: a readable worksheet, -2: anything else
 *   per sheet: VwStreamSection, then VwStreamRead until a sheet break (3: next sheet follows, 2: last)
 *   VwStreamTell + VwGetData           take a save point; VwSetData + VwStreamSeek return to it
 *   VwLocalDown, VwFreeProc
 *
 * Every routine that works on an instance takes it as its last argument. All records below are in the
 * machine's byte order, except the 8 bytes of a double, which keep the file's order (least significant first).
 * This header is plain C and usable from C and C++.
 */
#ifndef SC5FILTER_H
#define SC5FILTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A pointer-wide word: the host's user words and every word-sized argument. */
typedef uintptr_t SoWord;
/* A routine address as a table holds it; cast to the routine's own type before calling. */
typedef void (*SoRoutine)(void);

/* ------------------------------------------------------------------------------------------------ */
/* Host file                                                                                        */
/* ------------------------------------------------------------------------------------------------ */

/* The host's open file. The host owns it; the filter only reads these seven members and calls them.
 * A host may keep members of its own after them. Every routine returns 0 for success. */
typedef struct BlockFile BlockFile;
struct BlockFile {
    /* 0: closes the file; the filter ignores the result. */
    int32_t (*Close)(BlockFile* file);
    /* 1: reads up to `wanted` bytes into buf and stores the count in *got; a count of 0 means the end. */
    int32_t (*Read)(BlockFile* file, void* buf, uint32_t wanted, uint32_t* got);
    /* 2: the host's own; never called by the filter. */
    SoRoutine host2;
    /* 3: positions the file; mode 0 counts `offset` from the start, mode 2 from the end. */
    int32_t (*Seek)(BlockFile* file, int32_t mode, int32_t offset);
    /* 4: stores the current position, in bytes from the start, in *pos. */
    int32_t (*Tell)(BlockFile* file, uint32_t* pos);
    /* 5: the host's own; never called by the filter. */
    SoRoutine host5;
    /* 6: opens another file and stores its handle in *result. Request 1: arg is a NUL-terminated name;
     * request 9: arg is a BlockOpenRec* holding the opening handle and a bare name. `one` is always 1. */
    int32_t (*Open)(BlockFile** result, int32_t request, void* arg, int32_t one);
};

/* Argument of open request 9: the handle through which the request is made and a bare file name. */
typedef struct BlockOpenRec {
    BlockFile* block;
    char name[256];
} BlockOpenRec;

/* Open requests of BlockFile.Open. */
enum { SC5_OPEN_BY_NAME = 1, SC5_OPEN_BARE_NAME = 9 };
/* Modes of BlockFile.Seek. */
enum { SC5_SEEK_FROM_START = 0, SC5_SEEK_FROM_END = 2 };

/* A buffered character stream over a BlockFile. Its layout is public: a host may take bytes from it
 * directly (decrement `left`; when 0 or more take *ptr++, else call vxfilbuf). */
typedef struct CharStream {
    int16_t left;        /* bytes of data not yet taken; -1 when a fetch found the buffer empty */
    uint32_t len;        /* valid bytes in data, 0 to 2048 */
    uint32_t base;       /* file position of data[0] */
    uint8_t data[2048];  /* the buffer */
    uint8_t* ptr;        /* the next byte to take */
    BlockFile* block;    /* the host file; the stream does not own it */
} CharStream;

/* The filter's instance record; opaque to hosts. */
typedef struct Sc5Proc Sc5Proc;

/* The save block: the reading position, 20 bytes at the head of the instance. A host keeps copies as
 * opaque bytes and gives them back unchanged, to the instance of the same file. */
typedef struct Sc5Save {
    int32_t save_pos;    /* file position to return to */
    int16_t sheet;       /* current sheet, from 0 */
    int16_t row;         /* current output row, from 0 */
    uint16_t col;        /* current output column, from 0 */
    int16_t rec_row;     /* row of the most recent row record; -1 before the first */
    int16_t next_row;    /* row of the cell record waiting in the stream */
    uint16_t next_col;   /* column of the cell record waiting in the stream */
    uint16_t rec_col;    /* column of the current cell record */
    uint8_t reserved[2]; /* the current row's format pair at the save point */
} Sc5Save;

/* ------------------------------------------------------------------------------------------------ */
/* Records handed to the host; every byte the filter does not set is 0                              */
/* ------------------------------------------------------------------------------------------------ */

/* Kinds of a data cell. */
enum { SC5_CELL_NUMBER = 4, SC5_CELL_EMPTY = 9, SC5_CELL_ERROR = 10 };

/* Display description of a number cell: DataCell.display_type, with display_flags and display_detail.
 * The filter fixes which values a cell gets; the words after each name are how the reference host
 * shows them. The filter produces exactly these combinations:
 *
 *   display_type           display_flags                   display_detail
 *   SC5_DISPLAY_GENERAL    0                               0
 *   SC5_DISPLAY_FIXED      0 or SC5_FLAGS_ACCOUNTING       the decimals, 0 to 15
 *   SC5_DISPLAY_SCIENTIFIC 0                               the decimals
 *   SC5_DISPLAY_CURRENCY   SC5_FLAGS_ACCOUNTING            the decimals
 *   SC5_DISPLAY_PERCENT    0                               the decimals
 *   SC5_DISPLAY_DATE       SC5_DATE_*_FLAGS                the SC5_DATE_*_DETAIL of the same layout
 *   SC5_DISPLAY_TIME       SC5_TIME_HMS_FLAGS or _HM_FLAGS SC5_TIME_DETAIL
 */
enum {
    SC5_DISPLAY_GENERAL = 0,    /* as many digits as the column holds */
    SC5_DISPLAY_CURRENCY = 1,   /* a currency sign and the decimals */
    SC5_DISPLAY_PERCENT = 2,    /* the value times 100, the decimals, a percent sign */
    SC5_DISPLAY_SCIENTIFIC = 3, /* a mantissa with the decimals and an exponent: 1.23E+03 */
    SC5_DISPLAY_FIXED = 4,      /* the decimals */
    SC5_DISPLAY_DATE = 6,       /* the day count as a date, by the flags and detail pair */
    SC5_DISPLAY_TIME = 7        /* the fraction of a day as a time of day */
};
/* Flag bits of the currency and fixed types. */
enum {
    SC5_FLAG_THOUSANDS = 0x1,   /* separators every three digits */
    SC5_FLAG_PARENTHESES = 0x8, /* negatives in parentheses: (1.00) */
    SC5_FLAGS_ACCOUNTING = SC5_FLAG_THOUSANDS | SC5_FLAG_PARENTHESES
};
/* Flags and detail pairs of the date type, one pair per layout. */
enum {
    SC5_DATE_DMY_FLAGS = 0x212200, SC5_DATE_DMY_DETAIL = 0x650, /* DD-MMM-YY  07-Mar-94 */
    SC5_DATE_DM_FLAGS = 0x202200,  SC5_DATE_DM_DETAIL = 0x050,  /* DD-MMM     07-Mar */
    SC5_DATE_MY_FLAGS = 0x012200,  SC5_DATE_MY_DETAIL = 0x408,  /* MMM-YY     Mar-94 */
    SC5_DATE_MDY_FLAGS = 0x214100, SC5_DATE_MDY_DETAIL = 0x688, /* MM/DD/YY   03/07/94 */
    SC5_DATE_MD_FLAGS = 0x204100,  SC5_DATE_MD_DETAIL = 0x088   /* MM/DD      03/07 */
};
/* Flags of the time type, and its one detail value. */
enum {
    SC5_TIME_HMS_FLAGS = 0xC0000, /* HH:MM:SS, 24-hour clock */
    SC5_TIME_HM_FLAGS = 0xA0000,  /* HH:MM */
    SC5_TIME_DETAIL = 0x1000
};

/* Alignment codes of DataCell.alignment (numbers: 0 to 2) and TextCell.alignment (texts: 0 to 3). */
enum {
    SC5_ALIGN_LEFT = 0,
    SC5_ALIGN_RIGHT = 1,
    SC5_ALIGN_CENTRE = 2,
    SC5_ALIGN_REPEAT = 3 /* texts only: a label with the apostrophe prefix, repeated to fill its cell */
};

/* Number, error and empty cells (output routine 14). 32 bytes. */
typedef struct DataCell {
    uint16_t rec_size;        /*  0: 32 */
    uint16_t cell_kind;       /*  2: SC5_CELL_NUMBER, SC5_CELL_EMPTY or SC5_CELL_ERROR */
    uint16_t display_type;    /*  4: number cells: how the number is shown */
    uint8_t pad6[2];          /*  6 */
    uint32_t display_flags;   /*  8: number cells: display flags */
    uint16_t display_detail;  /* 12: number cells: the decimals, or a fixed code */
    uint16_t alignment;       /* 14: number and error cells: the number alignment code, 0, 1 or 2 */
    uint16_t value_aux;       /* 16: number cells: 0 */
    uint8_t pad18[2];         /* 18 */
    uint8_t value[8];         /* 20: the double's bytes in file order, least significant first */
    uint8_t pad28[4];         /* 28 */
} DataCell;

/* Goes with the first piece of a text (output routine 15). 6 bytes. */
typedef struct TextCell {
    uint16_t rec_size;   /* 6 */
    uint16_t alignment;  /* 0 to 3 */
    uint16_t reserved;   /* 0 */
} TextCell;

/* One column of a sheet (output routine 22). 48 bytes. */
typedef struct ColumnDesc {
    uint32_t reserved;   /* 0 */
    uint32_t width;      /* width in characters */
    char name[40];       /* "A" ... "IV", NUL-terminated */
} ColumnDesc;

/* File information record: host memory of at least 16 bytes. VwStreamOpen writes the 16-bit value 1 at
 * byte 2 and the format name "SuperCalc 5" with its NUL at bytes 4..15. */
enum { SC5_FILE_INFO_SIZE = 16 };

/* Column-range record of query 1: one uint32_t; low 16 bits the first column, high 16 bits the last. */
#define SC5_RANGE(first, last) ((uint32_t)(uint16_t)(first) | ((uint32_t)(uint16_t)(last) << 16))

/* The date base every section announces (output routine 28): Julian day 2415080, 1 March 1900, with
 * flags 1. The reference host reads flag 1 as the 1900 day numbering of spreadsheet files, in which
 * day 61 falls on the base and a day 60 (29 February 1900) exists that the calendar does not have. */
enum { SC5_DATE_BASE = 2415080, SC5_DATE_BASE_FLAGS = 1 };

/* ------------------------------------------------------------------------------------------------ */
/* Entry table                                                                                      */
/* ------------------------------------------------------------------------------------------------ */

/* Slots of the table VwGetRtns fills. Slots 15 and 16 are null. */
enum {
    SC5_SLOT_STREAM_OPEN = 0,
    SC5_SLOT_STREAM_SECTION = 1,
    SC5_SLOT_STREAM_READ = 2,
    SC5_SLOT_STREAM_TELL = 3,
    SC5_SLOT_STREAM_SEEK = 4,
    SC5_SLOT_GET_INFO = 5,
    SC5_SLOT_GET_DATA = 6,
    SC5_SLOT_SET_DATA = 7,
    SC5_SLOT_LOCAL_UP = 8,
    SC5_SLOT_LOCAL_DOWN = 9,
    SC5_SLOT_ALLOC_PROC = 10,
    SC5_SLOT_FREE_PROC = 11,
    SC5_SLOT_SET_USER = 12,
    SC5_SLOT_SET_SO_RTN = 13,
    SC5_SLOT_STREAM_CLOSE = 14,
    SC5_SLOT_STREAM_READ_RECORD = 17,
    SC5_SLOT_DO_SPECIAL = 18,
    SC5_SLOT_COUNT = 19
};
/* The interface level from which VwGetRtns also fills slot 18. */
enum { SC5_LEVEL_DO_SPECIAL = 19 };

/* Fills slots 0..17 of `table` (15 and 16 with null) and, when level >= 19, slot 18. */
void VwGetRtns(SoRoutine* table, uint16_t level);

/* Answers information request 1..12 into buf and returns 1; any other request returns 0 and leaves buf.
 * 1: save block size (16-bit 20); 2: offset of the output table in the instance (16-bit);
 * 3: 14; 4: 400; 5: 440; 6: identification records (1); 7: their identifiers (0x0582);
 * 8: build date "Oct 12 1995" (12 bytes); 9: build time "17:02:59" (9 bytes); 10, 11: 0;
 * 12: 32-bit 0x12345678 in machine order. */
uint16_t VwGetInfo(void* buf, uint16_t request, SoWord ignored);

/* Recognises and opens the worksheet behind `stream`; writes the file information record when file_info
 * is not null (also on failure). 0: open, ready for sheet 0; -2: not a readable worksheet. */
int32_t VwStreamOpen(CharStream* stream, uint16_t format_id, SoWord ignored, void* file_info, Sc5Proc* proc);
/* Describes the current sheet: routines 26, 28, 20, one 22 per column, 24. The reading position is kept. */
int32_t VwStreamSection(CharStream* stream, Sc5Proc* proc);
/* Streams cells of the current sheet, each followed by break 4, until the host answers 1 to a break 4 or
 * the sheet ends (break 3 when the filter moved to the next sheet, 2 after the last). Returns 0. */
int32_t VwStreamRead(CharStream* stream, Sc5Proc* proc);
/* Records the reading position in the save block. Returns 0. */
int32_t VwStreamTell(CharStream* stream, Sc5Proc* proc);
/* Returns to the position in the save block (after VwSetData). 0, or -1 when the host cannot seek. */
int32_t VwStreamSeek(CharStream* stream, Sc5Proc* proc);
/* Copies the instance's 20-byte save block into `save`. */
void VwGetData(void* save, Sc5Proc* proc);
/* Copies 20 bytes from `save` into the instance's save block. */
void VwSetData(const void* save, Sc5Proc* proc);
/* Wraps `file` in a new CharStream stored in *stream (null when out of memory) and sets every output
 * routine to SODummy. */
void VwLocalUp(BlockFile* file, CharStream** stream, Sc5Proc* proc);
/* Releases `stream` and hands its BlockFile back in *file, unclosed. */
void VwLocalDown(CharStream* stream, BlockFile** file, Sc5Proc* proc);
/* A new, zero-filled instance, or null when out of memory. */
Sc5Proc* VwAllocProc(void);
/* Releases an instance; null is ignored. */
void VwFreeProc(Sc5Proc* proc);
/* Stores the two words that the filter passes back on every output call. */
void VwSetUser(SoWord user1, SoWord user2, Sc5Proc* proc);
/* Installs output routine `number` (1..65); null installs SODummy; other numbers are ignored. */
void VwSetSoRtn(int16_t number, SoRoutine routine, Sc5Proc* proc);
/* Offered by the table; they do nothing. */
void VwStreamClose(SoWord stream, SoWord proc);
void VwStreamReadRecord(SoWord a, SoWord b, SoWord c);
void VwDoSpecial(SoWord a, SoWord b, SoWord c, SoWord d, SoWord e, SoWord f);
void VwGetSectionData(SoWord a, SoWord b);
void VwSetSectionData(SoWord a, SoWord b);
/* `size` zero-filled bytes from the heap, or null. */
void* SUAlloc(uint32_t size, SoWord ignored);
/* The do-nothing output routine; returns 0. */
int32_t SODummy(void);

/* ------------------------------------------------------------------------------------------------ */
/* Host file access                                                                                 */
/* ------------------------------------------------------------------------------------------------ */

/* Opens `name` through file->Open, request 1; when that fails, request 9 with the bare name (after the
 * last '\', '/' or ':'). An empty name, or a bare name over 255 characters, fails. (BlockFile*)-1 on failure. */
BlockFile* VwBlockOpen(BlockFile* file, const char* name, uint16_t unused);
/* Reads up to `count` bytes; stores the count read in *got (also on failure). 0 or -1. */
int32_t VwBlockRead(BlockFile* file, void* buf, uint16_t count, uint16_t* got);
/* Positions the file at `pos`, counted by `mode` (0 from the start, 2 from the end). 0 or -1. */
int32_t VwBlockSeek(BlockFile* file, int32_t pos, uint16_t mode);
/* The file position, or -1. */
int32_t VwBlockTell(BlockFile* file);
/* Closes the file; always 0. */
int32_t VwBlockClose(BlockFile* file);
/* A new CharStream at logical position 0 over `file`, or null when out of memory. */
CharStream* VwBlockToChar(BlockFile* file);
/* Releases `stream` and returns its file, unclosed. */
BlockFile* VwCharToBlock(CharStream* stream);
/* The stream's logical position; no host call. */
uint32_t VwCharTell(CharStream* stream);
/* Refills the stream's buffer at its end; the first byte (0..255), or -1 when nothing could be read. */
int32_t vxfilbuf(CharStream* stream);
/* Moves the logical position: mode 1 relative, 2 from the end, any other from the start. 0 or -1. */
int32_t VwCharSeek(CharStream* stream, uint32_t pos, int16_t mode);
/* Opens `name` through the stream's file (VwBlockOpen) and wraps it; (CharStream*)-1 on failure. */
CharStream* VwCharBlockOpen(CharStream* stream, const char* name, uint16_t unused);
/* Releases `stream` and closes its file; always 0. */
int32_t VwCharBlockClose(CharStream* stream);

/* ------------------------------------------------------------------------------------------------ */
/* Reader internals, exported for hosts and tests that look inside                                  */
/* ------------------------------------------------------------------------------------------------ */

int32_t xbfilbuf(Sc5Proc* proc);
int32_t xbseek(int32_t pos, int16_t mode, Sc5Proc* proc);
int16_t get_int(Sc5Proc* proc);
int32_t get_long(Sc5Proc* proc);
int16_t get_rec_len(Sc5Proc* proc);
int32_t get_sheet_info(int16_t sheet, Sc5Proc* proc);
int32_t goto_next_cell(uint16_t first, uint16_t last, Sc5Proc* proc);
int32_t process_cell(Sc5Proc* proc);
/* Of the first four arguments only the low 8 bits count. */
int32_t convert_fmt(int32_t selector, int32_t code, int32_t second, int32_t column, Sc5Proc* proc);
int32_t get_cell_fmt(Sc5Proc* proc);
int32_t format_num(DataCell* cell, Sc5Proc* proc);
int32_t num_alignment(Sc5Proc* proc);
int32_t text_alignment(int32_t c, Sc5Proc* proc);
int32_t get_8_byte_double(uint8_t* dst, Sc5Proc* proc);

/* ------------------------------------------------------------------------------------------------ */
/* Exported data                                                                                    */
/* ------------------------------------------------------------------------------------------------ */

/* The identification record: 44 bytes. */
typedef struct Sc5OverlayId {
    uint16_t id;     /* 0x0582 */
    uint8_t flag;    /* 0x79 */
    char name[41];   /* "SuperCalc 5", NUL-filled */
} Sc5OverlayId;
extern const Sc5OverlayId VwSc5OverlayId;
/* The worksheet signature "SuperCalc90b" followed by two NULs. */
extern const char Sc5Init[14];

/* ------------------------------------------------------------------------------------------------ */
/* Output routines the host installs with VwSetSoRtn (numbers 1..65; the filter calls these ten).   */
/* Every call ends with the two user words.                                                         */
/* ------------------------------------------------------------------------------------------------ */

enum {
    SC5_SO_BREAK = 13,
    SC5_SO_DATA_CELL = 14,
    SC5_SO_TEXT_CELL = 15,
    SC5_SO_MORE_TEXT = 16,
    SC5_SO_COLUMNS_BEGIN = 20,
    SC5_SO_COLUMN = 22,
    SC5_SO_COLUMNS_END = 24,
    SC5_SO_SECTION_TYPE = 26,
    SC5_SO_DATE_BASE = 28,
    SC5_SO_QUERY = 32,
    SC5_SO_COUNT = 65
};
/* Break kinds. */
enum { SC5_BREAK_LAST_SHEET = 2, SC5_BREAK_SHEET = 3, SC5_BREAK_CELL = 4 };
/* The answer to a break 4 that stops VwStreamRead. */
enum { SC5_STOP = 1 };
/* Text pieces are at most this long. */
enum { SC5_TEXT_PIECE = 128 };

/* 13: a break; info is 0. Answering SC5_STOP after a break 4 ends the read. */
typedef int32_t (*SoRtnBreak)(uint16_t kind, uint32_t info, SoWord user1, SoWord user2);
/* 14: a number, error or empty cell, valid during the call. */
typedef int32_t (*SoRtnDataCell)(const DataCell* cell, SoWord user1, SoWord user2);
/* 15: the first piece of a text: `count` characters at `text` (not NUL-terminated); more = 1 if pieces follow. */
typedef int32_t (*SoRtnTextCell)(const TextCell* cell, uint16_t count, const char* text, uint16_t more,
                                 SoWord user1, SoWord user2);
/* 16: a further piece of the same text. */
typedef int32_t (*SoRtnMoreText)(uint16_t count, const char* text, uint16_t more, SoWord user1, SoWord user2);
/* 20 and 24: the column descriptions begin and end. */
typedef int32_t (*SoRtnColumnsBegin)(SoWord user1, SoWord user2);
typedef int32_t (*SoRtnColumnsEnd)(SoWord user1, SoWord user2);
/* 22: one column description, valid during the call. */
typedef int32_t (*SoRtnColumn)(const ColumnDesc* column, SoWord user1, SoWord user2);
/* 26: the section type, 1. */
typedef int32_t (*SoRtnSectionType)(uint16_t type, SoWord user1, SoWord user2);
/* 28: the date base, 2415080 and 1. */
typedef int32_t (*SoRtnDateBase)(uint32_t julian_day, uint16_t flags, SoWord user1, SoWord user2);
/* 32: request 1 asks for the column range; the host stores SC5_RANGE(first, last) in *range. */
typedef int32_t (*SoRtnQuery)(uint16_t request, uint32_t* range, SoWord user1, SoWord user2);

#ifdef __cplusplus
}
#endif

#endif /* SC5FILTER_H */
