// trace_writer.cpp - the trace: every output call in the order the filter made it, one line each, in
// the host core's describe() form. The answers (column range, stops) come from the sink it wraps, so a
// trace shows exactly the conversation that the other formats are built from.
#include "writers.h"

namespace sc5view {

namespace {

class TraceSink : public sc5::OutputSink {
public:
    TraceSink(FILE* out, sc5::OutputSink& inner) : out_(out), inner_(inner) {}

    int32_t on_call(const sc5::OutputCall& call) override {
        line(call);
        return inner_.on_call(call);
    }
    bool answer_range(uint32_t* range) override { return inner_.answer_range(range); }
    void on_query(const sc5::OutputCall& call) override {
        line(call);
        inner_.on_query(call);
    }

private:
    void line(const sc5::OutputCall& call) {
        std::string s = call.describe();
        s += '\n';
        std::fwrite(s.data(), 1, s.size(), out_);
    }

    FILE* out_;
    sc5::OutputSink& inner_;
};

class NullWriter : public SheetWriter {
public:
    void begin_sheet(const SheetLayout&) override {}
    void row(int, std::span<const Cell>) override {}
    void end_sheet() override {}
    void finish() override {}
};

}  // namespace

std::unique_ptr<sc5::OutputSink> make_trace_sink(FILE* out, sc5::OutputSink& inner) {
    return std::make_unique<TraceSink>(out, inner);
}

std::unique_ptr<SheetWriter> make_null_writer() { return std::make_unique<NullWriter>(); }

}  // namespace sc5view
