// returned_read.cpp - a module beside the viewer module for its tests: sc5view's JSON of a workbook
// read the viewer's way, but stopped at the first stop past the middle of its cells, read on unseen to
// the end of the workbook, returned to the save point of that stop and read on from there. The page
// never returns; a host that keeps save points does, and module_outputs.js holds this read's document
// to sc5view's, byte for byte, on the wasm32 build of the filter and the host core.
#include "exit_status.h"
#include "input_record.h"
#include "linked_filter.h"
#include "sheet.h"
#include "workbook_reader.h"
#include "writers.h"

#include "sc5host.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string g_result;
std::string g_message;

// Takes a workbook and keeps nothing.
class NoWriter : public sc5view::SheetWriter {
public:
    void begin_sheet(const sc5view::SheetLayout&) override {}
    void row(int, std::span<const sc5view::Cell>) override {}
    void end_sheet() override {}
    void finish() override {}
};

// Passes every call on, or none while muted; the column-range query is answered as the inner sink
// answers it either way.
class MutableSink : public sc5::OutputSink {
public:
    explicit MutableSink(sc5::OutputSink& inner) : inner_(inner) {}
    void mute(bool on) { muted_ = on; }

    int32_t on_call(const sc5::OutputCall& call) override { return muted_ ? 0 : inner_.on_call(call); }
    bool answer_range(uint32_t* range) override { return inner_.answer_range(range); }
    void on_query(const sc5::OutputCall& call) override {
        if (!muted_) inner_.on_query(call);
    }

private:
    sc5::OutputSink& inner_;
    bool muted_ = false;
};

// From a stop within a sheet: the rest of the workbook unseen, then back to the stop's save point.
void read_to_the_end_and_return(sc5::Instance& instance, MutableSink& sink) {
    instance.tell();
    const Sc5Save save = instance.save();
    sink.mute(true);
    for (uint64_t reads = 0;; ++reads) {
        if (reads > (uint64_t{1} << 24)) throw std::runtime_error("the workbook did not end");
        const uint64_t before = instance.end_breaks();
        instance.read();
        if (instance.end_breaks() == before) continue;
        if (instance.last_end_break() == SC5_BREAK_LAST_SHEET) break;
        instance.section();
    }
    sink.mute(false);
    instance.restore(save);
    instance.seek();
}

std::string returned_json(const std::vector<uint8_t>& bytes, const std::string& name, uint32_t stop_every) {
    // Read once whole for the count of cells and the report of a workbook cut short: the returned read
    // meets the end of the file out of its order.
    sc5::MemoryFile whole_file(bytes);
    NoWriter nothing;
    const sc5::BookRead whole = sc5::read_workbook_into(sc5::linked_filter(), whole_file, nothing, {});

    char* data = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    if (!out) throw std::runtime_error("no memory for the output");
    try {
        sc5view::InputRecord record;
        record.started = true;
        std::unique_ptr<sc5view::SheetWriter> writer = sc5view::make_json_writer(out, name, &record);
        sc5::MemoryFile file(bytes);
        MutableSink* sink = nullptr;
        sc5::ReadOptions options;
        options.assembly.stop_every = stop_every;
        options.wrap = [&sink](sc5::OutputSink& assembler) {
            auto made = std::make_unique<MutableSink>(assembler);
            sink = made.get();
            return made;
        };
        sc5::WorkbookReading reading(sc5::linked_filter(), file, *writer, std::move(options));
        reading.open();
        bool returned = false;
        while (!reading.step()) {
            if (returned || !reading.within_sheet() || reading.cells() < whole.cells / 2) continue;
            read_to_the_end_and_return(reading.instance(), *sink);
            returned = true;
        }
        record.code = whole.damage.empty() ? sc5view::Exit::Ok : sc5view::Exit::Damaged;
        record.message = whole.damage;
        writer->finish();
    } catch (...) {
        std::fclose(out);
        std::free(data);
        throw;
    }
    std::fclose(out);
    std::string json(data, size);
    std::free(data);
    return json;
}

}  // namespace

extern "C" {

const char* sc5test_message() { return g_message.c_str(); }
const char* sc5test_result() { return g_result.data(); }
uint32_t sc5test_result_size() { return static_cast<uint32_t>(g_result.size()); }

// The JSON document of the returned read into sc5test_result(): 1, or 0 with sc5test_message() saying why.
int sc5test_returned_json(const uint8_t* data, uint32_t size, const char* name, uint32_t stop_every) {
    try {
        g_result = returned_json(std::vector<uint8_t>(data, data + size), name, stop_every);
        return 1;
    } catch (const std::exception& e) {
        g_message = e.what();
        return 0;
    }
}

}  // extern "C"
