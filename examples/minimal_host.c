/*
 * minimal_host.c - the smallest useful viewer host for the worksheet filter, in plain C11.
 *
 *   minimal_host FILTER.so WORKBOOK.cal
 *   minimal_host FILTER.so WORKBOOK.cal --stop N SAVEFILE
 *
 * It uses nothing but sc5filter.h, libc and dlopen, and follows the header's order of calls: it loads
 * the filter, hands it the workbook as a host file over stdio, installs the output routines it needs
 * and prints every cell that holds something, one line each, with its reference (A1, B2, ...).
 *
 * With --stop it stops the read after N deliveries, takes a save point (VwStreamTell, VwGetData), writes
 * the 20-byte save block to SAVEFILE and exits with code 5. Run again with the same arguments, it
 * finds the block there and goes on from it in this new process: VwSetData, VwStreamSeek, then
 * VwStreamSection (which describes the sheet again, so the host learns its columns; the cells are
 * placed from the block's row and col), then reading on. Once the workbook is done it removes SAVEFILE
 * and exits with 0. The runs' outputs one after another are the output of one run without --stop.
 *
 * What it leaves out: it installs no column query (routine 32), so every read delivers every column the
 * sheet describes. Positions are counted as the header's walk says: each sheet starts at A1, and every
 * break 4 moves one column on, or to column A of the next row after the last described column.
 *
 * Exit codes: 0 shown, 1 usage, the filter could not be loaded or memory ran out, 2 the workbook could
 * not be opened or read (or cannot seek), or the save file not read or written, 3 not a worksheet, 4 the
 * output could not be written, 5 stopped, with the save block in SAVEFILE.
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
    unsigned long stop;      /* --stop: deliveries until the read is stopped; 0: never */
    unsigned long delivered; /* deliveries since this process began reading */
    int stopped;             /* the read was stopped after a delivery */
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
        if (v->stop && ++v->delivered % v->stop == 0) {
            v->stopped = 1;
            return SC5_STOP;
        }
    } else {
        v->end_break = kind;
    }
    return 0;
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
    VwStreamTellFn stream_tell;
    VwStreamSeekFn stream_seek;
    VwGetDataFn get_data;
    VwSetDataFn set_data;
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
    e->stream_tell = (VwStreamTellFn)table[SC5_SLOT_STREAM_TELL];
    e->stream_seek = (VwStreamSeekFn)table[SC5_SLOT_STREAM_SEEK];
    e->get_data = (VwGetDataFn)table[SC5_SLOT_GET_DATA];
    e->set_data = (VwSetDataFn)table[SC5_SLOT_SET_DATA];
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

/* Describes the sheet the save block names; `quiet`: without its heading (a run that returns to a
 * point inside it, whose heading an earlier run printed). */
static void describe_sheet(const Entries* e, CharStream* stream, Sc5Proc* proc, Viewer* v, int quiet) {
    v->columns = 0;
    e->stream_section(stream, proc);
    if (!quiet) printf("sheet %d, %u columns\n", v->sheet, v->columns);
    v->end_break = 0;
}

/* Reads each sheet until the break after the last one, or until a read is stopped. */
static void read_workbook(const Entries* e, CharStream* stream, Sc5Proc* proc, Viewer* v) {
    for (;;) {
        while (!v->end_break && !v->stopped) e->stream_read(stream, proc);
        if (v->stopped || v->end_break == SC5_BREAK_LAST_SHEET) return;
        ++v->sheet;
        describe_sheet(e, stream, proc, v, 0);
        v->row = v->col = 0;
    }
}

/* Returns to the save point `at` in this new instance and places the walk where the block says: the
 * next delivery is at (row, col), or at column A of the next row when col is past the last described
 * column; a negative row means the sheet is over, and the next read only ends it. The block names the
 * sheet but the host must learn its columns again, so the sheet is described before any cell comes. */
static int resume(const Entries* e, CharStream* stream, Sc5Proc* proc, Viewer* v, const Sc5Save* at) {
    e->set_data(at, proc);
    if (e->stream_seek(stream, proc) != 0) return -1;
    v->sheet = at->sheet + 1;
    describe_sheet(e, stream, proc, v, 1);
    v->row = at->row < 0 ? 0 : (unsigned)at->row;
    v->col = at->col;
    if (v->col >= v->columns) {
        v->col = 0;
        ++v->row;
    }
    return 0;
}

/* The save block an earlier run left in `path`: 1 found, 0 none, -1 unreadable. */
static int load_save(const char* path, Sc5Save* at) {
    FILE* f = fopen(path, "rb");
    size_t n;
    if (!f) return 0;
    n = fread(at, 1, sizeof *at, f);
    fclose(f);
    return n == sizeof *at ? 1 : -1;
}

static int store_save(const char* path, const Sc5Save* at) {
    FILE* f = fopen(path, "wb");
    int ok = f && fwrite(at, 1, sizeof *at, f) == sizeof *at;
    if (f && fclose(f) != 0) ok = 0;
    return ok ? 0 : -1;
}

/* Binds a new instance to the file and shows the workbook, from the start or from the point in
 * `save_path`; the exit code. A failed read looks to the filter like the end of the file, so the host
 * file's own record of it decides first. */
static int run(const Entries* e, StdioFile* file, Viewer* v, const char* name, const char* save_path) {
    CharStream* stream = NULL;
    BlockFile* handed_back = NULL;
    Sc5Save at;
    int opened, found = 0, status = 0;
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
    if (opened && save_path) found = load_save(save_path, &at);
    if (found < 0 || (found && resume(e, stream, proc, v, &at) != 0)) {
        fprintf(stderr, "minimal_host: %s: cannot return to the save point\n", save_path);
        status = 2;
    } else if (opened) {
        if (!found) {
            v->sheet = 1;
            describe_sheet(e, stream, proc, v, 0);
        }
        read_workbook(e, stream, proc, v);
        if (v->stopped) {
            e->stream_tell(stream, proc);
            e->get_data(&at, proc);
            status = store_save(save_path, &at) == 0 ? 5 : 2;
            if (status == 2) fprintf(stderr, "minimal_host: %s: cannot write the save block\n", save_path);
        } else if (save_path) {
            remove(save_path);
        }
    }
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
    return status;
}

int main(int argc, char** argv) {
    Entries e;
    StdioFile file = {{file_close, file_read, NULL, file_seek, file_tell, NULL, file_open}, NULL, 0};
    Viewer* v;
    int status;

    unsigned long stop = 0;
    const char* save_path = NULL;

    if (argc == 6 && strcmp(argv[3], "--stop") == 0) {
        char* end;
        stop = strtoul(argv[4], &end, 10);
        save_path = argv[5];
        if (*end || stop == 0) save_path = NULL, argc = 0;
    }
    if (argc != 3 && !save_path) {
        fprintf(stderr, "usage: minimal_host FILTER.so WORKBOOK.cal [--stop N SAVEFILE]\n");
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
        v->stop = stop;
        status = run(&e, &file, v, argv[2], save_path);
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
