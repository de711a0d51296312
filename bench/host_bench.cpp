// host_bench.cpp - the floors sc5view's writers are held against, each one pass over a workbook file:
//
//   sc5_host_bench read FILE       the filter's own read of FILE: the host file sc5view reads through
//                                  (pread with read-ahead) and output routines that only count
//   sc5_host_bench write FILE OUT  FILE's bytes taken into memory first (not timed), then written to OUT
//                                  in 64 KiB writes: what writing a stream output of those bytes costs at
//                                  least, whatever made them
//   sc5_host_bench xlsx FILE OUT   FILE's cells taken into memory first (not timed), then written to OUT
//                                  by libxlsxwriter directly in constant-memory mode, each cell with its
//                                  format made beforehand: what no xlsx writer on that library can beat
//   sc5_host_bench ods FILE OUT    FILE's cells taken into memory first, texts in UTF-8, each number with
//                                  its format read and each cell with its style name chosen (not timed),
//                                  then the tables written with libxml2's text writer into a scratch file
//                                  (a value as its shortest text, a date as its ISO text, the text a
//                                  number shows: made by the rendering library, as any writer of the
//                                  same tables makes them per cell)
//                                  and packed by libzip at the ods writer's deflate level: the least an
//                                  ods writer on those libraries does
//
// Each prints one line, `cells N cpu_s S`: N the cells delivered (bytes for write), S the CPU time of
// the pass (the whole read; otherwise the write alone, from the first byte or cell to the closed file).
// bench/ratios holds sc5view's whole runs against these.
#include "counting_host.h"

#include "sheet.h"
#include "text_codec.h"
#include "workbook_reader.h"

#include <sc5host.h>

#ifdef SC5_HOST_BENCH_XLSX
#include <xlsxwriter.h>
#endif
#ifdef SC5_HOST_BENCH_ODS
#include "number_format.h"
#include "number_text.h"
#include "ods_level.h"

#include <libxml/xmlwriter.h>
#include <zip.h>

#include <charconv>
#include <optional>
#endif

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

int write_bytes(const std::string& path, const std::string& out) {
    std::string bytes;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) throw std::runtime_error("cannot open " + path);
        char buf[1 << 16];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    const double start = cpu_seconds();
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("cannot open " + out + ": " + std::strerror(errno));
    constexpr size_t kBlock = 1 << 16;
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t w = ::write(fd, bytes.data() + at, std::min(kBlock, bytes.size() - at));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) throw std::runtime_error("cannot write " + out + ": " + std::strerror(errno));
        at += static_cast<size_t>(w);
    }
    if (::close(fd) != 0) throw std::runtime_error("cannot write " + out + ": " + std::strerror(errno));
    return report(bytes.size(), cpu_seconds() - start);
}

#if defined(SC5_HOST_BENCH_XLSX) || defined(SC5_HOST_BENCH_ODS)

// A cell as the xlsx writer would hand it to the library: text already UTF-8, the format chosen.
struct StoredCell {
    uint32_t row;
    uint16_t col;
    sc5view::CellKind kind;
    double value;
    std::string text;
    size_t format;
    sc5view::NumberFormat number;  // for ods: the format a number is shown in
};

struct StoredSheet {
    std::vector<uint32_t> widths;  // of the delivered columns, from `first`
    unsigned first = 0;
    std::vector<StoredCell> cells;
    sc5view::DateBase date_base;
};

// Keeps every non-empty cell; one format per display description and alignment, as the writer makes.
class Collector : public sc5view::SheetWriter {
public:
    std::vector<StoredSheet> sheets;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint16_t>, size_t> formats;
    uint64_t cells = 0;

    void begin_sheet(const sc5view::SheetLayout& layout) override {
        StoredSheet& s = sheets.emplace_back();
        s.date_base = layout.date_base;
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
                                         format, number_format(c)});
        }
    }
    void end_sheet() override {}
    void finish() override {}

private:
    static sc5view::NumberFormat number_format(const sc5view::Cell& c) {
#ifdef SC5_HOST_BENCH_ODS
        if (c.kind == sc5view::CellKind::Number) return sc5view::read_number_format(c.data);
#endif
        (void)c;
        return {};
    }
};

void collect(const std::shared_ptr<sc5::FilterLibrary>& lib, const std::string& path, Collector& collected) {
    std::unique_ptr<sc5::PosixFile> file = sc5::PosixFile::open_path(path);
    sc5::read_workbook_into(lib, *file, collected, {});
}

#endif

#ifdef SC5_HOST_BENCH_XLSX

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
    collect(lib, path, collected);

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

#ifdef SC5_HOST_BENCH_ODS

void check_xml(int written) {
    if (written < 0) throw std::runtime_error("ods: an xml write failed");
}

const xmlChar* as_xml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

void attr(xmlTextWriterPtr w, const char* name, const char* value) {
    check_xml(xmlTextWriterWriteAttribute(w, as_xml(name), as_xml(value)));
}

void start(xmlTextWriterPtr w, const char* name) { check_xml(xmlTextWriterStartElement(w, as_xml(name))); }

void end(xmlTextWriterPtr w) { check_xml(xmlTextWriterEndElement(w)); }

void paragraph(xmlTextWriterPtr w, const std::string& text) {
    check_xml(xmlTextWriterWriteElement(w, as_xml("text:p"), as_xml(text.c_str())));
}

// The cells as the ods writer lays them out: a table per sheet, a row element per row, empty positions
// as one repeated cell, each cell with its style, value type, value and shown text.
void write_tables(xmlTextWriterPtr w, const Collector& collected, const std::vector<std::string>& styles) {
    int n = 0;
    for (const StoredSheet& s : collected.sheets) {
        start(w, "table:table");
        attr(w, "table:name", ("Sheet" + std::to_string(++n)).c_str());
        uint32_t row = 0;
        bool open = false;
        unsigned next_col = 0;
        for (const StoredCell& c : s.cells) {
            if (!open || c.row != row) {
                if (open) end(w);
                start(w, "table:table-row");
                open = true;
                row = c.row;
                next_col = 0;
            }
            if (c.col > next_col) {
                start(w, "table:table-cell");
                if (c.col - next_col > 1)
                    attr(w, "table:number-columns-repeated", std::to_string(c.col - next_col).c_str());
                end(w);
            }
            next_col = c.col + 1u;
            start(w, "table:table-cell");
            attr(w, "table:style-name", styles[c.format].c_str());
            switch (c.kind) {
            case sc5view::CellKind::Number: {
                // Dates and times as date values, as the ods writer stores them; other numbers as floats.
                const bool moment = c.number.style == sc5view::NumberStyle::Date ||
                                    c.number.style == sc5view::NumberStyle::Time;
                const std::optional<std::string> iso =
                    moment ? sc5view::iso_date_time(c.value, c.number, s.date_base) : std::nullopt;
                const char* type = iso ? "date" : c.number.style == sc5view::NumberStyle::Percent ? "percentage" : "float";
                attr(w, "office:value-type", type);
                if (iso) {
                    attr(w, "office:date-value", iso->c_str());
                } else {
                    char value[32];
                    *std::to_chars(value, value + sizeof value - 1, c.value).ptr = '\0';
                    attr(w, "office:value", value);
                }
                attr(w, "calcext:value-type", type);
                paragraph(w, sc5view::number_text(c.value, c.number, s.date_base));
                break;
            }
            case sc5view::CellKind::Text:
                attr(w, "office:value-type", "string");
                attr(w, "calcext:value-type", "string");
                paragraph(w, c.text);
                break;
            case sc5view::CellKind::Error:
                attr(w, "table:formula", "of:=NA()");
                attr(w, "office:value-type", "string");
                attr(w, "office:string-value", "");
                attr(w, "calcext:value-type", "error");
                paragraph(w, "#N/A");
                break;
            case sc5view::CellKind::Empty: break;
            }
            end(w);
        }
        if (open) end(w);
        end(w);
    }
}

void add_part(zip_t* z, const char* name, zip_source_t* src, bool stored) {
    const zip_int64_t i = src ? zip_file_add(z, name, src, ZIP_FL_OVERWRITE) : -1;
    if (i < 0) {
        if (src) zip_source_free(src);
        throw std::runtime_error(std::string("ods: cannot add ") + name + ": " + zip_strerror(z));
    }
    const bool ok = zip_set_file_compression(z, static_cast<zip_uint64_t>(i), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                             stored ? 0 : static_cast<zip_uint32_t>(sc5view::kOdsDeflateLevel)) == 0;
    if (!ok) throw std::runtime_error(std::string("ods: cannot pack ") + name);
}

int ods_direct(const std::shared_ptr<sc5::FilterLibrary>& lib, const std::string& path, const std::string& out) {
    Collector collected;
    collect(lib, path, collected);
    std::vector<std::string> styles(collected.formats.size());
    for (size_t i = 0; i < styles.size(); ++i) styles[i] = "ce" + std::to_string(i + 1);

    const double start_time = cpu_seconds();
    FILE* content = std::tmpfile();
    if (!content) throw std::runtime_error("ods: no scratch file");
    std::setvbuf(content, nullptr, _IOFBF, 1 << 16);  // as the writers' scratch files
    xmlTextWriterPtr w = xmlNewTextWriter(xmlOutputBufferCreateFile(content, nullptr));
    if (!w) throw std::runtime_error("ods: cannot start the xml writer");
    check_xml(xmlTextWriterStartDocument(w, "1.0", "UTF-8", nullptr));
    start(w, "office:document-content");
    attr(w, "xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0");
    attr(w, "xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0");
    attr(w, "xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0");
    attr(w, "xmlns:of", "urn:oasis:names:tc:opendocument:xmlns:of:1.2");
    attr(w, "xmlns:calcext", "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");
    attr(w, "office:version", "1.3");
    start(w, "office:body");
    start(w, "office:spreadsheet");
    write_tables(w, collected, styles);
    check_xml(xmlTextWriterEndDocument(w));
    xmlFreeTextWriter(w);
    if (std::fflush(content) != 0 || std::ferror(content)) throw std::runtime_error("ods: a scratch write failed");
    std::rewind(content);

    int err = 0;
    zip_t* z = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("ods: cannot open " + out);
    static const char kMime[] = "application/vnd.oasis.opendocument.spreadsheet";
    static const char kManifest[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:"
        "opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\" manifest:version=\"1.3\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>\n";
    add_part(z, "mimetype", zip_source_buffer(z, kMime, sizeof kMime - 1, 0), true);
    add_part(z, "META-INF/manifest.xml", zip_source_buffer(z, kManifest, sizeof kManifest - 1, 0), false);
    add_part(z, "content.xml", zip_source_filep(z, content, 0, -1), false);
    if (zip_close(z) != 0) {
        const std::string why = zip_strerror(z);
        zip_discard(z);
        throw std::runtime_error("ods: cannot write " + out + ": " + why);
    }
    return report(collected.cells, cpu_seconds() - start_time);
}

#endif

[[maybe_unused]] int built_without(const char* what) {
    std::fprintf(stderr, "sc5_host_bench: built without %s\n", what);
    return 3;
}

int usage() {
    std::fprintf(stderr, "usage: sc5_host_bench read FILE\n       sc5_host_bench write FILE OUT\n"
                         "       sc5_host_bench xlsx FILE OUT\n       sc5_host_bench ods FILE OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    try {
        const std::shared_ptr<sc5::FilterLibrary> lib = sc5::FilterLibrary::load(SC5_FILTER_PATH);
        if (mode == "read") return read_only(lib, argv[2]);
        if (mode == "write" && argc == 4) return write_bytes(argv[2], argv[3]);
#ifdef SC5_HOST_BENCH_ODS
        if (mode == "ods" && argc == 4) return ods_direct(lib, argv[2], argv[3]);
#else
        if (mode == "ods") return built_without("libzip and libxml2");
#endif
#ifdef SC5_HOST_BENCH_XLSX
        if (mode == "xlsx" && argc == 4) return xlsx_direct(lib, argv[2], argv[3]);
#else
        if (mode == "xlsx") return built_without("libxlsxwriter");
#endif
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sc5_host_bench: %s\n", e.what());
        return 1;
    }
    return usage();
}
