// filter_session.h - the filter under test loaded as a host loads it, and one worksheet in memory bound
// to a fresh instance whose output calls are recorded. Header-only: it is compiled into the test binary,
// where SC5_FILTER_PATH names the built filter.
#pragma once

#include <sc5host.h>
#include <recorder.h>
#include <test_file.h>
#include <worksheet_builder.h>

#include <memory>
#include <string>
#include <vector>

namespace sc5::test {

// The built filter, loaded once for the whole test binary.
inline std::shared_ptr<FilterLibrary> filter() {
    static const std::shared_ptr<FilterLibrary> lib = FilterLibrary::load(SC5_FILTER_PATH);
    return lib;
}

// A typed exported name of the filter (a reader internal, say); null when the build lacks it.
template <typename Fn>
Fn exported(const char* name) {
    return reinterpret_cast<Fn>(filter()->symbol(name));
}

// One worksheet in memory, bound to a new instance that records every output call.
struct Session {
    explicit Session(build::Bytes bytes, bool logging = false) : file(std::move(bytes)), inst(filter(), file.handle(), rec) {
        file.set_logging(logging);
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
