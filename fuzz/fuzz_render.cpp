// fuzz_render.cpp - a workbook through everything sc5view does with it: the host core's instance and
// decoder over a memory file, the cell assembler, and every writer (text grid, CSV, JSON, info, trace,
// ODS and, where the build has it, XLSX), read once straight through and once stopped every N cells and
// resumed from the save block.
//
// The input is a 4-byte header followed by the file:
//
//   0   the second read stops after every (byte + 1) cells
//   1   flags: 0x01 the CSV guard for formula-like texts
//              0x02 the text grid in column pages 60 characters wide
//              0x04 the columns of bytes 2 to 3 only (else every column)
//              0x08 the info as text (else as JSON)
//   2   first column of the range, 3 last column
//
// Both reads must hand the writers the same sheets and rows, field for field, and give the same bytes
// in every stream output but the trace (which shows each read's query); the spreadsheets, a function
// of those rows, are written from the straight read alone, since their packing is most of an input's
// time. Every output must be well formed: the JSON documents parse, every number's value reads back as
// the double of its bytes and every error shows ERROR; each CSV sheet has a record per row and a field
// per column, and its texts and numbers are the JSON's; the grid and every text are UTF-8 without
// control characters; the trace is one printable line per call; each spreadsheet opens as a ZIP and
// every XML part of it parses.
#include "exit_status.h"
#include "input_record.h"
#include "linked_filter.h"
#include "sheet.h"
#include "workbook_reader.h"
#include "writers.h"

#include "sc5host.h"

#include <libxml/parser.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using sc5view::Cell;
using sc5view::CellKind;
using sc5view::SheetLayout;
using sc5view::SheetWriter;

constexpr size_t kHeaderSize = 4;
// Positions handed to the writers per read; a file can claim 32,768 rows of 256 columns, whose empty
// positions would take seconds to write. An input that reaches it is set aside whole.
constexpr uint64_t kPositionBudget = 50000;
constexpr unsigned kPageWidth = 60;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_render check failed: %s\n", what.c_str());
    std::abort();
}

// Most checks run for every character or cell: the message is built only for a failure.
void check(bool ok, const char* what) {
    if (!ok) fail(what);
}
void check(bool ok, const char* what, const std::string& detail) {
    if (!ok) fail(std::string(what) + detail);
}

struct TooLarge {};

// A scratch stream whose bytes are read back at the end (a real file: the text writer copies its column
// pages into its stream by descriptor).
class ScratchStream {
public:
    ScratchStream() : file_(std::tmpfile()) { check(file_ != nullptr, "tmpfile"); }
    ~ScratchStream() { std::fclose(file_); }
    ScratchStream(const ScratchStream&) = delete;
    ScratchStream& operator=(const ScratchStream&) = delete;
    FILE* file() const { return file_; }
    std::string text() {
        check(std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0, "a scratch stream does not rewind");
        std::string out;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) out.append(buf, n);
        return out;
    }

private:
    FILE* file_;
};

// What one sheet's CSV has to match: its layout and the rows it was given.
struct CsvSheet {
    SheetLayout layout;
    std::vector<int> rows;  // the row of each record
    std::string text;
};

// Hands every sheet and row to every writer; CSV gets a writer and a stream of its own for each sheet,
// so each sheet's records can be checked against its layout.
class FanOut : public SheetWriter {
public:
    FanOut(std::vector<SheetWriter*> writers, bool guard) : writers_(std::move(writers)), guard_(guard) {}

    void begin_sheet(const SheetLayout& layout) override {
        log_ += "sheet " + std::to_string(layout.index) + ' ' + std::to_string(layout.section_type) + ' ' +
                std::to_string(layout.date_base.julian_day) + ' ' + std::to_string(layout.date_base.flags) + ' ' +
                std::to_string(layout.first) + ' ' + std::to_string(layout.last);
        for (const auto& c : layout.columns) log_ += ' ' + c.name + ':' + std::to_string(c.width);
        log_ += '\n';
        for (SheetWriter* w : writers_) w->begin_sheet(layout);
        csv_stream_ = std::make_unique<ScratchStream>();
        csv_ = sc5view::make_csv_writer(csv_stream_->file(), target_, files_, guard_);
        csv_->begin_sheet(layout);
        sheets_.push_back(CsvSheet{layout, {}, {}});
    }
    void row(int row, std::span<const Cell> cells) override {
        positions_ += cells.size() + 1;
        if (positions_ > kPositionBudget) throw TooLarge{};
        log_row(row, cells);
        for (SheetWriter* w : writers_) w->row(row, cells);
        csv_->row(row, cells);
        sheets_.back().rows.push_back(row);
    }
    void end_sheet() override {
        for (SheetWriter* w : writers_) w->end_sheet();
        csv_->end_sheet();
        csv_->finish();
        sheets_.back().text = csv_stream_->text();
        csv_.reset();
        csv_stream_.reset();
    }
    void finish() override {
        for (SheetWriter* w : writers_) w->finish();
    }
    const std::vector<CsvSheet>& csv_sheets() const { return sheets_; }
    // Every sheet and row the writers were given, each field of each cell.
    const std::string& log() const { return log_; }

private:
    void log_row(int row, std::span<const Cell> cells) {
        log_ += "row " + std::to_string(row);
        for (const Cell& c : cells) {
            const DataCell& d = c.data;
            log_ += ' ' + std::to_string(static_cast<int>(c.kind)) + ',' + std::to_string(c.alignment) + ',' +
                    std::to_string(c.text.size()) + ':' + c.text + ',' + std::to_string(d.cell_kind) + ',' +
                    std::to_string(d.display_type) + ',' + std::to_string(d.display_flags) + ',' +
                    std::to_string(d.display_detail) + ',' + std::to_string(d.alignment) + ',' +
                    std::to_string(d.value_aux) + ',';
            log_.append(reinterpret_cast<const char*>(d.value), sizeof d.value);
        }
        log_ += '\n';
    }


    std::vector<SheetWriter*> writers_;
    bool guard_;
    sc5view::Target target_;
    sc5view::OutputFiles files_;
    std::unique_ptr<ScratchStream> csv_stream_;
    std::unique_ptr<SheetWriter> csv_;
    std::vector<CsvSheet> sheets_;
    uint64_t positions_ = 0;
    std::string log_;
};

// A ZIP's entries by name, each checked as it is read: every .xml and .rels part must parse.
// `first`, when given, must be the first entry.
std::map<std::string, std::string> zip_parts(const std::string& path, const char* what, const char* first = nullptr) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    check(z != nullptr, what, ": does not open as a ZIP");
    std::map<std::string, std::string> parts;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        check(zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) == 0, what, ": zip_stat");
        std::string bytes(static_cast<size_t>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        check(f != nullptr, what, std::string(": an entry does not open: ") + st.name);
        check(zip_fread(f, bytes.data(), st.size) == static_cast<zip_int64_t>(st.size), what,
              std::string(": an entry does not read: ") + st.name);
        zip_fclose(f);
        const std::string name = st.name;
        if (i == 0 && first) check(name == first, what, std::string(": the first entry is not ") + first);
        if (name.ends_with(".xml") || name.ends_with(".rels")) {
            xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), name.c_str(), nullptr,
                                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
            check(doc != nullptr, what, ": " + name + " does not parse as XML");
            xmlFreeDoc(doc);
        }
        parts.emplace(name, std::move(bytes));
    }
    zip_discard(z);
    return parts;
}

// UTF-8 with no control character but the line feed (the grid's line ends) and, where `crlf`, the
// carriage return (CSV's).
void check_text(const std::string& s, bool crlf, const char* what) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            check(c >= 0x20 ? c != 0x7F : c == '\n' || (crlf && c == '\r'), what,
                  ": a control character " + std::to_string(c));
            ++i;
            continue;
        }
        const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        check(n != 0 && i + n <= s.size(), what, ": not UTF-8");
        for (size_t k = 1; k < n; ++k) check((static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80, what, ": not UTF-8");
        i += n;
    }
}

// The fields of RFC 4180 records with CRLF line ends; fails on an unbalanced quote or a bare CR or LF.
std::vector<std::vector<std::string>> csv_records(const std::string& s) {
    std::vector<std::vector<std::string>> records;
    size_t i = 0;
    while (i < s.size()) {
        std::vector<std::string> record;
        // An empty line is a record of no fields, as readers take it (most then skip it).
        if (s.compare(i, 2, "\r\n") == 0) {
            records.emplace_back();
            i += 2;
            continue;
        }
        for (;;) {
            std::string field;
            if (i < s.size() && s[i] == '"') {
                for (++i;; ++i) {
                    check(i < s.size(), "csv: a quoted field is not closed");
                    if (s[i] != '"') {
                        field += s[i];
                    } else if (i + 1 < s.size() && s[i + 1] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                }
            } else {
                while (i < s.size() && s[i] != ',' && s[i] != '\r' && s[i] != '\n') {
                    check(s[i] != '"', "csv: a quote inside an unquoted field");
                    field += s[i++];
                }
            }
            record.push_back(std::move(field));
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            check(s.compare(i, 2, "\r\n") == 0, "csv: a record does not end with CRLF");
            i += 2;
            break;
        }
        records.push_back(std::move(record));
    }
    return records;
}

double double_of_hex(const std::string& hex) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

nlohmann::json parsed(const std::string& text, const char* what) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        fail(std::string(what) + ": does not parse: " + e.what());
    }
}

// The JSON document parses; its texts carry no control characters, its numbers read back as their
// bytes, its errors show ERROR. Returns each sheet's cells by (row, col).
std::vector<std::map<std::pair<int, int>, nlohmann::json>> check_json(const std::string& text) {
    const nlohmann::json doc = parsed(text, "json");
    std::vector<std::map<std::pair<int, int>, nlohmann::json>> sheets;
    for (const auto& sheet : doc.at("sheets")) {
        auto& cells = sheets.emplace_back();
        for (const auto& cell : sheet.at("cells")) {
            const std::string kind = cell.at("kind");
            if (kind == "text") {
                check_text(cell.at("text").get<std::string>(), false, "json text");
            } else if (kind == "number") {
                const double value = cell.at("value").get<double>();
                const double bytes = double_of_hex(cell.at("bytes").get<std::string>());
                check(value == bytes, "json: a value does not read back as its bytes");
            } else {
                check(kind == "error" && cell.at("shown") == "ERROR", "json: an error does not show ERROR");
            }
            cells.emplace(std::make_pair(cell.at("row").get<int>(), cell.at("col").get<int>()), cell);
        }
    }
    return sheets;
}

// Each sheet's CSV: a record per row and a field per column, and its cells as the JSON has them.
void check_csv(const std::vector<CsvSheet>& sheets, const std::vector<std::map<std::pair<int, int>, nlohmann::json>>& json,
               bool guard) {
    check(sheets.size() == json.size(), "csv: not the json's sheets");
    for (size_t s = 0; s < sheets.size(); ++s) {
        const CsvSheet& sheet = sheets[s];
        check_text(sheet.text, true, "csv");
        const auto records = csv_records(sheet.text);
        check(records.size() == sheet.rows.size(), "csv: not a record per row");
        const size_t width = sheet.layout.shown_count();
        std::map<int, size_t> record_of;
        for (size_t r = 0; r < records.size(); ++r) {
            check(records[r].size() == width, "csv: not a field per column");
            record_of[sheet.rows[r]] = r;
        }
        for (const auto& [at, cell] : json[s]) {
            const auto r = record_of.find(at.first);
            check(r != record_of.end(), "csv: no record for a row of the json");
            check(at.second >= static_cast<int>(sheet.layout.first) && at.second <= static_cast<int>(sheet.layout.last),
                  "json: a cell outside the range");
            const std::string& field = records[r->second][static_cast<size_t>(at.second) - sheet.layout.first];
            const std::string kind = cell.at("kind");
            if (kind == "text") {
                const std::string text = cell.at("text");
                check(field == text || (guard && field == "'" + text), "csv: a text is not the json's");
            } else if (kind == "error") {
                check(field == "ERROR", "csv: an error is not ERROR");
            } else if (!cell.contains("iso")) {
                check(std::strtod(field.c_str(), nullptr) == cell.at("value").get<double>(),
                      "csv: a number is not the json's value");
            }
        }
    }
}

void check_trace(const std::string& trace) {
    check(trace.empty() || trace.back() == '\n', "trace: the last line is not ended");
    for (char c : trace) check(c == '\n' || (c >= 0x20 && c < 0x7F), "trace: not printable ASCII");
}

// Every output of one read.
struct Outputs {
    bool worksheet = false;
    std::string log, text, json, info, trace;
    std::vector<CsvSheet> csv;
    std::map<std::string, std::string> xlsx, ods;
};

struct Settings {
    uint64_t stop_every = 0;
    bool guard = false;
    unsigned page_width = 0;
    bool info_text = false;
    sc5::ColumnSpan range;
};

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-render.XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        path_ = pattern;
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    std::string file(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// One read into every writer; the spreadsheets only where `spreadsheets` (see compare()).
Outputs read_all(const std::vector<uint8_t>& bytes, const Settings& s, const ScratchDir& scratch, bool spreadsheets) {
    Outputs out;
    sc5::MemoryFile file(bytes);
    ScratchStream text, json, info, trace;
    sc5view::InputRecord record;
    record.path = "fuzz.cal";
    record.code = sc5view::Exit::Ok;
    auto text_writer = sc5view::make_text_writer(text.file(), "fuzz.cal", false, s.page_width);
    auto json_writer = sc5view::make_json_writer(json.file(), "fuzz.cal");
    auto info_writer = sc5view::make_info_writer(info.file(), "fuzz.cal", record, !s.info_text);
    const std::string ods_path = scratch.file("out.ods");
    const std::string xlsx_path = scratch.file("out.xlsx");
    std::unique_ptr<SheetWriter> ods_writer, xlsx_writer;
    std::vector<SheetWriter*> writers = {text_writer.get(), json_writer.get(), info_writer.get()};
    if (spreadsheets) {
        ods_writer = sc5view::make_ods_writer(ods_path);
        writers.push_back(ods_writer.get());
        if (sc5view::xlsx_available()) {
            xlsx_writer = sc5view::make_xlsx_writer(xlsx_path, "fuzz.cal");
            writers.push_back(xlsx_writer.get());
        }
    }
    FanOut fan(writers, s.guard);
    sc5::ReadOptions options;
    options.assembly.stop_every = s.stop_every;
    options.assembly.range = s.range;
    options.wrap = [&](sc5::OutputSink& assembler) { return sc5view::make_trace_sink(trace.file(), assembler); };
    sc5::WorkbookReading reading(sc5::linked_filter(), file, fan, std::move(options));
    try {
        reading.open();
    } catch (const sc5::ReadFailure& failure) {
        if (failure.kind() == sc5::ReadFailure::Kind::NotWorksheet) return out;
        throw;
    }
    out.worksheet = true;
    reading.finish();
    fan.finish();
    text_writer.reset();
    json_writer.reset();
    info_writer.reset();
    const bool had_ods = ods_writer != nullptr, had_xlsx = xlsx_writer != nullptr;
    ods_writer.reset();
    xlsx_writer.reset();
    out.text = text.text();
    out.json = json.text();
    out.info = info.text();
    out.trace = trace.text();
    out.csv = fan.csv_sheets();
    out.log = fan.log();
    if (had_ods) out.ods = zip_parts(ods_path, "ods", "mimetype");
    if (had_xlsx) out.xlsx = zip_parts(xlsx_path, "xlsx");
    return out;
}

// The writers are given the same sheets and rows, field for field, and the stream writers write the same
// bytes. The spreadsheet writers are run on the straight read alone: each is a function of the rows it
// is given, so equal rows are equal spreadsheets, and their packing (zlib's state, scratch files) is
// most of an input's time.
void compare(const Outputs& a, const Outputs& b) {
    check(a.worksheet == b.worksheet, "a worksheet once");
    check(a.log == b.log, "the writers are given other rows with stops");
    check(a.text == b.text, "text differs with stops");
    check(a.json == b.json, "json differs with stops");
    check(a.info == b.info, "info differs with stops");
    check(a.csv.size() == b.csv.size(), "csv sheets differ with stops");
    for (size_t i = 0; i < a.csv.size(); ++i) check(a.csv[i].text == b.csv[i].text, "csv differs with stops");
}

Settings settings_of(const uint8_t* header) {
    Settings s;
    s.guard = header[1] & 0x01;
    s.page_width = header[1] & 0x02 ? kPageWidth : 0;
    if (header[1] & 0x04) s.range = sc5::ColumnSpan{header[2], header[3]};
    s.info_text = header[1] & 0x08;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderSize) return 0;
    const std::vector<uint8_t> bytes(data + kHeaderSize, data + size);
    Settings straight = settings_of(data);
    Settings stopped = straight;
    stopped.stop_every = static_cast<uint64_t>(data[0]) + 1;
    static const ScratchDir scratch;
    Outputs a, b;
    try {
        a = read_all(bytes, straight, scratch, true);
        b = read_all(bytes, stopped, scratch, false);
    } catch (const TooLarge&) {
        return 0;
    } catch (const std::exception& e) {
        fail(std::string("a read failed: ") + e.what());
    }
    compare(a, b);
    if (!a.worksheet) return 0;
    check_text(a.text, false, "text grid");
    check_trace(a.trace);
    check_trace(b.trace);
    if (straight.info_text)
        check_text(a.info, false, "info");
    else
        check(parsed(a.info, "info").at("sheets").is_array(), "info: no sheets");
    check_csv(a.csv, check_json(a.json), straight.guard);
    return 0;
}
