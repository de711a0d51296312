/*
 * minimal_host.c - the smallest useful viewer host for the worksheet filter, in plain C11.
 *
 *   minimal_host FILTER.so WORKBOOK.cal
 *
 * It uses nothing but sc5filter.h, libc and dlopen, and follows the header's order of calls: it loads
 * the filter, hands it the workbook as a host file over stdio, installs the output routines it needs
 * and prints every cell that holds something, one line each, with its reference (A1, B2, ...).
 *
 * What it leaves out: it installs no column query (routine 32), so every read delivers every column the
 * sheet describes, and it never stops a read, so each read runs to its sheet's end break and no save
 * block is needed. Positions are counted as the header's walk says: each sheet starts at A1, and every
 * break 4 moves one column on, or to column A of the next row after the last described column.
 *
 * Exit codes: 0 shown, 1 usage, the filter could not be loaded or memory ran out, 2 the workbook could
 * not be opened or read (or cannot seek), 3 not a worksheet, 4 the output could not be written.
 */
#include <sc5filter.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- the host file: a BlockFile over a stdio stream. The routine record comes first, so the
 *      BlockFile* the filter passes back leads to the whole record, which also remembers a failure
 *      that the filter would take for the end of the file ---- */

typedef struct StdioFile {
    BlockFile rtns;
    FILE* fp;
    int failed; /* a read failed */
} StdioFile;

static StdioFile* stdio_of(BlockFile* file) { return (StdioFile*)file; }

static int32_t file_close(BlockFile* file) {
    (void)file; /* main closes the file when the filter is done with it */
    return 0;
}

static int32_t file_read(BlockFile* file, void* buf, uint32_t wanted, uint32_t* got) {
    StdioFile* f = stdio_of(file);
    *got = (uint32_t)fread(buf, 1, wanted, f->fp);
    if (!ferror(f->fp)) return 0;
    f->failed = 1;
    return -1;
}

static int32_t file_seek(BlockFile* file, int32_t mode, int32_t offset) {
    return fseek(stdio_of(file)->fp, offset, mode == SC5_SEEK_FROM_END ? SEEK_END : SEEK_SET) == 0 ? 0 : -1;
}

static int32_t file_tell(BlockFile* file, uint32_t* pos) {
    long here = ftell(stdio_of(file)->fp);
    if (here < 0) return -1;
    *pos = (uint32_t)here;
    return 0;
}

static int32_t file_open(BlockFile** result, int32_t request, void* arg, int32_t one) {
    (void)result, (void)request, (void)arg, (void)one;
    return -1; /* a worksheet is one file */
}

/* The filter repositions its file for every refill, so a pipe would give wrong cells: refuse it. */
static int is_seekable(FILE* fp) { return fseek(fp, 0, SEEK_END) == 0 && fseek(fp, 0, SEEK_SET) == 0; }

/* ---- the viewer: what the output routines know between calls ---- */

typedef struct Viewer {
    unsigned columns;        /* columns the current sheet describes */
    char names[256][4];      /* their names */
    unsigned row, col;       /* position of the next delivery */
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

/* ---- loading the filter ---- */

typedef struct Entries {
    void* lib;
    VwStreamOpenFn stream_open;
    VwStreamSectionFn stream_section;
    VwStreamReadFn stream_read;
    VwLocalUpFn local_up;
    VwLocalDownFn local_down;
    VwAllocProcFn alloc_proc;
    VwFreeProcFn free_proc;
    VwSetUserFn set_user;
    VwSetSoRtnFn set_so_rtn;
} Entries;

/* The entry table is the filter's one name a host must look up; everything else comes from it, each
 * slot cast back to its own type. */
static int load_entries(const char* path, Entries* e) {
    void* sym;
    VwGetRtnsFn get_rtns;
    SoRoutine table[SC5_SLOT_COUNT] = {0};
    e->lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    sym = e->lib ? dlsym(e->lib, "VwGetRtns") : NULL;
    if (!sym) {
        fprintf(stderr, "minimal_host: cannot load %s: %s\n", path, dlerror());
        if (e->lib) dlclose(e->lib);
        return -1;
    }
    memcpy(&get_rtns, &sym, sizeof get_rtns); /* dlsym hands a function out as an object pointer */
    get_rtns(table, SC5_LEVEL_DO_SPECIAL);
    e->stream_open = (VwStreamOpenFn)table[SC5_SLOT_STREAM_OPEN];
    e->stream_section = (VwStreamSectionFn)table[SC5_SLOT_STREAM_SECTION];
    e->stream_read = (VwStreamReadFn)table[SC5_SLOT_STREAM_READ];
    e->local_up = (VwLocalUpFn)table[SC5_SLOT_LOCAL_UP];
    e->local_down = (VwLocalDownFn)table[SC5_SLOT_LOCAL_DOWN];
    e->alloc_proc = (VwAllocProcFn)table[SC5_SLOT_ALLOC_PROC];
    e->free_proc = (VwFreeProcFn)table[SC5_SLOT_FREE_PROC];
    e->set_user = (VwSetUserFn)table[SC5_SLOT_SET_USER];
    e->set_so_rtn = (VwSetSoRtnFn)table[SC5_SLOT_SET_SO_RTN];
    return 0;
}

/* The five routines this host needs, each held in a variable of its number's type first, so that a
 * routine of another type does not compile; the others stay SODummy. */
static void install_routines(const Entries* e, Sc5Proc* proc, Viewer* v) {
    const SoRtnBreak brk = on_break;
    const SoRtnDataCell data_cell = on_data_cell;
    const SoRtnTextCell text_cell = on_text_cell;
    const SoRtnMoreText more_text = on_more_text;
    const SoRtnColumn column = on_column;
    e->set_so_rtn(SC5_SO_BREAK, (SoRoutine)brk, proc);
    e->set_so_rtn(SC5_SO_DATA_CELL, (SoRoutine)data_cell, proc);
    e->set_so_rtn(SC5_SO_TEXT_CELL, (SoRoutine)text_cell, proc);
    e->set_so_rtn(SC5_SO_MORE_TEXT, (SoRoutine)more_text, proc);
    e->set_so_rtn(SC5_SO_COLUMN, (SoRoutine)column, proc);
    e->set_user((SoWord)v, 0, proc);
}

/* Describes and reads each sheet until the break after the last one. */
static void show_workbook(const Entries* e, CharStream* stream, Sc5Proc* proc, Viewer* v) {
    for (v->sheet = 1;; ++v->sheet) {
        v->columns = 0;
        e->stream_section(stream, proc);
        printf("sheet %d, %u columns\n", v->sheet, v->columns);
        v->row = v->col = 0;
        v->end_break = 0;
        while (!v->end_break) e->stream_read(stream, proc);
        if (v->end_break == SC5_BREAK_LAST_SHEET) return;
    }
}

/* Binds a new instance to the file and shows the workbook; the exit code. A failed read looks to the
 * filter like the end of the file, so the host file's own record of it decides first. */
static int run(const Entries* e, StdioFile* file, Viewer* v, const char* name) {
    CharStream* stream = NULL;
    BlockFile* handed_back = NULL;
    int opened;
    Sc5Proc* proc = e->alloc_proc();
    if (!proc) {
        fprintf(stderr, "minimal_host: out of memory\n");
        return 1;
    }
    e->local_up(&file->rtns, &stream, proc);
    if (!stream) {
        fprintf(stderr, "minimal_host: out of memory\n");
        e->free_proc(proc);
        return 1;
    }
    install_routines(e, proc, v);
    opened = e->stream_open(stream, SC5_FORMAT_ID, 0, NULL, proc) == 0;
    if (opened) show_workbook(e, stream, proc, v);
    e->local_down(stream, &handed_back, proc);
    e->free_proc(proc);
    if (file->failed) {
        fprintf(stderr, "minimal_host: %s: read error\n", name);
        return 2;
    }
    if (!opened) {
        fprintf(stderr, "minimal_host: %s: not a SuperCalc 5 worksheet\n", name);
        return 3;
    }
    return 0;
}

int main(int argc, char** argv) {
    Entries e;
    StdioFile file = {{file_close, file_read, NULL, file_seek, file_tell, NULL, file_open}, NULL, 0};
    Viewer* v;
    int status;

    if (argc != 3) {
        fprintf(stderr, "usage: minimal_host FILTER.so WORKBOOK.cal\n");
        return 1;
    }
    if (load_entries(argv[1], &e) != 0) return 1;
    file.fp = fopen(argv[2], "rb");
    if (!file.fp) {
        perror(argv[2]);
        dlclose(e.lib);
        return 2;
    }
    v = calloc(1, sizeof *v);
    if (!v) {
        fprintf(stderr, "minimal_host: out of memory\n");
        status = 1;
    } else if (!is_seekable(file.fp)) {
        fprintf(stderr, "minimal_host: %s: cannot seek (read a pipe into a file first)\n", argv[2]);
        status = 2;
    } else {
        status = run(&e, &file, v, argv[2]);
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "minimal_host: cannot write the output\n");
        if (status == 0) status = 4;
    }
    free(v);
    fclose(file.fp);
    dlclose(e.lib);
    return status;
}
