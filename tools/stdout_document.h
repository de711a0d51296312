// stdout_document.h - standard output as one document per run, whatever the number of inputs.
//
// Each input writes one part. Staged parts are held (held_output.h): one that fails before it grows
// past the bound never reaches standard output, so a failing input leaves no cut document behind,
// and a larger one is passed on as it is made. The parts are joined as the plan says (a JSON array,
// JSON lines, or one after another). Parts come one at a time: outputs that share standard output are
// converted in order.
#pragma once

#include "held_output.h"
#include "output_plan.h"

#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

namespace sc5view {

class StdoutDocument {
public:
    StdoutDocument(StdoutJoin join, bool staged) : join_(join), staged_(staged) {}

    // One input's part: the stream it writes to; a part that is not committed is dropped, unless
    // it had already grown past the bound.
    class Part {
    public:
        explicit Part(StdoutDocument& doc);
        ~Part();
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;
        FILE* stream() const { return held_ ? held_->stream() : stdout; }
        // The input converted: the rest of its part goes to standard output. Throws
        // ConvertError(Output).
        void commit();
        // Whether some of the part is on standard output although it was not committed.
        bool cut_short() const { return held_ && held_->passed_on() && !committed_; }

    private:
        int pass(std::string_view bytes);

        StdoutDocument& doc_;
        std::unique_ptr<HeldOutput> held_;  // staged parts only
        bool begun_ = false;  // its place in the document is marked (JSON array: after "[" or ",")
        bool committed_ = false;
    };

    // Ends the document (closes the array). Throws ConvertError(Output).
    void finish();
    // Whether the last part dropped had already passed on some of itself; asking clears it.
    bool take_cut_short() { return std::exchange(cut_short_, false); }

private:
    void begin_part();

    const StdoutJoin join_;
    const bool staged_;
    size_t parts_ = 0;  // begun
    bool cut_short_ = false;
};

}  // namespace sc5view
