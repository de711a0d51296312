/*
 * sc5filter.h - the C interface between the SuperCalc 5 worksheet filter and a viewer host.
 *
 * This header is the host author's whole manual; read it top to bottom. It is plain C, usable from C and
 * C++, and needs only <stdint.h>.
 *
 * The filter is a shared library (libsc5filter.so) that a host loads with dlopen. It never opens, reads
 * or positions a file by itself: the host hands it an open file as a BlockFile, a record of file routines.
 * The filter recognises a worksheet, describes each sheet (its columns with names and widths) and delivers
 * every cell of a sheet through output routines that the host installs by number. It keeps every piece of
 * per-file state in an instance record that the host allocates through it, so instances are independent:
 * distinct instances may be used from distinct threads at once; one instance serves one call at a time.
 * The filter has no global mutable state. From inside an output routine a host may call VwGetData (in
 * the column query the save block names where the read starts); it calls no other entry point of that
 * instance there.
 *
 * ORDER OF CALLS
 *
 *   VwGetRtns(table, SC5_LEVEL_DO_SPECIAL)  the one name to look up; the table gives the rest below
 *   VwGetInfo                               any time, with or without an instance
 *   VwAllocProc                             a new instance (null: out of memory)
 *   VwLocalUp(file, &stream, proc)          wraps the host's BlockFile in a CharStream (null: out of
 *                                           memory) and resets every output routine to SODummy
 *   VwSetSoRtn ..., VwSetUser               the host's output routines and its two user words; routines
 *                                           installed before VwLocalUp are lost
 *   VwStreamOpen                            0: a worksheet, ready for sheet 0; -2: anything else
 *   per sheet:
 *     VwStreamSection                       the sheet's description: section type, date base, columns
 *     VwStreamRead ...                      cells, until the sheet's end break (3: the filter moved to the
 *                                           next sheet; 2: that was the last sheet). A read the host
 *                                           stops after a cell is simply called again.
 *   any time after VwStreamOpen:
 *     VwStreamTell, VwGetData               take a save point (20 bytes)
 *     VwSetData, VwStreamSeek               return to one; then VwStreamRead (or VwStreamSection) again
 *   VwLocalDown(stream, &file, proc)        releases the stream, hands the BlockFile back unclosed
 *   VwFreeProc(proc)
 *
 * Every routine that works on an instance takes it as its last argument; every stream entry point takes
 * the CharStream that VwLocalUp gave, since the instance does not keep it. Records are in the machine's
 * byte order, except the 8 bytes of a double, which keep the file's order (least significant first).
 *
 * The sections below: the host file; the records handed to the host (cells, display codes, columns, the
 * character set); the bounds; where a cell is (the walk); the column query (and listing the sheets); the
 * save block (and returning to it in another process); the output routines; the entry table and the
 * entry points; the information requests; the exported file routines; the exported data. The reader's
 * internal routines are exported too, for tests that look inside, but declared only in the filter's own
 * header (filter/sc5_internals.h): a host has no use for them.
 */
#ifndef SC5FILTER_H
#define SC5FILTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A pointer-wide word: the host's user words and every word-sized argument. */
typedef uintptr_t SoWord;
/* A routine address as a table holds it; cast to the routine's own type (the typedefs below) before
 * calling it, and install an output routine only with the type of its number. */
typedef void (*SoRoutine)(void);

/* ------------------------------------------------------------------------------------------------ */
/* The host file                                                                                    */
/* ------------------------------------------------------------------------------------------------ */

/* The host's open file. The host owns it; the filter only reads these seven members and calls them.
 * A host may keep members of its own after them (the filter passes the BlockFile* back, so a host record
 * that starts with a BlockFile reaches the whole record). Every routine returns 0 for success.
 *
 * Streaming a worksheet calls only Read and Seek. Tell, Close and Open are called only by the exported
 * file routines (VwBlockTell, vxfilbuf, VwCharSeek, VwBlockClose, VwBlockOpen, ...) when the host itself
 * uses them; they must still be routines of these types.
 *
 * SEEKABLE FILES ONLY. The filter positions the file (Seek, from the start) before every refill of its
 * 512-byte buffer and for every skip or step back outside the buffer, and only VwStreamSeek looks at the
 * result. A file that cannot seek (a pipe, a socket, a terminal) therefore gives wrong cells or none,
 * with no error from the filter. A host that is given such input reads it whole into memory first and
 * hands the filter a BlockFile over that memory.
 *
 * READ FAILURES. A failed Read looks to the filter like the end of the file: the sheet or the open ends
 * there and nothing is reported. A host that must tell a damaged file from a short one remembers in its
 * own BlockFile that a Read failed, and checks that after the filter's calls. */
typedef struct BlockFile BlockFile;
struct BlockFile {
    /* 0: closes the file; the filter ignores the result. */
    int32_t (*Close)(BlockFile* file);
    /* 1: reads up to `wanted` bytes (512 for the worksheet reader) into buf and stores the count in *got;
     * a count of 0 means the end. A count above `wanted` is taken as `wanted`. */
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

/* A buffered character stream over a BlockFile. VwLocalUp makes the one a host passes to the stream
 * entry points; the worksheet reader uses only its `block` and keeps its own buffer in the instance.
 * Its layout is public so that a host may read other files through it (VwCharBlockOpen) a byte at a
 * time: decrement `left`; when the result is 0 or more take *ptr++, else call vxfilbuf. */
typedef struct CharStream {
    int16_t left;        /* bytes of data not yet taken; -1 when a fetch found the buffer empty */
    uint32_t len;        /* valid bytes in data, 0 to 2048 */
    uint32_t base;       /* file position of data[0] */
    uint8_t data[2048];  /* the buffer */
    uint8_t* ptr;        /* the next byte to take */
    BlockFile* block;    /* the host file; the stream does not own it */
} CharStream;

/* The filter's instance record. Its layout is the filter's own: a host reaches it only through the
 * entry points, and of its contents only the save block below. */
typedef struct Sc5Proc Sc5Proc;

/* ------------------------------------------------------------------------------------------------ */
/* Records handed to the host; every byte the filter does not set is 0                              */
/* ------------------------------------------------------------------------------------------------ */

/* A record passed to an output routine is valid only during that call; copy what you keep. */

/* Kinds of a data cell. */
enum { SC5_CELL_NUMBER = 4, SC5_CELL_EMPTY = 9, SC5_CELL_ERROR = 10 };

/* Number, error and empty cells (output routine 14). 32 bytes.
 *   Number cell: display_type, display_flags, display_detail (below), alignment (0 to 2), value_aux 0,
 *                and the 8 bytes of a finite double in value.
 *   Error cell:  alignment (0 to 2); value holds 8 zero bytes for an error the worksheet stores as such,
 *                and the original 8 bytes for a number that is infinite or not a number. The display
 *                fields are 0.
 *   Empty cell:  only rec_size and cell_kind; every other byte 0. */
typedef struct DataCell {
    uint16_t rec_size;        /*  0: 32 */
    uint16_t cell_kind;       /*  2: SC5_CELL_NUMBER, SC5_CELL_EMPTY or SC5_CELL_ERROR */
    uint16_t display_type;    /*  4: number cells: how the number is shown, SC5_DISPLAY_* */
    uint8_t pad6[2];          /*  6 */
    uint32_t display_flags;   /*  8: number cells: display flags */
    uint16_t display_detail;  /* 12: number cells: the decimals, or a fixed code */
    uint16_t alignment;       /* 14: number and error cells: the number alignment code, 0, 1 or 2 */
    uint16_t value_aux;       /* 16: number cells: 0 */
    uint8_t pad18[2];         /* 18 */
    uint8_t value[8];         /* 20: the double's bytes in file order, least significant first */
    uint8_t pad28[4];         /* 28 */
} DataCell;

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

/* Goes with the first piece of a text (output routine 15). 6 bytes. A text is 8-bit characters without
 * a NUL, 0 to 256 of them, in pieces of at most SC5_TEXT_PIECE (see routines 15 and 16).
 *
 * CHARACTER SET. The characters are the worksheet's bytes as the file holds them: the filter converts
 * nothing and names no character set. The worksheets were written on machines of code page 437, and the
 * reference host reads every byte as the character that code page shows for it, the bytes 1 to 31 and
 * 127 included (there they are pictures, not controls: 1 is a face, 127 a house), so that every byte of
 * a text is one printable character. Byte 0 never occurs: the filter ends a text at its first NUL. */
typedef struct TextCell {
    uint16_t rec_size;   /* 6 */
    uint16_t alignment;  /* 0 to 3 */
    uint16_t reserved;   /* 0 */
} TextCell;

/* One column of a sheet (output routine 22). 48 bytes. */
typedef struct ColumnDesc {
    uint32_t reserved;   /* 0 */
    uint32_t width;      /* width in characters, 1 to 254 */
    char name[40];       /* "A" ... "IV", NUL-terminated, NUL-filled */
} ColumnDesc;

/* File information record: host memory of at least 16 bytes. VwStreamOpen writes the 16-bit value 1 at
 * byte 2 and the format name "SuperCalc 5" with its NUL at bytes 4..15, and nothing else. */
enum { SC5_FILE_INFO_SIZE = 16 };

/* Column-range record of query 1: one uint32_t; low 16 bits the first column, high 16 bits the last. */
#define SC5_RANGE(first, last) ((uint32_t)(uint16_t)(first) | ((uint32_t)(uint16_t)(last) << 16))

/* The date base every section announces (output routine 28): Julian day 2415080, 1 March 1900, with
 * flags 1. The reference host reads flag 1 as the 1900 day numbering of spreadsheet files, in which
 * day 61 falls on the base and a day 60 (29 February 1900) exists that the calendar does not have. */
enum { SC5_DATE_BASE = 2415080, SC5_DATE_BASE_FLAGS = 1 };

/* ------------------------------------------------------------------------------------------------ */
/* Bounds                                                                                           */
/* ------------------------------------------------------------------------------------------------ */

/* What a host may size its records by:
 *
 *   sheets    1 to 255 (the file's sheet directory holds at most 255 entries; VwStreamOpen answers -2
 *             for a longer one)
 *   rows      32,768 a sheet, 0 to 32767: the walk ends a sheet rather than pass its last row, so a
 *             save block's row is never above 32767 (a negative one means the sheet is over)
 *   columns   up to 256 a sheet, A to IV: one ColumnDesc each
 *   texts     0 to 256 characters
 *   file      positions are signed 32-bit (Sc5Save.save_pos, and the reader's count of the file's
 *             bytes): the filter reads within the first 2^31 - 1 bytes of a file */

/* ------------------------------------------------------------------------------------------------ */
/* Where a cell is: the walk                                                                        */
/* ------------------------------------------------------------------------------------------------ */

/* DataCell and TextCell carry no position: the host counts positions. VwStreamRead walks the current
 * sheet row by row from row 0, and within each row it makes one delivery per column of
 * [first, L], where first and last are the column range of the query (below) and
 *
 *     L = min(last, the sheet's last described column)      (the last ColumnDesc, at most 255)
 *
 * A delivery is one cell: a DataCell (routine 14), or a TextCell with its pieces (15, then 16s), and
 * then always one break 4 (routine 13). A position without a cell is delivered as an empty cell
 * (SC5_CELL_EMPTY), so rows without cells arrive as rows of empty cells. Empty cells come only before
 * a cell: after the sheet's last cell inside the range the end break (3 or 2) follows at once, so the
 * last row is not padded to column L, and a sheet without a cell in the range gives only the end break.
 * A cell right of the last described column is never delivered (the empty positions before it on its
 * row up to L still are).
 *
 * So a host starts each sheet at row 0, column first, and after every break 4 moves to the next column,
 * or to column first of the next row after column L. A read that the host stopped goes on at the next
 * position on its next call, so the count runs on across calls. After a return to a save point, the
 * block's row and col say where the walk stands (see the save block). */

/* ------------------------------------------------------------------------------------------------ */
/* The column query                                                                                 */
/* ------------------------------------------------------------------------------------------------ */

/* Every VwStreamRead begins by calling output routine 32 with request 1 and the address of a range
 * record, which holds SC5_RANGE(0, 0xFFFF), every column, on entry. The host may store another
 * SC5_RANGE(first, last) there; what the record holds when routine 32 returns is the range of that read,
 * from the walk's current position on. A host that does not install routine 32 gets every column.
 *
 * The range is asked anew on every read, so a host that wants one range for a whole sheet answers the
 * same on every read of it (a host may ask for another range from a given point on; positions are then
 * counted with the new range from there).
 *
 * A range that gives the walk no position on the sheet (first > last, or first beyond the last described
 * column) passes the rest of the sheet over: the read delivers no cell, reads on to the sheet's end and
 * sends its end break, moving to the next sheet as usual (break 3). A host that asks every sheet for the
 * same narrow range thus never meets a sheet twice.
 *
 * LISTING THE SHEETS. No entry point tells how many sheets a workbook has (the filter keeps its sheet
 * directory inside the instance). A host that wants the list before the cells passes every sheet over:
 * after VwStreamOpen it answers the query with SC5_RANGE(1, 0) and calls VwStreamRead until break 2,
 * calling VwStreamSection before each read for a sheet's columns where it wants them. Each read
 * delivers no cell and skips the sheet's records by their lengths; the end breaks count the sheets
 * (a break 3 for each but the last, then break 2). It then takes up the workbook from the start with
 * VwStreamOpen again, or returns to a save point taken right after the first one. */

/* ------------------------------------------------------------------------------------------------ */
/* The save block                                                                                   */
/* ------------------------------------------------------------------------------------------------ */

/* The reading position: 20 bytes at the head of the instance, copied out with VwGetData and in with
 * VwSetData. To take a save point call VwStreamTell, then VwGetData; to return to it, VwSetData, then
 * VwStreamSeek, then go on with VwStreamRead (or describe the sheet again with VwStreamSection first).
 * Returning to a point gives exactly the calls that followed it the first time (given the same answers
 * to the query), formats included, in whatever sheet the point lies and wherever the instance stood.
 *
 * A block may be given back to the instance it came from, or to any other instance opened on the same
 * file (VwStreamOpen returned 0), also one opened again after it read on. A block from another file gives
 * meaningless cells, but the filter still reads and writes only within its own records.
 *
 * sheet, row and col are documented for hosts: they say where the walk stands, the position it
 * considers next. sheet is the current sheet (from 0); the next delivery is at (row, first) when
 * col < first, at (row, col) when first <= col <= L, and at (row + 1, first) when col > L (see the walk).
 * A negative row means the sheet is over: the next read ends it. After VwStreamOpen and after a break 3
 * the block names row 0, column 0 of the (next) sheet. The other fields are the filter's own; a host
 * gives them back unchanged.
 *
 * RETURNING IN ANOTHER INSTANCE OR PROCESS. The block is 20 plain bytes in the machine's order and may be
 * kept anywhere (a file, another process) and given to a new instance opened on the same file. The
 * filter needs nothing else: VwStreamRead loads the block's sheet itself. The host does: to place the
 * cells it must know the sheet's columns (L of the walk, and the names), and the block names the sheet
 * but not its columns. So a host that does not hold that sheet's description from before calls
 * VwStreamSection after VwStreamSeek and before the next VwStreamRead: the sheet is described again
 * (routines 26, 28, 20, 22..., 24) and the reading position is kept. The order is
 *
 *     VwStreamOpen (0), VwSetData, VwStreamSeek (0), VwStreamSection, VwStreamRead ...
 *
 * and the next delivery is placed from the block's row and col as above. examples/minimal_host.c does
 * this with --stop, in a new process for every stop. */
typedef struct Sc5Save {
    int32_t save_pos;    /* file position to return to; set by VwStreamTell */
    int16_t sheet;       /* current sheet, from 0 */
    int16_t row;         /* the walk's row, from 0 */
    uint16_t col;        /* the walk's column, from 0 */
    int16_t rec_row;     /* row of the most recent row record; -1 before the first */
    int16_t next_row;    /* row of the cell record waiting in the stream */
    uint16_t next_col;   /* column of the cell record waiting in the stream */
    uint16_t rec_col;    /* column of the current cell record */
    uint8_t reserved[2]; /* the current row's format pair at the save point */
} Sc5Save;

/* ------------------------------------------------------------------------------------------------ */
/* Output routines the host installs with VwSetSoRtn                                                */
/* ------------------------------------------------------------------------------------------------ */

/* Numbers 1..65; the filter calls these ten. Every call ends with the host's two user words (VwSetUser).
 * A number the host does not install holds SODummy, and the filter then goes on as if the routine had
 * answered 0. The filter reads one answer only: that to break 4.
 *
 * Order: VwStreamSection calls 26, 28, 20, one 22 per column from A to the last column, 24.
 * VwStreamRead calls 32, then per delivery 14, or 15 and as many 16 as the text needs, each followed by
 * 13 with kind 4; at the end of the sheet 13 with kind 3 or 2, and the read returns. */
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
/* Break kinds: 4 after every delivery; 3 at the end of a sheet that another follows (the filter has then
 * moved to the next sheet: describe it and read on); 2 at the end of the last sheet. */
enum { SC5_BREAK_LAST_SHEET = 2, SC5_BREAK_SHEET = 3, SC5_BREAK_CELL = 4 };
/* The answer to a break 4 that ends VwStreamRead there; any other answer lets it go on. */
enum { SC5_STOP = 1 };
/* Text pieces are at most this long. */
enum { SC5_TEXT_PIECE = 128 };

/* 13: a break of `kind`; info is 0. Answering SC5_STOP to a break 4 ends the read. */
typedef int32_t (*SoRtnBreak)(uint16_t kind, uint32_t info, SoWord user1, SoWord user2);
/* 14: a number, error or empty cell. */
typedef int32_t (*SoRtnDataCell)(const DataCell* cell, SoWord user1, SoWord user2);
/* 15: the first piece of a text: `count` characters at `text` (not NUL-terminated); more = 1 if pieces
 * follow. A text of up to 128 characters is this one call, with more = 0 (an empty text has count 0). */
typedef int32_t (*SoRtnTextCell)(const TextCell* cell, uint16_t count, const char* text, uint16_t more,
                                 SoWord user1, SoWord user2);
/* 16: a further piece of the same text; every piece but the last has 128 characters. */
typedef int32_t (*SoRtnMoreText)(uint16_t count, const char* text, uint16_t more, SoWord user1, SoWord user2);
/* 20 and 24: the column descriptions begin and end. */
typedef int32_t (*SoRtnColumnsBegin)(SoWord user1, SoWord user2);
typedef int32_t (*SoRtnColumnsEnd)(SoWord user1, SoWord user2);
/* 22: one column description, in column order from A. */
typedef int32_t (*SoRtnColumn)(const ColumnDesc* column, SoWord user1, SoWord user2);
/* 26: the section type, 1. */
typedef int32_t (*SoRtnSectionType)(uint16_t type, SoWord user1, SoWord user2);
/* 28: the date base, SC5_DATE_BASE and SC5_DATE_BASE_FLAGS. */
typedef int32_t (*SoRtnDateBase)(uint32_t julian_day, uint16_t flags, SoWord user1, SoWord user2);
/* 32: request 1 asks for the column range; the host may store SC5_RANGE(first, last) in *range. */
typedef int32_t (*SoRtnQuery)(uint16_t request, uint32_t* range, SoWord user1, SoWord user2);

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

/* Fills slots 0..17 of `table` (15 and 16 with null) and, when level >= SC5_LEVEL_DO_SPECIAL, slot 18.
 * Pass SC5_LEVEL_DO_SPECIAL and a table of SC5_SLOT_COUNT slots; with a lower level the table needs 18
 * slots and slot 18 is left as it was. Needs no earlier call. */
void VwGetRtns(SoRoutine* table, uint16_t level);
typedef void (*VwGetRtnsFn)(SoRoutine* table, uint16_t level);

/* ------------------------------------------------------------------------------------------------ */
/* Entry points, in the order a host calls them                                                     */
/* ------------------------------------------------------------------------------------------------ */

/* Answers information request `request` into buf and returns 1, or returns 0 and leaves buf as it was
 * for a request outside 1..12. The answers are in the information table further below; buf needs room
 * for the answer (12 bytes hold every one) and need not be aligned. The third argument is ignored. */
uint16_t VwGetInfo(void* buf, uint16_t request, SoWord ignored);
typedef uint16_t (*VwGetInfoFn)(void* buf, uint16_t request, SoWord ignored);

/* A new instance, zero-filled, or null when out of memory. */
Sc5Proc* VwAllocProc(void);
typedef Sc5Proc* (*VwAllocProcFn)(void);

/* Binds the instance to the host's file: stores a new CharStream over `file` in *stream (null when out
 * of memory; test it) and sets every output routine of the instance to SODummy. The user words are kept.
 * The instance does not keep the stream: pass it to every stream entry point. */
void VwLocalUp(BlockFile* file, CharStream** stream, Sc5Proc* proc);
typedef void (*VwLocalUpFn)(BlockFile* file, CharStream** stream, Sc5Proc* proc);

/* Installs output routine `number` (1..65), cast to SoRoutine from its own type (the SoRtn* typedefs);
 * null installs SODummy; other numbers are ignored. Install after VwLocalUp, which resets them all. */
void VwSetSoRtn(int16_t number, SoRoutine routine, Sc5Proc* proc);
typedef void (*VwSetSoRtnFn)(int16_t number, SoRoutine routine, Sc5Proc* proc);

/* Stores the two words that the filter passes back on every output call. */
void VwSetUser(SoWord user1, SoWord user2, Sc5Proc* proc);
typedef void (*VwSetUserFn)(SoWord user1, SoWord user2, Sc5Proc* proc);

/* Recognises and opens the worksheet behind `stream`; reads from the start of the file whatever the
 * instance did before, so it may also be called again on an instance to begin anew. format_id is the
 * identification record's identifier (pass SC5_FORMAT_ID, the id of VwSc5OverlayId); the filter has one
 * record and uses it whatever the value, so the value changes nothing. The third argument is ignored.
 * When file_info is not null, writes the file information record there (also on failure).
 * 0: open, the save block at row 0, column 0 of sheet 0; -2: not a worksheet the filter can read, and
 * the instance must not be streamed until a later VwStreamOpen returns 0. */
enum { SC5_FORMAT_ID = 0x0582 };
int32_t VwStreamOpen(CharStream* stream, uint16_t format_id, SoWord ignored, void* file_info, Sc5Proc* proc);
typedef int32_t (*VwStreamOpenFn)(CharStream* stream, uint16_t format_id, SoWord ignored, void* file_info,
                                  Sc5Proc* proc);

/* Describes the sheet the save block names: routines 26, 28, 20, one 22 per column, 24 (one column per
 * position the walk can deliver: A to the sheet's last column, at most 256). The reading position is
 * kept, so it may be called at any time, also again after a return to a save point. Returns 0. */
int32_t VwStreamSection(CharStream* stream, Sc5Proc* proc);
typedef int32_t (*VwStreamSectionFn)(CharStream* stream, Sc5Proc* proc);

/* Asks the column range (routine 32) and delivers the cells of the current sheet from where the walk
 * stands, each followed by break 4, until the host answers SC5_STOP to a break 4 or the sheet ends
 * (break 3: the filter moved to the next sheet; 2: the last sheet ended, and the host is done). A save
 * block of another sheet than the one loaded (put back with VwSetData) is honoured: its sheet's settings
 * are loaded and reading goes on at its position. Every call returns, whatever the file holds.
 * Returns 0. */
int32_t VwStreamRead(CharStream* stream, Sc5Proc* proc);
typedef int32_t (*VwStreamReadFn)(CharStream* stream, Sc5Proc* proc);

/* Records the reading position in the save block, so that VwGetData then copies a complete save point.
 * Makes no host call. Returns 0. */
int32_t VwStreamTell(CharStream* stream, Sc5Proc* proc);
typedef int32_t (*VwStreamTellFn)(CharStream* stream, Sc5Proc* proc);

/* Copies the instance's 20-byte save block into `save` (need not be aligned). */
void VwGetData(void* save, Sc5Proc* proc);
typedef void (*VwGetDataFn)(void* save, Sc5Proc* proc);

/* Copies 20 bytes from `save` into the instance's save block; nothing is read from the file yet. */
void VwSetData(const void* save, Sc5Proc* proc);
typedef void (*VwSetDataFn)(const void* save, Sc5Proc* proc);

/* Returns to the position in the save block (after VwSetData). 0: done (no host call is made when the
 * position lies in the reader's buffer); -1: the host file's Seek failed. After -1 the instance must not
 * be read on from there: call VwStreamSeek again once the file can seek, or VwStreamOpen anew. */
int32_t VwStreamSeek(CharStream* stream, Sc5Proc* proc);
typedef int32_t (*VwStreamSeekFn)(CharStream* stream, Sc5Proc* proc);

/* Releases `stream` and hands its BlockFile back in *file, unclosed. The instance is not touched. */
void VwLocalDown(CharStream* stream, BlockFile** file, Sc5Proc* proc);
typedef void (*VwLocalDownFn)(CharStream* stream, BlockFile** file, Sc5Proc* proc);

/* Releases an instance; null is ignored. */
void VwFreeProc(Sc5Proc* proc);
typedef void (*VwFreeProcFn)(Sc5Proc* proc);

/* Offered by the table (slots 14, 17, 18) and by name; they do nothing. */
void VwStreamClose(SoWord stream, SoWord proc);
typedef void (*VwStreamCloseFn)(SoWord stream, SoWord proc);
void VwStreamReadRecord(SoWord a, SoWord b, SoWord c);
typedef void (*VwStreamReadRecordFn)(SoWord a, SoWord b, SoWord c);
void VwDoSpecial(SoWord a, SoWord b, SoWord c, SoWord d, SoWord e, SoWord f);
typedef void (*VwDoSpecialFn)(SoWord a, SoWord b, SoWord c, SoWord d, SoWord e, SoWord f);
/* Exported by name only; they do nothing. */
void VwGetSectionData(SoWord a, SoWord b);
typedef void (*VwGetSectionDataFn)(SoWord a, SoWord b);
void VwSetSectionData(SoWord a, SoWord b);
typedef void (*VwSetSectionDataFn)(SoWord a, SoWord b);
/* `size` zero-filled bytes from the heap, or null; for the host (the filter does not call it). */
void* SUAlloc(uint32_t size, SoWord ignored);
typedef void* (*SUAllocFn)(uint32_t size, SoWord ignored);
/* The do-nothing output routine that stands in every slot the host leaves; returns 0. */
int32_t SODummy(void);
typedef int32_t (*SODummyFn)(void);

/* ------------------------------------------------------------------------------------------------ */
/* Information requests of VwGetInfo                                                                */
/* ------------------------------------------------------------------------------------------------ */

/* Each answer is written at the start of buf in the machine's byte order:
 *
 *   request  bytes  answer
 *    1        2     20: the size of the save block
 *    2        2     the offset of the output-routine table inside the instance (2632 on a 32-bit build,
 *                   2648 on x86_64); of no use to a host, which cannot look inside the instance
 *    3        2     14    fixed numbers of the interface: nothing in the filter is sized or chosen
 *    4        2     400   by them and the filter never reads them back, so they tell a host
 *    5        2     440   nothing it needs
 *    6        2     1: the number of identification records (VwSc5OverlayId)
 *    7        2     per identification record its identifier: 0x0582
 *    8       12     the build date "Oct 12 1995" with its NUL
 *    9        9     the build time "17:02:59" with its NUL
 *   10        2     0
 *   11        2     0
 *   12        4     0x12345678, 32-bit: its bytes tell the filter's byte order
 */

/* ------------------------------------------------------------------------------------------------ */
/* Host file access, exported for hosts                                                             */
/* ------------------------------------------------------------------------------------------------ */

/* The filter's wrappers of the BlockFile routines and its character stream. A host that only streams a
 * worksheet needs none of them; they let a host read further files through the same BlockFile. */

/* Opens `name` through file->Open, request 1; when that fails, request 9 with the bare name (after the
 * last '\', '/' or ':'). An empty name, or a bare name over 255 characters, fails. (BlockFile*)-1 on failure. */
BlockFile* VwBlockOpen(BlockFile* file, const char* name, uint16_t unused);
typedef BlockFile* (*VwBlockOpenFn)(BlockFile* file, const char* name, uint16_t unused);
/* Reads up to `count` bytes; stores the count read in *got (also on failure). 0 or -1. */
int32_t VwBlockRead(BlockFile* file, void* buf, uint16_t count, uint16_t* got);
typedef int32_t (*VwBlockReadFn)(BlockFile* file, void* buf, uint16_t count, uint16_t* got);
/* Positions the file at `pos`, counted by `mode` (0 from the start, 2 from the end). 0 or -1. */
int32_t VwBlockSeek(BlockFile* file, int32_t pos, uint16_t mode);
typedef int32_t (*VwBlockSeekFn)(BlockFile* file, int32_t pos, uint16_t mode);
/* The file position, or -1. */
int32_t VwBlockTell(BlockFile* file);
typedef int32_t (*VwBlockTellFn)(BlockFile* file);
/* Closes the file; always 0. */
int32_t VwBlockClose(BlockFile* file);
typedef int32_t (*VwBlockCloseFn)(BlockFile* file);
/* A new CharStream at logical position 0 over `file`, or null when out of memory. */
CharStream* VwBlockToChar(BlockFile* file);
typedef CharStream* (*VwBlockToCharFn)(BlockFile* file);
/* Releases `stream` and returns its file, unclosed. */
BlockFile* VwCharToBlock(CharStream* stream);
typedef BlockFile* (*VwCharToBlockFn)(CharStream* stream);
/* The stream's logical position; no host call. */
uint32_t VwCharTell(CharStream* stream);
typedef uint32_t (*VwCharTellFn)(CharStream* stream);
/* Refills the stream's buffer at its end; the first byte (0..255), or -1 when nothing could be read. */
int32_t vxfilbuf(CharStream* stream);
typedef int32_t (*vxfilbufFn)(CharStream* stream);
/* Moves the logical position: mode 1 relative, 2 from the end, any other from the start. 0 or -1. */
int32_t VwCharSeek(CharStream* stream, uint32_t pos, int16_t mode);
typedef int32_t (*VwCharSeekFn)(CharStream* stream, uint32_t pos, int16_t mode);
/* Opens `name` through the stream's file (VwBlockOpen) and wraps it; (CharStream*)-1 on failure. */
CharStream* VwCharBlockOpen(CharStream* stream, const char* name, uint16_t unused);
typedef CharStream* (*VwCharBlockOpenFn)(CharStream* stream, const char* name, uint16_t unused);
/* Releases `stream` and closes its file; always 0. */
int32_t VwCharBlockClose(CharStream* stream);
typedef int32_t (*VwCharBlockCloseFn)(CharStream* stream);

/* ------------------------------------------------------------------------------------------------ */
/* Exported data                                                                                    */
/* ------------------------------------------------------------------------------------------------ */

/* The identification record: 44 bytes. */
typedef struct Sc5OverlayId {
    uint16_t id;     /* SC5_FORMAT_ID, 0x0582 */
    uint8_t flag;    /* 0x79 */
    char name[41];   /* "SuperCalc 5", NUL-filled */
} Sc5OverlayId;
extern const Sc5OverlayId VwSc5OverlayId;
/* The worksheet signature "SuperCalc90b" followed by two NULs. */
extern const char Sc5Init[14];

#ifdef __cplusplus
}
#endif

#endif /* SC5FILTER_H */
