/*
 * minimal_host.c - the smallest useful viewer host for the worksheet filter, in plain C11.
 *
 *   minimal_host FILTER.so WORKBOOK.cal
 *
 * It uses nothing but sc5filter.h, libc and dlopen: it loads the filter, hands it the workbook as a
 * host file over stdio, installs its output routines and prints every cell that holds something, one
 * line each, with its reference (A1, B2, ...). It answers the column-range query with every column and
 * never stops a read, so cells arrive row by row over all the columns the sheet describes, starting at
 * A1, and the position of each is counted from the cell breaks.
 *
 * Exit codes: 0 shown, 1 usage or the filter could not be loaded, 2 the workbook could not be opened,
 * 3 not a worksheet.
 */
#include <sc5filter.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- the host file: a BlockFile over a stdio stream; the routine record comes first, so the
 *      BlockFile* the filter passes back leads to the whole object ---- */

typedef struct StdioFile {
    BlockFile rtns;
    FILE* fp;
} StdioFile;

static FILE* fp_of(BlockFile* file) { return ((StdioFile*)file)->fp; }

static int32_t file_close(BlockFile* file) {
    (void)file; /* the host closes its own file when it is done */
    return 0;
}

static int32_t file_read(BlockFile* file, void* buf, uint32_t wanted, uint32_t* got) {
    size_t n = fread(buf, 1, wanted, fp_of(file));
    *got = (uint32_t)n;
    return ferror(fp_of(file)) ? -1 : 0;
}

static int32_t file_seek(BlockFile* file, int32_t mode, int32_t offset) {
    int whence = mode == SC5_SEEK_FROM_END ? SEEK_END : SEEK_SET;
    return fseek(fp_of(file), offset, whence) == 0 ? 0 : -1;
}

static int32_t file_tell(BlockFile* file, uint32_t* pos) {
    long here = ftell(fp_of(file));
    if (here < 0) return -1;
    *pos = (uint32_t)here;
    return 0;
}

static int32_t file_open(BlockFile** result, int32_t request, void* arg, int32_t one) {
    (void)result, (void)request, (void)arg, (void)one;
    return -1; /* a worksheet is one file */
}

/* ---- the viewer: what the output routines know between calls ---- */

typedef struct Viewer {
    unsigned columns;        /* columns the current sheet describes */
    char names[256][4];      /* their names */
    unsigned row, col;       /* position of the next cell */
    int sheet;               /* from 1 */
    int end_break;           /* 0 while a sheet runs, then 3 or 2 */
    char text[256];          /* a text cell being assembled from its pieces */
    size_t text_len;
} Viewer;

static Viewer* viewer_of(SoWord user1) { return (Viewer*)user1; }

static void print_ref(const Viewer* v) {
    const char* name = v->col < v->columns ? v->names[v->col] : "?";
    printf("  %s%u ", name, v->row + 1);
}

/* The double's bytes come least significant first, whatever the machine's order. */
static double value_of(const DataCell* cell) {
    uint64_t bits = 0;
    double d;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | cell->value[i];
    memcpy(&d, &bits, sizeof d);
    return d;
}

static int32_t on_break(uint16_t kind, uint32_t info, SoWord user1, SoWord user2) {
    Viewer* v = viewer_of(user1);
    (void)info, (void)user2;
    if (kind == SC5_BREAK_CELL) {
        if (++v->col >= v->columns) {
            v->col = 0;
            ++v->row;
        }
    } else {
        v->end_break = kind;
    }
    return 0; /* never stop: each read runs to the end of its sheet */
}

static int32_t on_data_cell(const DataCell* cell, SoWord user1, SoWord user2) {
    Viewer* v = viewer_of(user1);
    (void)user2;
    if (cell->cell_kind == SC5_CELL_NUMBER) {
        print_ref(v);
        printf("number %.17g (type %u, flags %lu, detail %u, align %u)\n", value_of(cell), cell->display_type,
               (unsigned long)cell->display_flags, cell->display_detail, cell->alignment);
    } else if (cell->cell_kind == SC5_CELL_ERROR) {
        print_ref(v);
        printf("error (align %u)\n", cell->alignment);
    }
    return 0;
}

static void add_text(Viewer* v, uint16_t count, const char* text, uint16_t more) {
    size_t room = sizeof v->text - v->text_len;
    size_t n = count < room ? count : room;
    memcpy(v->text + v->text_len, text, n);
    v->text_len += n;
    if (more) return;
    print_ref(v);
    printf("text \"");
    for (size_t i = 0; i < v->text_len; ++i) {
        unsigned char c = (unsigned char)v->text[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            putchar(c);
        else
            printf("\\x%02x", c); /* the worksheet's code page is not the terminal's */
    }
    printf("\"\n");
}

static int32_t on_text_cell(const TextCell* cell, uint16_t count, const char* text, uint16_t more, SoWord user1,
                            SoWord user2) {
    Viewer* v = viewer_of(user1);
    (void)cell, (void)user2;
    v->text_len = 0;
    add_text(v, count, text, more);
    return 0;
}

static int32_t on_more_text(uint16_t count, const char* text, uint16_t more, SoWord user1, SoWord user2) {
    (void)user2;
    add_text(viewer_of(user1), count, text, more);
    return 0;
}

static int32_t on_columns_begin(SoWord user1, SoWord user2) {
    (void)user2;
    viewer_of(user1)->columns = 0;
    return 0;
}

static int32_t on_column(const ColumnDesc* column, SoWord user1, SoWord user2) {
    Viewer* v = viewer_of(user1);
    (void)user2;
    if (v->columns < 256) {
        memcpy(v->names[v->columns], column->name, 3);
        v->names[v->columns][3] = '\0';
        ++v->columns;
    }
    return 0;
}

static int32_t on_query(uint16_t request, uint32_t* range, SoWord user1, SoWord user2) {
    (void)user1, (void)user2;
    if (request == 1) *range = SC5_RANGE(0, 0xFFFF); /* every column */
    return 0;
}

/* ---- loading the filter ---- */

typedef struct Entries {
    int32_t (*stream_open)(CharStream*, uint16_t, SoWord, void*, Sc5Proc*);
    int32_t (*stream_section)(CharStream*, Sc5Proc*);
    int32_t (*stream_read)(CharStream*, Sc5Proc*);
    void (*local_up)(BlockFile*, CharStream**, Sc5Proc*);
    void (*local_down)(CharStream*, BlockFile**, Sc5Proc*);
    Sc5Proc* (*alloc_proc)(void);
    void (*free_proc)(Sc5Proc*);
    void (*set_user)(SoWord, SoWord, Sc5Proc*);
    void (*set_so_rtn)(int16_t, SoRoutine, Sc5Proc*);
} Entries;

/* The entry table is the filter's one name a host must look up; everything else comes from it. */
static int load_entries(const char* path, Entries* e) {
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* sym = lib ? dlsym(lib, "VwGetRtns") : NULL;
    void (*get_rtns)(SoRoutine*, uint16_t);
    SoRoutine table[SC5_SLOT_COUNT] = {0};
    if (!sym) {
        fprintf(stderr, "minimal_host: cannot load %s: %s\n", path, dlerror());
        return -1;
    }
    memcpy(&get_rtns, &sym, sizeof get_rtns); /* dlsym hands a function out as an object pointer */
    get_rtns(table, SC5_LEVEL_DO_SPECIAL);
    e->stream_open = (int32_t(*)(CharStream*, uint16_t, SoWord, void*, Sc5Proc*))table[SC5_SLOT_STREAM_OPEN];
    e->stream_section = (int32_t(*)(CharStream*, Sc5Proc*))table[SC5_SLOT_STREAM_SECTION];
    e->stream_read = (int32_t(*)(CharStream*, Sc5Proc*))table[SC5_SLOT_STREAM_READ];
    e->local_up = (void (*)(BlockFile*, CharStream**, Sc5Proc*))table[SC5_SLOT_LOCAL_UP];
    e->local_down = (void (*)(CharStream*, BlockFile**, Sc5Proc*))table[SC5_SLOT_LOCAL_DOWN];
    e->alloc_proc = (Sc5Proc * (*)(void)) table[SC5_SLOT_ALLOC_PROC];
    e->free_proc = (void (*)(Sc5Proc*))table[SC5_SLOT_FREE_PROC];
    e->set_user = (void (*)(SoWord, SoWord, Sc5Proc*))table[SC5_SLOT_SET_USER];
    e->set_so_rtn = (void (*)(int16_t, SoRoutine, Sc5Proc*))table[SC5_SLOT_SET_SO_RTN];
    return 0;
}

static void install_routines(const Entries* e, Sc5Proc* proc, Viewer* v) {
    e->set_so_rtn(SC5_SO_BREAK, (SoRoutine)on_break, proc);
    e->set_so_rtn(SC5_SO_DATA_CELL, (SoRoutine)on_data_cell, proc);
    e->set_so_rtn(SC5_SO_TEXT_CELL, (SoRoutine)on_text_cell, proc);
    e->set_so_rtn(SC5_SO_MORE_TEXT, (SoRoutine)on_more_text, proc);
    e->set_so_rtn(SC5_SO_COLUMNS_BEGIN, (SoRoutine)on_columns_begin, proc);
    e->set_so_rtn(SC5_SO_COLUMN, (SoRoutine)on_column, proc);
    e->set_so_rtn(SC5_SO_QUERY, (SoRoutine)on_query, proc);
    e->set_user((SoWord)v, 0, proc);
}

/* Describes and reads each sheet until the break after the last one. */
static void show_workbook(const Entries* e, CharStream* stream, Sc5Proc* proc, Viewer* v) {
    for (v->sheet = 1;; ++v->sheet) {
        e->stream_section(stream, proc);
        printf("sheet %d, %u columns\n", v->sheet, v->columns);
        v->row = v->col = 0;
        v->end_break = 0;
        while (!v->end_break) e->stream_read(stream, proc);
        if (v->end_break == SC5_BREAK_LAST_SHEET) return;
    }
}

int main(int argc, char** argv) {
    Entries e;
    StdioFile file = {{file_close, file_read, NULL, file_seek, file_tell, NULL, file_open}, NULL};
    Viewer* v = calloc(1, sizeof *v);
    CharStream* stream = NULL;
    BlockFile* handed_back = NULL;
    Sc5Proc* proc;
    int status = 0;

    if (argc != 3 || !v) {
        fprintf(stderr, "usage: minimal_host FILTER.so WORKBOOK.cal\n");
        return 1;
    }
    if (load_entries(argv[1], &e) != 0) return 1;
    file.fp = fopen(argv[2], "rb");
    if (!file.fp) {
        perror(argv[2]);
        return 2;
    }
    proc = e.alloc_proc();
    e.local_up(&file.rtns, &stream, proc);
    if (!proc || !stream) {
        fprintf(stderr, "minimal_host: the filter has no memory\n");
        return 1;
    }
    install_routines(&e, proc, v);
    if (e.stream_open(stream, 0x0582, 0, NULL, proc) == 0) {
        show_workbook(&e, stream, proc, v);
    } else {
        fprintf(stderr, "minimal_host: %s: not a SuperCalc 5 worksheet\n", argv[2]);
        status = 3;
    }
    e.local_down(stream, &handed_back, proc);
    e.free_proc(proc);
    fclose(file.fp);
    free(v);
    return status;
}
