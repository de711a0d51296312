// filter_session.h - the filter under test loaded as a host loads it, and one worksheet in memory bound
// to a fresh instance whose output calls are recorded. Header-only: it is compiled into the test binary,
// where SC5_FILTER_PATH names the built filter.
#pragma once

#include <sc5host.h>
#include <cell_value.h>
#include <recorder.h>
#include <test_file.h>
#include <worksheet_builder.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sc5::test {

// The built filter, loaded once for the whole test binary.
inline std::shared_ptr<FilterLibrary> filter() {
    static const std::shared_ptr<FilterLibrary> lib = FilterLibrary::load(SC5_FILTER_PATH);
    return lib;
}

// A typed exported name of the filter (a reader internal, say); throws std::runtime_error when the build
// does not export it, so that no test calls through a null pointer.
template <typename Fn>
Fn exported(const char* name) {
    void* symbol = filter()->symbol(name);
    if (!symbol) throw std::runtime_error(std::string("the filter does not export ") + name);
    return reinterpret_cast<Fn>(symbol);
}

// One worksheet in memory, bound to a new instance (with the output routines `routines`) that records
// every output call.
struct Session {
    explicit Session(build::Bytes bytes, bool logging = false,
                     const std::vector<int16_t>& routines = filter_routines())
        : file(std::move(bytes)), inst(filter(), file.handle(), rec, routines) {
        file.set_logging(logging);
    }
    // The calls recorded since the last take.
    std::vector<OutputCall> take() {
        std::vector<OutputCall> calls;
        calls.swap(rec.calls);
        return calls;
    }
    TestFile file;
    Recorder rec;
    Instance inst;
};

// The recorded calls of one routine.
inline std::vector<OutputCall> calls_of(const Recorder& rec, int routine) {
    std::vector<OutputCall> out;
    for (const OutputCall& c : rec.calls)
        if (c.routine == routine) out.push_back(c);
    return out;
}

// Name and width of each described column, in order.
struct Column {
    std::string name;
    uint32_t width = 0;
    bool operator==(const Column&) const = default;
};

inline std::vector<Column> columns_of(const Recorder& rec) {
    std::vector<Column> out;
    for (const OutputCall& c : calls_of(rec, SC5_SO_COLUMN)) out.push_back({c.column.name, c.column.width});
    return out;
}

}  // namespace sc5::test
