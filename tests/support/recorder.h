// recorder.h - an output sink that keeps every call of the filter, for tests and trace tools.
#pragma once

#include <sc5host.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sc5 {

// Keeps every call in order, the query included. Answers the query with `range` when set, and every
// break 4 with what `on_break` returns (0 when unset).
class Recorder : public OutputSink {
public:
    std::vector<OutputCall> calls;
    std::optional<uint32_t> range;
    std::function<int32_t(const OutputCall&)> on_break;

    int32_t on_call(const OutputCall& call) override;
    bool answer_range(uint32_t* r) override;
    void on_query(const OutputCall& call) override;
    // The calls in describe() form, one per line.
    std::string trace() const;
};

}  // namespace sc5
