// host_bench.cpp - the floors sc5view's writers are held against, each one pass over a workbook file:
//
//   sc5_host_bench read FILE       the filter's own read of FILE: the host file sc5view reads through
//                                  (pread with read-ahead) and output routines that only count
//   sc5_host_bench xlsx FILE OUT   FILE's cells taken into memory first (not timed), then written to OUT
//                                  by libxlsxwriter directly in constant-memory mode, each cell with its
//                                  format made beforehand: what no xlsx writer on that library can beat
//
// Each prints one line, `cells N cpu_s S`: N the cells delivered, S the CPU time of the pass (the whole
// read; for xlsx the write alone, from the first cell to the closed file). bench/ratios holds sc5view's
// whole runs against these.
#include "counting_host.h"

#include "cell_assembler.h"
#include "text_codec.h"
#include "workbook_reader.h"

#include <sc5host.h>

#ifdef SC5_HOST_BENCH_XLSX
#include <xlsxwriter.h>
#endif

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int report(uint64_t cells, double seconds) {
    std::printf("cells %llu cpu_s %.6f\n", static_cast<unsigned long long>(cells), seconds);
    return 0;
}

int read_only(const std::shared_ptr<sc5::FilterLibrary>& lib, const std::string& path) {
    const double start = cpu_seconds();
    std::unique_ptr<sc5::PosixFile> file = sc5::PosixFile::open_path(path);
    struct NullSink : sc5::OutputSink {
        int32_t on_call(const sc5::OutputCall&) override { return 0; }
    } unused;
    sc5::Instance inst(lib, file->handle(), unused, {});
    sc5::bench::HostState state;
    sc5::bench::install_counting_routines(inst, state, sc5::bench::Routines::Count);
    if (inst.open() != 0) throw std::runtime_error(path + ": not a worksheet");
    for (;;) {
        inst.section();
        do {
            state.end_break = 0;
            inst.read();
        } while (state.end_break == 0);
        if (state.end_break != SC5_BREAK_SHEET) break;
    }
    return report(state.tally.delivered(), cpu_seconds() - start);
}

#ifdef SC5_HOST_BENCH_XLSX

// A cell as the xlsx writer would hand it to the library: text already UTF-8, the format chosen.
struct StoredCell {
    uint32_t row;
    uint16_t col;
    sc5view::CellKind kind;
    double value;
    std::string text;
    size_t format;
};

struct StoredSheet {
    std::vector<uint32_t> widths;  // of the delivered columns, from `first`
    unsigned first = 0;
    std::vector<StoredCell> cells;
};

// Keeps every non-empty cell; one format per display description and alignment, as the writer makes.
class Collector : public sc5view::SheetWriter {
public:
    std::vector<StoredSheet> sheets;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint16_t>, size_t> formats;
    uint64_t cells = 0;

    void begin_sheet(const sc5view::SheetLayout& layout) override {
        StoredSheet& s = sheets.emplace_back();
        s.first = layout.first;
        for (unsigned c = layout.first; layout.has_columns() && c <= layout.last; ++c)
            s.widths.push_back(layout.columns[c].width);
    }
    void row(int row, std::span<const sc5view::Cell> cells_of_row) override {
        StoredSheet& s = sheets.back();
        for (size_t i = 0; i < cells_of_row.size(); ++i) {
            const sc5view::Cell& c = cells_of_row[i];
            ++cells;
            if (c.kind == sc5view::CellKind::Empty || (c.kind == sc5view::CellKind::Text && c.text.empty())) continue;
            const auto key = c.kind == sc5view::CellKind::Number
                                 ? std::make_tuple(uint32_t{c.data.display_type}, uint32_t{c.data.display_flags}, uint32_t{c.data.display_detail},
                                                   c.alignment)
                                 : std::make_tuple(uint32_t{0xFFFF}, uint32_t{0}, uint32_t{0}, c.alignment);
            const size_t format = formats.emplace(key, formats.size()).first->second;
            s.cells.push_back(StoredCell{static_cast<uint32_t>(row), static_cast<uint16_t>(s.first + i), c.kind,
                                         c.kind == sc5view::CellKind::Number ? c.value() : 0.0,
                                         c.kind == sc5view::CellKind::Text ? sc5view::cp437_to_utf8(c.text) : "",
                                         format});
        }
    }
    void end_sheet() override {}
    void finish() override {}
};

void check(lxw_error err) {
    if (err != LXW_NO_ERROR) throw std::runtime_error(std::string("xlsx: ") + lxw_strerror(err));
}

lxw_format_alignments alignment_of(uint16_t code) {
    switch (code) {
    case 1: return LXW_ALIGN_RIGHT;
    case 2: return LXW_ALIGN_CENTER;
    case 3: return LXW_ALIGN_FILL;
    default: return LXW_ALIGN_LEFT;
    }
}

int xlsx_direct(const std::shared_ptr<sc5::FilterLibrary>& lib, const std::string& path, const std::string& out) {
    Collector collected;
    {
        std::unique_ptr<sc5::PosixFile> file = sc5::PosixFile::open_path(path);
        sc5view::read_workbook_into(lib, *file, collected, {});
    }

    const double start = cpu_seconds();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(out.c_str(), &options);
    if (!book) throw std::runtime_error("cannot start " + out);
    std::vector<lxw_format*> formats(collected.formats.size());
    for (const auto& [key, index] : collected.formats) {
        lxw_format* f = workbook_add_format(book);
        // Number formats of the display descriptions: which one makes no difference to the cost per cell.
        if (std::get<0>(key) != 0xFFFF && std::get<0>(key) != 0) format_set_num_format(f, "0.00");
        format_set_align(f, static_cast<uint8_t>(alignment_of(std::get<3>(key))));
        formats[index] = f;
    }
    int n = 0;
    for (const StoredSheet& s : collected.sheets) {
        const std::string name = "Sheet" + std::to_string(++n);
        lxw_worksheet* sheet = workbook_add_worksheet(book, name.c_str());
        for (size_t c = 0; c < s.widths.size(); ++c)
            check(worksheet_set_column(sheet, static_cast<lxw_col_t>(s.first + c), static_cast<lxw_col_t>(s.first + c),
                                       s.widths[c], nullptr));
        for (const StoredCell& c : s.cells) {
            lxw_format* f = formats[c.format];
            switch (c.kind) {
            case sc5view::CellKind::Text: check(worksheet_write_string(sheet, c.row, c.col, c.text.c_str(), f)); break;
            case sc5view::CellKind::Number: check(worksheet_write_number(sheet, c.row, c.col, c.value, f)); break;
            case sc5view::CellKind::Error: check(worksheet_write_formula(sheet, c.row, c.col, "=NA()", f)); break;
            case sc5view::CellKind::Empty: break;
            }
        }
    }
    check(workbook_close(book));
    return report(collected.cells, cpu_seconds() - start);
}

#endif

int usage() {
    std::fprintf(stderr, "usage: sc5_host_bench read FILE\n       sc5_host_bench xlsx FILE OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    try {
        const std::shared_ptr<sc5::FilterLibrary> lib = sc5::FilterLibrary::load(SC5_FILTER_PATH);
        if (mode == "read") return read_only(lib, argv[2]);
#ifdef SC5_HOST_BENCH_XLSX
        if (mode == "xlsx" && argc == 4) return xlsx_direct(lib, argv[2], argv[3]);
#else
        if (mode == "xlsx") {
            std::fprintf(stderr, "sc5_host_bench: built without libxlsxwriter\n");
            return 3;
        }
#endif
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sc5_host_bench: %s\n", e.what());
        return 1;
    }
    return usage();
}
