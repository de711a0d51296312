// session.cpp - what the page asks of the module, with C linkage for the page's script.
//
// A viewing session streams one workbook in steps: each step reads on until a few thousand cells have
// been delivered (the filter stops after every `kStopEvery` cells and is resumed from its save block),
// so the page can show the first rows at once and stay responsive while the rest arrives. Each row
// reaches the page as the line the text grid lays out for it (the same code sc5view uses); the page
// cuts the line at the column positions, so a cell shows exactly the characters sc5view shows there.
//
// The downloads are made by sc5view's own writers over the whole workbook, so they are the same bytes
// sc5view writes: the JSON document of `--format json` and the CSV of `--format csv --sheet N`.
//
// Every function reports failure by its result and leaves a one-line reason in sc5web_message().
#include "csv_field.h"
#include "damage_report.h"
#include "exit_status.h"
#include "grid.h"
#include "input_record.h"
#include "json_text.h"
#include "linked_filter.h"
#include "number_text.h"
#include "output_files.h"
#include "output_target.h"
#include "text_codec.h"
#include "sheet.h"
#include "workbook_reader.h"
#include "writers.h"

#include "sc5host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sc5web {

namespace {

using sc5view::Cell;
using sc5view::SheetLayout;

// How many cells a read delivers before the filter is stopped: small enough for a step to take a few
// milliseconds, large enough that resuming costs nothing worth counting.
constexpr uint64_t kStopEvery = 4096;

std::string g_message;
std::string g_result;
std::string g_extra;  // the second part of the latest output, where it has one (sc5web_copy's HTML)

// A failure's reason as sc5view gives it: a file that ends within its header is cut short, not some
// other kind of file.
std::string reason_of(const std::exception& e) {
    const auto* failure = dynamic_cast<const sc5::ReadFailure*>(&e);
    if (failure && failure->ends_within_header()) return sc5::header_cut_report();
    return e.what();
}

// A delivered cell as the session keeps it for the cell details, copying and finding: what the JSON
// writer and the number texts read of it, in a few bytes, its text in the store's pool.
struct StoredCell {
    uint32_t row = 0;
    uint16_t col = 0;  // among every column the sheet describes
    uint16_t alignment = 0;
    uint8_t kind = 0;  // CellKind
    uint16_t display_type = 0;
    uint16_t display_detail = 0;
    uint32_t display_flags = 0;
    uint8_t value[8] = {};
    uint32_t text_at = 0;
    uint32_t text_size = 0;
};

// Every non-empty cell of every sheet, in the order of delivery (row by row, column by column), so a
// range is found by binary search.
class CellStore {
public:
    void begin_sheet(const SheetLayout& layout) {
        if (sheets_.size() <= static_cast<size_t>(layout.index)) sheets_.resize(layout.index + 1);
        sheets_[layout.index].layout = layout;
        sheets_[layout.index].cells.clear();
    }

    void add(int sheet, int row, unsigned col, const Cell& cell) {
        StoredCell s;
        s.row = static_cast<uint32_t>(row);
        s.col = static_cast<uint16_t>(col);
        s.alignment = cell.alignment;
        s.kind = static_cast<uint8_t>(cell.kind);
        if (cell.kind == sc5view::CellKind::Text) {
            s.text_at = static_cast<uint32_t>(text_.size());
            s.text_size = static_cast<uint32_t>(cell.text.size());
            text_ += cell.text;
        } else {
            s.display_type = cell.data.display_type;
            s.display_detail = cell.data.display_detail;
            s.display_flags = cell.data.display_flags;
            std::memcpy(s.value, cell.data.value, sizeof s.value);
        }
        sheets_[sheet].cells.push_back(s);
    }

    Cell cell_of(const StoredCell& s) const {
        Cell c;
        c.kind = static_cast<sc5view::CellKind>(s.kind);
        c.alignment = s.alignment;
        if (c.kind == sc5view::CellKind::Text) {
            c.text.assign(text_, s.text_at, s.text_size);
        } else {
            c.data.cell_kind = c.kind == sc5view::CellKind::Number ? SC5_CELL_NUMBER : SC5_CELL_ERROR;
            c.data.display_type = s.display_type;
            c.data.display_detail = s.display_detail;
            c.data.display_flags = s.display_flags;
            c.data.alignment = s.alignment;
            std::memcpy(c.data.value, s.value, sizeof s.value);
        }
        return c;
    }

    const SheetLayout* layout(int sheet) const {
        return sheet >= 0 && static_cast<size_t>(sheet) < sheets_.size() ? &sheets_[sheet].layout : nullptr;
    }
    size_t sheet_count() const { return sheets_.size(); }

    // The cells of rows `first` to `last` (both included), in order.
    std::span<const StoredCell> rows(int sheet, uint32_t first, uint32_t last) const {
        const std::vector<StoredCell>& all = sheets_[sheet].cells;
        const auto from = std::lower_bound(all.begin(), all.end(), first,
                                           [](const StoredCell& c, uint32_t r) { return c.row < r; });
        const auto to = std::upper_bound(from, all.end(), last,
                                         [](uint32_t r, const StoredCell& c) { return r < c.row; });
        return {all.data() + (from - all.begin()), static_cast<size_t>(to - from)};
    }

private:
    struct Sheet {
        SheetLayout layout;
        std::vector<StoredCell> cells;
    };
    std::vector<Sheet> sheets_;
    std::string text_;
};

// Collects what the page has not yet taken: new sheets and rows, as a JSON text; keeps every cell in
// the store.
class PageWriter : public sc5view::SheetWriter {
public:
    explicit PageWriter(CellStore& store) : store_(store) {}

    void begin_sheet(const SheetLayout& layout) override {
        layout_ = layout;
        sheet_ = layout.index;
        store_.begin_sheet(layout);
        std::string s = "{\"sheet\": " + std::to_string(layout.index + 1) + ", \"columns\": [";
        for (unsigned c = layout.first; layout.has_columns() && c <= layout.last; ++c) {
            if (c > layout.first) s += ", ";
            s += "{\"name\": " + sc5view::json_string(layout.columns[c].name) +
                 ", \"width\": " + std::to_string(layout.columns[c].width) + "}";
        }
        s += "], \"first\": " + std::to_string(layout.first) +
             ", \"prefix\": " + std::to_string(sc5view::kRowNumberWidth + 1) + "}";
        add(sheets_, s);
    }

    void row(int row, std::span<const Cell> cells) override {
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i].kind != sc5view::CellKind::Empty)
                store_.add(sheet_, row, layout_.first + static_cast<unsigned>(i), cells[i]);
        add(rows_, "[" + std::to_string(sheet_ + 1) + ", " + std::to_string(row) + ", " +
                       sc5view::json_string(codec_.to_utf8(sc5view::grid_row(layout_, row, cells))) + ", \"" +
                       kinds_of(cells) + "\"]");
    }

    void end_sheet() override {}
    void finish() override {}

    // The events since the last call, and clears them; `position` is how far the filter has read,
    // `damage` the report of sheets the end of the file cut short (empty for none).
    std::string take(uint64_t cells, uint32_t position, bool done, const std::string& damage) {
        std::string s = "{\"sheets\": [" + sheets_ + "], \"rows\": [" + rows_ + "], \"cells\": " +
                        std::to_string(cells) + ", \"position\": " + std::to_string(position) +
                        ", \"done\": " + (done ? "true" : "false") + ", \"damage\": " + sc5view::json_string(damage) + "}";
        sheets_.clear();
        rows_.clear();
        return s;
    }

private:
    // One letter per cell, for the page's styling: t text, n number, e error, space empty.
    static std::string kinds_of(std::span<const Cell> cells) {
        std::string kinds;
        for (const Cell& c : cells) {
            switch (c.kind) {
            case sc5view::CellKind::Text: kinds += 't'; break;
            case sc5view::CellKind::Number: kinds += 'n'; break;
            case sc5view::CellKind::Error: kinds += 'e'; break;
            case sc5view::CellKind::Empty: kinds += ' '; break;
            }
        }
        return kinds;
    }

    static void add(std::string& list, const std::string& item) {
        if (!list.empty()) list += ",\n";
        list += item;
    }

    CellStore& store_;
    SheetLayout layout_;
    int sheet_ = 0;
    std::string sheets_;
    std::string rows_;
    sc5view::TextCodec codec_;
};

sc5::ReadOptions page_options() {
    sc5::ReadOptions options;
    options.assembly.stop_every = kStopEvery;
    return options;
}

// One workbook being shown, read a few thousand cells at a time.
class Session {
public:
    explicit Session(std::vector<uint8_t> bytes)
        : file_(std::move(bytes)), writer_(store_), reading_(sc5::linked_filter(), file_, writer_, page_options()) {}

    // Throws sc5::ReadFailure when the bytes are no worksheet.
    void open() { reading_.open(); }

    // Reads on until at least `cells` more cells were delivered or the workbook ended. True when the
    // workbook ended.
    bool step(uint64_t cells) {
        const uint64_t until = reading_.cells() + cells;
        while (!done_ && reading_.cells() < until) done_ = reading_.step();
        return done_;
    }

    std::string take() {
        return writer_.take(reading_.cells(), file_.position(), done_, done_ ? reading_.damage() : "");
    }

    const CellStore& store() const { return store_; }
    const std::vector<uint8_t>& bytes() const { return file_.bytes(); }

private:
    sc5::MemoryFile file_;
    CellStore store_;
    PageWriter writer_;
    sc5::WorkbookReading reading_;
    bool done_ = false;
};

std::map<int, std::unique_ptr<Session>> g_sessions;
int g_next_session = 1;

Session* session_of(int id) {
    auto it = g_sessions.find(id);
    if (it == g_sessions.end()) {
        g_message = "no such session";
        return nullptr;
    }
    return it->second.get();
}

// Hands a part of a streamed output to the page's script (Module.onOutput), which copies it out of
// the module's memory at once.
EM_JS(void, sc5web_emit, (const char* data, size_t size), {
    if (Module.onOutput) Module.onOutput(HEAPU8.subarray(data, data + size));
});

// While set, whole outputs go to the page's script in parts of about kPartSize bytes as they are
// written, instead of into sc5web_result(): no output needs to fit in the module's memory.
bool g_streamed = false;
constexpr size_t kPartSize = size_t{1} << 20;

// Where a stream's writes go: appended to `text`, which is handed on in parts when streamed.
struct StreamTarget {
    std::string& text;
    bool streamed;

    void emit_part() {
        if (text.empty()) return;
        sc5web_emit(text.data(), text.size());
        text.clear();
    }
};

// A stream whose writes append to the target, so the finished output is handed on without a copy; a
// write that finds no memory fails, and the stream keeps the error.
FILE* string_stream(StreamTarget& target) {
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* buf, size_t n) -> ssize_t {
        StreamTarget& t = *static_cast<StreamTarget*>(cookie);
        try {
            t.text.append(buf, n);
            if (t.streamed && t.text.size() >= kPartSize) t.emit_part();
            return static_cast<ssize_t>(n);
        } catch (const std::bad_alloc&) {
            return -1;
        }
    };
    return fopencookie(&target, "w", io);
}

// Closes `out` (where there is one) and hands on what was collected into `target`: in parts when
// streamed, else into sc5web_result(). `made` says whether the output was made (sc5web_message() says
// why not); `damage` is the report of the sheets the end of the file cut short, empty for none. 1 when
// the output was handed on, 2 when it was handed on as far as the workbook could be read and
// sc5web_message() holds the report (sc5view's exit code 8), 0 on failure.
int hand_on(StreamTarget& target, FILE* out, bool made, const std::string& damage) {
    if (out) {
        const bool written = std::fflush(out) == 0 && !std::ferror(out);
        std::fclose(out);
        if (made && !written) {
            g_message = "no memory for the output";
            made = false;
        }
    }
    if (!made) return 0;
    if (target.streamed) {
        target.emit_part();
        g_result.clear();
    } else {
        g_result = std::move(target.text);
    }
    if (!damage.empty()) {
        g_message = damage;
        return 2;
    }
    return 1;
}

// Runs `write` over a stream into memory and hands what it wrote on (hand_on): `write` returns the
// report of the sheets the end of the file cut short (empty for none), and its exception is a failure.
int write_output(bool streamed, const std::function<std::string(FILE*)>& write) {
    std::string collected;
    StreamTarget target{collected, streamed};
    FILE* out = string_stream(target);
    if (!out) {
        g_message = "no memory for the output";
        return 0;
    }
    bool made = false;
    std::string damage;
    try {
        damage = write(out);
        made = true;
    } catch (const std::exception& e) {
        g_message = reason_of(e);
    }
    return hand_on(target, out, made, damage);
}

// A workbook through one of sc5view's writers into memory, in the order convert_input uses. The
// result is hand_on's.
int write_whole(const std::vector<uint8_t>& bytes, const sc5::AssemblySettings& settings,
                const std::function<std::unique_ptr<sc5view::SheetWriter>(FILE*, const sc5view::InputRecord&)>& make_writer) {
    return write_output(g_streamed, [&](FILE* out) {
        sc5::MemoryFile file(bytes);
        // What the JSON document's closing fields say, filled in before it is finished.
        sc5view::InputRecord record;
        record.started = true;
        std::unique_ptr<sc5view::SheetWriter> writer = make_writer(out, record);
        sc5::ReadOptions options;
        options.assembly = settings;
        const std::string damage = sc5::read_workbook_into(sc5::linked_filter(), file, *writer, std::move(options)).damage;
        record.code = damage.empty() ? sc5view::Exit::Ok : sc5view::Exit::Damaged;
        record.message = damage;
        writer->finish();
        return damage;
    });
}

// The workbook as sc5view's JSON writer writes it for `sc5view --format json --stop-every N`.
int write_json(const std::vector<uint8_t>& bytes, const std::string& name, uint32_t stop_every) {
    sc5::AssemblySettings settings;
    settings.stop_every = stop_every;
    return write_whole(bytes, settings, [&](FILE* out, const sc5view::InputRecord& record) {
        return sc5view::make_json_writer(out, name, &record);
    });
}

// Sheet `sheet` (from 1) as sc5view's CSV writer writes it for `sc5view --format csv --sheet N`.
int write_sheet_csv(const std::vector<uint8_t>& bytes, int sheet) {
    sc5::AssemblySettings settings;
    settings.stop_every = kStopEvery;
    settings.only_sheets = {sheet - 1};
    sc5view::Target target;
    sc5view::OutputFiles files;
    return write_whole(bytes, settings, [&](FILE* out, const sc5view::InputRecord&) {
        return sc5view::make_csv_writer(out, target, files);
    });
}

// A cell's value as a copy holds it: what sc5view's CSV holds (texts in UTF-8, numbers plain values,
// dates and times in ISO form, errors ERROR).
std::string copied_text(const Cell& cell, const SheetLayout& layout, const sc5view::TextCodec& codec) {
    switch (cell.kind) {
    case sc5view::CellKind::Text: return codec.to_utf8(cell.text);
    case sc5view::CellKind::Number:
        return sc5view::csv_number(cell.value(), sc5view::read_number_format(cell.data), layout.date_base);
    case sc5view::CellKind::Error: return sc5view::kErrorText;
    case sc5view::CellKind::Empty: break;
    }
    return {};
}

void append_html_text(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

// The cells of rows first_row..last_row and columns first_col..last_col (both included, columns among
// every described one), one row at a time with its empty positions filled in.
template <typename Visit>
void each_range_row(const CellStore& store, int sheet, uint32_t first_row, uint32_t last_row, unsigned first_col,
                    unsigned last_col, Visit visit) {
    std::vector<Cell> line(last_col - first_col + 1);
    std::span<const StoredCell> cells = store.rows(sheet, first_row, last_row);
    size_t at = 0;
    for (uint32_t r = first_row; r <= last_row; ++r) {
        for (Cell& c : line) c.clear();
        bool any = false;
        for (; at < cells.size() && cells[at].row == r; ++at) {
            if (cells[at].col < first_col || cells[at].col > last_col) continue;
            line[cells[at].col - first_col] = store.cell_of(cells[at]);
            any = true;
        }
        visit(r, std::span<const Cell>(line), any);
        if (r == last_row) break;  // last_row may be the largest uint32_t
    }
}

// Lower-case ASCII letters, so that finding ignores their case.
std::string folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The text a cell is found by: a text's characters, a number as the grid shows it, an error as ERROR.
std::string found_text(const Cell& cell, const SheetLayout& layout, const sc5view::TextCodec& codec) {
    switch (cell.kind) {
    case sc5view::CellKind::Text: return codec.to_utf8(cell.text);
    case sc5view::CellKind::Number:
        return sc5view::number_text(cell.value(), sc5view::read_number_format(cell.data), layout.date_base);
    case sc5view::CellKind::Error: return sc5view::kErrorText;
    case sc5view::CellKind::Empty: break;
    }
    return {};
}

#ifdef SC5WEB_WITH_PACKAGES
// A workbook through sc5view's XLSX or ODS writer, which writes a package file: into the module's memory
// file system, then handed on in parts (or into sc5web_result()) and removed. The result is
// hand_on's.
int write_package(const std::vector<uint8_t>& bytes, const std::string& path,
                  const std::function<std::unique_ptr<sc5view::SheetWriter>(const std::string&)>& make_writer) {
    std::string damage;
    try {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        sc5::MemoryFile file(bytes);
        std::unique_ptr<sc5view::SheetWriter> writer = make_writer(path);
        damage = sc5::read_workbook_into(sc5::linked_filter(), file, *writer, {}).damage;
        writer->finish();
    } catch (const std::exception& e) {
        g_message = reason_of(e);
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ignored);
        return 0;
    }
    std::string collected;
    StreamTarget target{collected, g_streamed};
    bool read_whole = false;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        char buf[1 << 16];
        size_t n = 0;
        try {
            while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
                collected.append(buf, n);
                if (target.streamed && collected.size() >= kPartSize) target.emit_part();
            }
            read_whole = !std::ferror(in);
        } catch (const std::bad_alloc&) {
        }
        std::fclose(in);
    }
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ignored);  // and the scratch parts
    if (!read_whole) g_message = "the package could not be read back";
    return hand_on(target, nullptr, read_whole, damage);
}
#endif

std::vector<uint8_t> bytes_of(const uint8_t* data, uint32_t size) { return std::vector<uint8_t>(data, data + size); }

}  // namespace

}  // namespace sc5web

using namespace sc5web;

extern "C" {

// The reason of the latest failure.
const char* sc5web_message() { return g_message.c_str(); }

// The latest whole output (sc5web_json, sc5web_csv) and its size in bytes.
const char* sc5web_result() { return g_result.data(); }
uint32_t sc5web_result_size() { return static_cast<uint32_t>(g_result.size()); }

// A new viewing session over a copy of the bytes: its number, or 0 when the bytes are no worksheet.
int sc5web_open(const uint8_t* data, uint32_t size) {
    try {
        auto session = std::make_unique<Session>(bytes_of(data, size));
        session->open();
        const int id = g_next_session++;
        g_sessions[id] = std::move(session);
        return id;
    } catch (const std::exception& e) {
        g_message = reason_of(e);
        return 0;
    }
}

// Reads on for about `cells` cells: 1 while more is to come, 0 when the workbook has ended, -1 on
// failure (the session can then only be closed).
int sc5web_step(int id, uint32_t cells) {
    Session* s = session_of(id);
    if (!s) return -1;
    try {
        return s->step(cells) ? 0 : 1;
    } catch (const std::exception& e) {
        g_message = reason_of(e);
        return -1;
    }
}

// What the session delivered since the last call: {"sheets": [{"sheet": N, ...}, ...], "rows": [[sheet,
// row, line], ...], "cells": N, "done": bool}, sheets from 1 as their tabs show them (and as every
// sheet argument of this module takes them), rows from 0. The text stays valid until the next call.
const char* sc5web_take(int id) {
    Session* s = session_of(id);
    if (!s) return nullptr;
    g_result = s->take();
    return g_result.c_str();
}

void sc5web_close(int id) { g_sessions.erase(id); }

// The workbook as `sc5view --format json --stop-every N` writes it, into sc5web_result(). The result
// is hand_on's.
int sc5web_json(const uint8_t* data, uint32_t size, const char* name, uint32_t stop_every) {
    return write_json(bytes_of(data, size), name, stop_every);
}

// Sheet `sheet` (from 1) as `sc5view --format csv --sheet N` writes it, into sc5web_result(). The result
// is hand_on's.
int sc5web_csv(const uint8_t* data, uint32_t size, int sheet) { return write_sheet_csv(bytes_of(data, size), sheet); }

#ifdef SC5WEB_WITH_PACKAGES
// The session's workbook as `sc5view --format xlsx` (`ods` false) or `--format ods` writes it, its
// properties naming `name` as the input; the result is hand_on's.
int sc5web_session_package(int id, const char* name, int ods) {
    Session* s = session_of(id);
    if (!s) return 0;
    const std::string source_name = name;
    if (ods) return write_package(s->bytes(), "/tmp/sc5web-package/output.ods", [](const std::string& path) {
        return sc5view::make_ods_writer(path);
    });
    return write_package(s->bytes(), "/tmp/sc5web-package/output.xlsx", [&](const std::string& path) {
        return sc5view::make_xlsx_writer(path, source_name);
    });
}
#endif

// Whole outputs (sc5web_json, sc5web_csv and their session forms) go to Module.onOutput in parts while
// `on` is set, and sc5web_result() stays empty.
void sc5web_stream_output(int on) { g_streamed = on != 0; }

// The session's workbook as sc5web_json writes it.
int sc5web_session_json(int id, const char* name, uint32_t stop_every) {
    Session* s = session_of(id);
    return s ? write_json(s->bytes(), name, stop_every) : 0;
}

// Sheet `sheet` (from 1) of the session's workbook as sc5web_csv writes it.
int sc5web_session_csv(int id, int sheet) {
    Session* s = session_of(id);
    return s ? write_sheet_csv(s->bytes(), sheet) : 0;
}

// The cells read so far of a range of sheet `sheet` (from 1), rows and columns from 0, columns among
// every column the sheet describes, as sc5view's JSON writes them: a document of one sheet whose
// "cells" are those of the range, into sc5web_result(). 1, or 0 on failure.
int sc5web_cells(int id, int sheet, uint32_t first_row, uint32_t first_col, uint32_t last_row, uint32_t last_col) {
    Session* s = session_of(id);
    if (!s) return 0;
    const SheetLayout* read = s->store().layout(sheet - 1);
    if (!read || !read->has_columns() || first_row > last_row || first_col > last_col) {
        g_message = "no such range";
        return 0;
    }
    SheetLayout layout = *read;
    layout.first = std::max<unsigned>(first_col, read->first);
    layout.last = std::min<unsigned>(last_col, read->last);
    if (layout.first > layout.last) {
        g_message = "no such range";
        return 0;
    }
    return write_output(false, [&](FILE* out) {
        std::unique_ptr<sc5view::SheetWriter> writer = sc5view::make_json_writer(out, "");
        writer->begin_sheet(layout);
        each_range_row(s->store(), sheet - 1, first_row, last_row, layout.first, layout.last,
                       [&](uint32_t r, std::span<const Cell> cells, bool any) {
                           if (any) writer->row(static_cast<int>(r), cells);
                       });
        writer->end_sheet();
        writer->finish();
        return std::string();
    });
}

// A range (as sc5web_cells takes it) as a copy to the clipboard holds it: tab-separated text into
// sc5web_result(), one line per row ending in CRLF, and an HTML table into sc5web_extra(), its text
// cells marked as texts. Each cell holds the value sc5view's CSV holds. 1, or 0 on failure.
const char* sc5web_extra() { return g_extra.data(); }
uint32_t sc5web_extra_size() { return static_cast<uint32_t>(g_extra.size()); }

int sc5web_copy(int id, int sheet, uint32_t first_row, uint32_t first_col, uint32_t last_row, uint32_t last_col) {
    Session* s = session_of(id);
    if (!s) return 0;
    const SheetLayout* layout = s->store().layout(sheet - 1);
    if (!layout || !layout->has_columns() || first_row > last_row || first_col > last_col) {
        g_message = "no such range";
        return 0;
    }
    try {
        std::string tsv;
        std::string html = "<table>";
        sc5view::TextCodec codec;
        each_range_row(s->store(), sheet - 1, first_row, last_row, first_col, last_col,
                       [&](uint32_t, std::span<const Cell> cells, bool) {
                           html += "<tr>";
                           for (size_t i = 0; i < cells.size(); ++i) {
                               const std::string text = copied_text(cells[i], *layout, codec);
                               if (i) tsv += '\t';
                               sc5view::append_delimited_field(tsv, text, '\t');
                               // A text stays a text in the spreadsheet it is pasted into, even one that
                               // reads as a number or a formula (the cell's number format is text).
                               html += cells[i].kind == sc5view::CellKind::Text ? "<td sdnum=\"1033;0;@\">" : "<td>";
                               append_html_text(html, text);
                               html += "</td>";
                           }
                           tsv += "\r\n";
                           html += "</tr>";
                       });
        html += "</table>";
        g_result = std::move(tsv);
        g_extra = std::move(html);
        return 1;
    } catch (const std::exception& e) {
        g_message = reason_of(e);
        return 0;
    }
}

// Every cell read so far whose text (a text's characters, a number as the grid shows it, an error as
// ERROR) holds `query` (UTF-8, ASCII letters in either case): {"count": N, "matches": [[sheet, row,
// col], ...]} (sheets from 1, rows and columns from 0) into sc5web_result(), sheet by sheet, row by
// row, the first `limit` matches listed.
// 1, or 0 on failure.
int sc5web_find(int id, const char* query, uint32_t limit) {
    Session* s = session_of(id);
    if (!s) return 0;
    try {
        const std::string wanted = folded(query);
        sc5view::TextCodec codec;
        uint64_t count = 0;
        std::string matches;
        for (size_t sheet = 0; sheet < s->store().sheet_count() && !wanted.empty(); ++sheet) {
            const SheetLayout& layout = *s->store().layout(static_cast<int>(sheet));
            for (const StoredCell& stored : s->store().rows(static_cast<int>(sheet), 0, UINT32_MAX)) {
                if (folded(found_text(s->store().cell_of(stored), layout, codec)).find(wanted) == std::string::npos)
                    continue;
                if (count++ < limit) {
                    if (!matches.empty()) matches += ", ";
                    matches += "[" + std::to_string(sheet + 1) + ", " + std::to_string(stored.row) + ", " +
                               std::to_string(stored.col) + "]";
                }
            }
        }
        g_result = "{\"count\": " + std::to_string(count) + ", \"matches\": [" + matches + "]}";
        return 1;
    } catch (const std::exception& e) {
        g_message = reason_of(e);
        return 0;
    }
}

}  // extern "C"
