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
#include "cell_assembler.h"
#include "damage_report.h"
#include "exit_status.h"
#include "grid.h"
#include "json_text.h"
#include "linked_filter.h"
#include "output_files.h"
#include "output_plan.h"
#include "text_codec.h"
#include "workbook_reader.h"
#include "writers.h"

#include "sc5host.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sc5web {

namespace {

using sc5view::Cell;
using sc5view::CellAssembler;
using sc5view::SheetLayout;

// How many cells a read delivers before the filter is stopped: small enough for a step to take a few
// milliseconds, large enough that resuming costs nothing worth counting.
constexpr uint64_t kStopEvery = 4096;

std::string g_message;
std::string g_result;

// Collects what the page has not yet taken: new sheets and rows, as a JSON text.
class PageWriter : public sc5view::SheetWriter {
public:
    void begin_sheet(const SheetLayout& layout) override {
        layout_ = layout;
        sheet_ = layout.index;
        std::string s = "{\"sheet\": " + std::to_string(layout.index) + ", \"columns\": [";
        for (unsigned c = layout.first; layout.has_columns() && c <= layout.last; ++c) {
            if (c > layout.first) s += ", ";
            s += "{\"name\": " + sc5view::json_string(layout.columns[c].name) +
                 ", \"width\": " + std::to_string(layout.columns[c].width) + "}";
        }
        s += "], \"prefix\": " + std::to_string(sc5view::kRowNumberWidth + 1) + "}";
        add(sheets_, s);
    }

    void row(int row, std::span<const Cell> cells) override {
        add(rows_, "[" + std::to_string(sheet_) + ", " + std::to_string(row) + ", " +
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

    SheetLayout layout_;
    int sheet_ = 0;
    std::string sheets_;
    std::string rows_;
    sc5view::TextCodec codec_;
};

sc5view::AssemblySettings page_settings() {
    sc5view::AssemblySettings s;
    s.stop_every = kStopEvery;
    return s;
}

// One workbook being shown, read by the workbook reader's walk a few thousand cells at a time.
class Session {
public:
    explicit Session(std::vector<uint8_t> bytes)
        : file_(std::move(bytes)), rows_(writer_), assembler_(rows_, page_settings()),
          instance_(linked_filter(), file_.handle(), assembler_) {}

    bool open() {
        uint8_t info[SC5_FILE_INFO_SIZE] = {};
        if (instance_.open(info) != 0) {
            g_message = "not a SuperCalc 5 worksheet";
            return false;
        }
        return true;
    }

    // Reads on until at least `cells` more cells were delivered or the workbook ended. True when the
    // workbook ended.
    bool step(uint64_t cells) {
        const uint64_t until = assembler_.cells() + cells;
        while (!walk_.done() && assembler_.cells() < until) walk_.step();
        return walk_.done();
    }

    std::string take() {
        const std::vector<int>& cut = walk_.result().cut_sheets;
        const bool done = walk_.done();
        const std::string damage = done && !cut.empty() ? sc5view::cut_sheets_report(cut, rows_) : "";
        return writer_.take(assembler_.cells(), file_.position(), done, damage);
    }

private:
    sc5::MemoryFile file_;
    PageWriter writer_;
    sc5view::RowWatch rows_;
    CellAssembler assembler_;
    sc5::Instance instance_;
    sc5view::WorkbookWalk walk_{instance_, assembler_, &file_};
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

// Wraps an OutputSink so that a stretch of the stream can be read without reaching the assembler: the
// filter is answered as the assembler would answer it, and nothing is kept.
class MutableSink : public sc5::OutputSink {
public:
    explicit MutableSink(CellAssembler& inner) : inner_(inner) {}
    void mute(bool on) { muted_ = on; }

    int32_t on_call(const sc5::OutputCall& call) override {
        if (muted_) return 0;
        return inner_.on_call(call);
    }
    bool answer_range(uint32_t* range) override { return inner_.answer_range(range); }
    void on_query(const sc5::OutputCall& call) override {
        if (!muted_) inner_.on_query(call);
    }

private:
    CellAssembler& inner_;
    bool muted_ = false;
};

// Takes every row and keeps nothing: counting needs only the assembler's count.
class CountingWriter : public sc5view::SheetWriter {
public:
    void begin_sheet(const SheetLayout&) override {}
    void row(int, std::span<const Cell>) override {}
    void end_sheet() override {}
    void finish() override {}
};

uint64_t count_cells(const std::vector<uint8_t>& bytes) {
    sc5::MemoryFile file(bytes);
    CountingWriter writer;
    CellAssembler assembler(writer, sc5view::AssemblySettings{});
    sc5::Instance instance(linked_filter(), file.handle(), assembler);
    uint8_t info[SC5_FILE_INFO_SIZE] = {};
    if (instance.open(info) != 0) return 0;
    sc5view::stream_workbook(instance, assembler, nullptr);
    return assembler.cells();
}

// Reads the workbook to its end with the output muted, then returns to `save` and reads on from there
// into the assembler, the way the workbook reader reads.
void return_and_read_on(sc5::Instance& instance, MutableSink& sink, CellAssembler& assembler, const Sc5Save& save) {
    sink.mute(true);
    const uint64_t breaks = instance.end_breaks();
    for (uint64_t reads = 0; instance.last_end_break() != SC5_BREAK_LAST_SHEET || instance.end_breaks() == breaks;
         ++reads) {
        if (reads > (uint64_t{1} << 24)) throw std::runtime_error("the workbook did not end");
        const uint64_t before = instance.end_breaks();
        instance.read();
        if (instance.end_breaks() != before && instance.last_end_break() == SC5_BREAK_SHEET) instance.section();
    }
    sink.mute(false);
    instance.restore(save);
    instance.seek();
    // The rest of the sheet the save point lies in, then the workbook reader's order for the others.
    for (;;) {
        const uint64_t before = assembler.cells();
        instance.read();
        if (assembler.end_break() == SC5_BREAK_LAST_SHEET) return;
        if (assembler.end_break() == SC5_BREAK_SHEET) break;
        if (assembler.cells() == before)
            throw std::runtime_error("the filter returned from a read without a cell or a sheet end");
    }
    sc5view::stream_workbook(instance, assembler, nullptr);
}

// A stream whose writes append to `out`, so the finished output is handed on without a copy; a write
// that finds no memory fails, and the stream keeps the error.
FILE* string_stream(std::string& out) {
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* buf, size_t n) -> ssize_t {
        try {
            static_cast<std::string*>(cookie)->append(buf, n);
            return static_cast<ssize_t>(n);
        } catch (const std::bad_alloc&) {
            return -1;
        }
    };
    return fopencookie(&out, "w", io);
}

// A workbook through one of sc5view's writers into memory, in the order convert_input uses: 1 when it
// was written, 2 when it was written as far as it could be read and sc5web_message() says which sheets
// the end of the file cut short (sc5view's exit code 8), 0 on failure. With
// `return_at_middle`, the read stops at the save point nearest the middle of the cells, reads the rest
// of the workbook unseen, returns to that save point and reads on from there.
int write_whole(const std::vector<uint8_t>& bytes, sc5view::AssemblySettings settings, bool return_at_middle,
                 const std::function<std::unique_ptr<sc5view::SheetWriter>(FILE*)>& make_writer) {
    std::string collected;
    std::string damage;
    FILE* out = string_stream(collected);
    if (!out) {
        g_message = "no memory for the output";
        return 0;
    }
    bool ok = false;
    try {
        const uint64_t middle = return_at_middle ? count_cells(bytes) / 2 : 0;
        sc5::MemoryFile file(bytes);
        std::unique_ptr<sc5view::SheetWriter> writer = make_writer(out);
        sc5view::RowWatch rows(*writer);
        CellAssembler assembler(rows, settings);
        MutableSink sink(assembler);
        sc5::Instance instance(linked_filter(), file.handle(), sink);
        uint8_t info[SC5_FILE_INFO_SIZE] = {};
        if (instance.open(info) != 0) throw std::runtime_error("not a SuperCalc 5 worksheet");
        int sheets = 0;
        if (return_at_middle && settings.stop_every > 0) {
            // The workbook reader's walk, up to the first stop at or past the middle.
            sc5view::WorkbookWalk walk(instance, assembler);
            while (!walk.step()) {
                if (assembler.end_break() == 0 && assembler.cells() >= middle) {
                    instance.tell();
                    return_and_read_on(instance, sink, assembler, instance.save());
                    break;
                }
            }
            sheets = assembler.sheets_seen();
        } else {
            const sc5view::WorkbookRead read = sc5view::read_workbook_watching(instance, assembler, file, nullptr);
            sheets = read.sheets;
            if (!read.cut_sheets.empty()) damage = sc5view::cut_sheets_report(read.cut_sheets, rows);
        }
        if (!settings.only_sheets.empty() && settings.only_sheets.back() >= sheets)
            throw std::runtime_error("no sheet " + std::to_string(settings.only_sheets.back() + 1) + ": the workbook has " +
                                     std::to_string(sheets) + (sheets == 1 ? " sheet" : " sheets"));
        writer->finish();
        ok = true;
    } catch (const std::exception& e) {
        g_message = e.what();
    }
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    std::fclose(out);
    if (ok && !written) {
        g_message = "no memory for the output";
        ok = false;
    }
    if (ok) g_result = std::move(collected);
    if (ok && !damage.empty()) {
        g_message = damage;
        return 2;
    }
    return ok ? 1 : 0;
}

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
        if (!session->open()) return 0;
        const int id = g_next_session++;
        g_sessions[id] = std::move(session);
        return id;
    } catch (const std::exception& e) {
        g_message = e.what();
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
        g_message = e.what();
        return -1;
    }
}

// What the session delivered since the last call: {"sheets": [...], "rows": [[sheet, row, line], ...],
// "cells": N, "done": bool}. The text stays valid until the next call.
const char* sc5web_take(int id) {
    Session* s = session_of(id);
    if (!s) return nullptr;
    g_result = s->take();
    return g_result.c_str();
}

void sc5web_close(int id) { g_sessions.erase(id); }

// The workbook as `sc5view --format json --stop-every N` writes it, into sc5web_result(); with
// `return_at_middle`, read once more from a save point after the end (see write_whole). The result is
// write_whole's.
int sc5web_json(const uint8_t* data, uint32_t size, const char* name, uint32_t stop_every, int return_at_middle) {
    sc5view::AssemblySettings settings;
    settings.stop_every = stop_every;
    const std::string file_name = name;
    return write_whole(bytes_of(data, size), settings, return_at_middle != 0, [&](FILE* out) {
        return sc5view::make_json_writer(out, file_name);
    });
}

// Sheet `sheet` (from 1) as `sc5view --format csv --sheet N` writes it, into sc5web_result(). The result
// is write_whole's.
int sc5web_csv(const uint8_t* data, uint32_t size, int sheet) {
    sc5view::AssemblySettings settings;
    settings.stop_every = kStopEvery;
    settings.only_sheets = {sheet - 1};
    sc5view::Target target;
    sc5view::OutputFiles files;
    return write_whole(bytes_of(data, size), settings, false, [&](FILE* out) {
        return sc5view::make_csv_writer(out, target, files);
    });
}

}  // extern "C"
