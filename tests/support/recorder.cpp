// recorder.cpp - an output sink that keeps every call, the query included, in the order the filter made
// them.
#include "recorder.h"

namespace sc5 {

int32_t Recorder::on_call(const OutputCall& call) {
    calls.push_back(call);
    if (call.routine == SC5_SO_BREAK && call.arg == SC5_BREAK_CELL && on_break) return on_break(call);
    return 0;
}

bool Recorder::answer_range(uint32_t* r) {
    if (!range) return false;
    *r = *range;
    return true;
}

void Recorder::on_query(const OutputCall& call) { calls.push_back(call); }

std::string Recorder::trace() const {
    std::string out;
    for (const OutputCall& call : calls) {
        out += call.describe();
        out += '\n';
    }
    return out;
}

}  // namespace sc5
