// trace_dump - streams worksheets through a filter build and prints every output call in a
// byte-order-neutral text form (every field a number, a double as its 8 file-order bytes in hex).
// Builds for machines of different byte order and word width must print the same text, so comparing
// two dumps with diff shows any place where the filter's results depend on the machine.
//
//   trace_dump [--filter PATH] FILE.cal ...     dumps the named files
//   trace_dump [--filter PATH]                  dumps a fixed set of generated workbooks (fixed seeds)
//   trace_dump --write-generated DIR            writes that set into DIR as generated-*.cal
//   trace_dump [--filter PATH] --layout         prints information answer 2 and the pointer width
//
// Each workbook is read three ways:
//
//   full     every sheet, the host answering no column-range query (the filter's full range)
//   stops    column range 1..4, the host stopping the read after every third cell; a save point is
//            taken (VwStreamTell, VwGetData) at every stop and printed field by field
//   resume   the middle save point of the stops pass put back (VwSetData, VwStreamSeek) after the
//            workbook has ended, and read on from there to the end of the workbook
//
// Writing the generated set on one machine and dumping those files on both keeps the comparison on the
// filter even when the generator itself gives different bytes on different machines; comparing the
// files written on each machine checks the generator. Information answer 2 (where the output table
// lies in the instance) depends on the build's layout, so it is printed only by --layout.
//
// Exit status: 0 when every workbook was read to its end, 1 when a read did not end, 2 on a usage,
// load or file error.
#include "sc5host.h"
#include "recorder.h"
#include "test_file.h"
#include "worksheet_builder.h"
#ifdef SC5_TRACE_LINKED_FILTER
#include "linked_filter.h"
#endif

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sc5::build::Bytes;

// More reads than this for one sheet means the filter does not end the sheet.
constexpr uint64_t kMaxReadsPerSheet = uint64_t{1} << 20;
// The stops pass: the range it asks for and how often it stops.
constexpr uint32_t kStopRange = SC5_RANGE(1, 4);
constexpr int kStopEvery = 3;

struct GeneratedWorkbook {
    uint64_t seed;
    const char* shape_name;
    sc5::build::RandomShape shape;
};

sc5::build::RandomShape wide_shape() {
    sc5::build::RandomShape s;
    s.sheets_max = 2;
    s.rows_max = 8;
    s.cols_max = 255;
    s.cells_per_row_max = 60;
    return s;
}

sc5::build::RandomShape bare_shape() {
    sc5::build::RandomShape s;
    s.settings = false;
    s.foreign_records = false;
    return s;
}

// The fixed workbooks of every dump: default shapes, wide rows and sheets without settings records.
std::vector<GeneratedWorkbook> generated_workbooks() {
    std::vector<GeneratedWorkbook> list;
    for (uint64_t seed = 1; seed <= 8; ++seed) list.push_back({seed, "default", {}});
    for (uint64_t seed = 101; seed <= 102; ++seed) list.push_back({seed, "wide", wide_shape()});
    for (uint64_t seed = 201; seed <= 202; ++seed) list.push_back({seed, "bare", bare_shape()});
    return list;
}

// FNV-1a over the workbook's bytes: a difference in the dump's header points at the builder, not the
// filter.
uint32_t fnv1a(const Bytes& bytes) {
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 16777619u;
    }
    return h;
}

std::string save_line(const Sc5Save& s) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "save pos=%" PRId32 " sheet=%d row=%d col=%u rec_row=%d next_row=%d next_col=%u rec_col=%u "
                  "fmt=%u,%u",
                  s.save_pos, s.sheet, s.row, static_cast<unsigned>(s.col), s.rec_row, s.next_row,
                  static_cast<unsigned>(s.next_col), static_cast<unsigned>(s.rec_col),
                  static_cast<unsigned>(s.reserved[0]), static_cast<unsigned>(s.reserved[1]));
    return line;
}

// Prints the calls the recorder gained since the last flush.
class Printer {
public:
    explicit Printer(const sc5::Recorder& rec) : rec_(rec) {}
    void flush() {
        for (; printed_ < rec_.calls.size(); ++printed_) std::printf("  %s\n", rec_.calls[printed_].describe().c_str());
    }

private:
    const sc5::Recorder& rec_;
    size_t printed_ = 0;
};

// The sheet break that ended the last read, if the last call was one: 2 (last sheet) or 3 (another
// follows).
std::optional<uint32_t> sheet_break(const sc5::Recorder& rec) {
    if (rec.calls.empty()) return std::nullopt;
    const sc5::OutputCall& last = rec.calls.back();
    if (last.routine == SC5_SO_BREAK && (last.arg == 2 || last.arg == 3)) return last.arg;
    return std::nullopt;
}

// Reads the current sheet to its break, printing the calls and, when `saves` is given, taking a save
// point after every read that stopped inside the sheet. Returns the break, or nothing when the sheet
// did not end.
std::optional<uint32_t> read_sheet(sc5::Instance& inst, sc5::Recorder& rec, Printer& out,
                                   std::vector<Sc5Save>* saves) {
    for (uint64_t reads = 0; reads < kMaxReadsPerSheet; ++reads) {
        const size_t before = rec.calls.size();
        std::printf("read %" PRId32 "\n", inst.read());
        out.flush();
        if (rec.calls.size() > before) {
            if (std::optional<uint32_t> end = sheet_break(rec)) return end;
        }
        if (saves) {
            std::printf("tell %" PRId32 "\n", inst.tell());
            saves->push_back(inst.save());
            std::printf("%s\n", save_line(saves->back()).c_str());
        }
    }
    std::printf("no sheet break within %" PRIu64 " reads\n", kMaxReadsPerSheet);
    return std::nullopt;
}

// Reads on from the current sheet to the end of the workbook. Returns false when a sheet did not end.
bool read_to_end(sc5::Instance& inst, sc5::Recorder& rec, Printer& out, std::vector<Sc5Save>* saves) {
    for (;;) {
        std::optional<uint32_t> end = read_sheet(inst, rec, out, saves);
        if (!end) return false;
        if (*end == 2) return true;
        std::printf("section %" PRId32 "\n", inst.section());
        out.flush();
    }
}

// Opens the file on a fresh instance; prints the open result and the file information record.
bool open_and_describe(sc5::Instance& inst, Printer& out) {
    uint8_t info[SC5_FILE_INFO_SIZE] = {};
    const int32_t opened = inst.open(info);
    uint16_t info_word = 0;
    std::memcpy(&info_word, info + 2, sizeof info_word);
    char name[13] = {};
    std::memcpy(name, info + 4, 12);
    std::printf("open %" PRId32 " info=%u \"%s\"\n", opened, static_cast<unsigned>(info_word), name);
    if (opened != 0) return false;
    std::printf("section %" PRId32 "\n", inst.section());
    out.flush();
    return true;
}

// The three passes over one host file. `make_file` gives a fresh host file for each pass.
template <typename MakeFile>
bool dump_workbook(const std::shared_ptr<sc5::FilterLibrary>& lib, MakeFile make_file) {
    bool ended = true;
    {
        std::printf("-- full\n");
        auto file = make_file();
        sc5::Recorder rec;
        sc5::Instance inst(lib, file->handle(), rec);
        Printer out(rec);
        if (open_and_describe(inst, out)) ended = read_to_end(inst, rec, out, nullptr) && ended;
    }
    {
        std::printf("-- stops\n");
        auto file = make_file();
        sc5::Recorder rec;
        rec.range = kStopRange;
        int cells = 0;
        rec.on_break = [&cells](const sc5::OutputCall&) { return ++cells % kStopEvery == 0 ? 1 : 0; };
        sc5::Instance inst(lib, file->handle(), rec);
        Printer out(rec);
        std::vector<Sc5Save> saves;
        if (!open_and_describe(inst, out)) return ended;
        ended = read_to_end(inst, rec, out, &saves) && ended;

        std::printf("-- resume\n");
        if (saves.empty()) {
            std::printf("no save point\n");
            return ended;
        }
        rec.on_break = nullptr;
        const Sc5Save& back_to = saves[saves.size() / 2];
        inst.restore(back_to);
        std::printf("%s\n", save_line(back_to).c_str());
        std::printf("seek %" PRId32 "\n", inst.seek());
        ended = read_to_end(inst, rec, out, nullptr) && ended;
    }
    return ended;
}

// The information answers that are the same on every build, as numbers and texts.
void dump_info(const sc5::FilterApi& api) {
    const uint16_t numbers[] = {1, 3, 4, 5, 6, 7, 10, 11};
    for (uint16_t request : numbers) {
        uint16_t answer = 0;
        const uint16_t result = api.GetInfo(&answer, request, 0);
        std::printf("info %u -> %u: %u\n", static_cast<unsigned>(request), static_cast<unsigned>(result),
                    static_cast<unsigned>(answer));
    }
    const uint16_t texts[] = {8, 9};
    for (uint16_t request : texts) {
        char text[16] = {};
        const uint16_t result = api.GetInfo(text, request, 0);
        std::printf("info %u -> %u: \"%s\"\n", static_cast<unsigned>(request), static_cast<unsigned>(result), text);
    }
    uint32_t word = 0;
    const uint16_t result = api.GetInfo(&word, 12, 0);
    std::printf("info 12 -> %u: 0x%08" PRIX32 "\n", static_cast<unsigned>(result), word);
}

std::optional<Bytes> read_file(const char* path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), &std::fclose);
    if (!f) return std::nullopt;
    Bytes bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    if (std::ferror(f.get())) return std::nullopt;
    return bytes;
}

// The file's name without its folder, so dumps made from different folders compare equal.
const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string generated_name(const GeneratedWorkbook& w) {
    return "generated-" + std::string(w.shape_name) + "-" + std::to_string(w.seed) + ".cal";
}

bool write_generated(const std::string& dir) {
    for (const GeneratedWorkbook& w : generated_workbooks()) {
        const Bytes bytes = sc5::build::random_workbook(w.seed, w.shape).build();
        const std::string path = dir + "/" + generated_name(w);
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0) {
            std::fprintf(stderr, "trace_dump: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

void print_layout(const sc5::FilterApi& api) {
    uint16_t offset = 0;
    const uint16_t result = api.GetInfo(&offset, 2, 0);
    std::printf("info 2 -> %u: %u\npointer bytes: %zu\n", static_cast<unsigned>(result),
                static_cast<unsigned>(offset), sizeof(void*));
}

// Dumps the named files, or the generated set when there are none. Returns false when a read did not
// end; throws std::runtime_error when a file cannot be read.
bool dump_all(const std::shared_ptr<sc5::FilterLibrary>& lib, const std::vector<const char*>& files) {
    dump_info(lib->api());
    bool ended = true;
    if (files.empty()) {
        for (const GeneratedWorkbook& w : generated_workbooks()) {
            const Bytes bytes = sc5::build::random_workbook(w.seed, w.shape).build();
            std::printf("== %s: %zu bytes, fnv1a %08" PRIx32 "\n", generated_name(w).c_str(), bytes.size(),
                        fnv1a(bytes));
            ended = dump_workbook(lib, [&bytes] { return std::make_unique<sc5::TestFile>(bytes); }) && ended;
        }
    }
    for (const char* path : files) {
        std::optional<Bytes> bytes = read_file(path);
        if (!bytes) throw std::runtime_error(std::string("cannot read ") + path);
        std::printf("== %s: %zu bytes, fnv1a %08" PRIx32 "\n", base_name(path), bytes->size(), fnv1a(*bytes));
        ended = dump_workbook(lib, [path] {
                    return sc5::PosixFile::open_path(path);
                }) && ended;
    }
    return ended;
}

int usage() {
    std::fprintf(stderr,
                 "usage: trace_dump [--filter PATH] [FILE.cal ...]\n"
                 "       trace_dump --write-generated DIR\n"
                 "       trace_dump [--filter PATH] --layout\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string filter_path;
#ifdef SC5_TRACE_FILTER_PATH
    filter_path = SC5_TRACE_FILTER_PATH;
#endif
    bool layout = false;
    const char* generated_dir = nullptr;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--filter") == 0) {
            if (++i == argc) return usage();
            filter_path = argv[i];
        } else if (std::strcmp(argv[i], "--write-generated") == 0) {
            if (++i == argc) return usage();
            generated_dir = argv[i];
        } else if (std::strcmp(argv[i], "--layout") == 0) {
            layout = true;
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            files.push_back(argv[i]);
        }
    }
    if (generated_dir) return write_generated(generated_dir) ? 0 : 2;
    if (filter_path.empty()) filter_path = sc5::default_filter_path();

    try {
#ifdef SC5_TRACE_LINKED_FILTER
        // The WebAssembly build carries the filter inside: there is nothing to load.
        std::shared_ptr<sc5::FilterLibrary> lib = sc5::linked_filter();
#else
        std::shared_ptr<sc5::FilterLibrary> lib = sc5::FilterLibrary::load(filter_path);
#endif
        if (layout) {
            print_layout(lib->api());
            return 0;
        }
        const bool ended = dump_all(lib, files);
        std::fflush(stdout);
        return ended ? 0 : 1;
    } catch (const sc5::LoadError& e) {
        std::fprintf(stderr, "trace_dump: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "trace_dump: %s\n", e.what());
        return 2;
    }
}
