// stdout_document.h - standard output as one document per run, whatever the number of inputs.
//
// Each input writes one part. Staged parts go to an anonymous temporary file first and reach
// standard output only once their input has converted completely, so a failed input leaves no cut
// document behind; the parts are joined as the plan says (a JSON array, JSON lines, or one after
// another). Parts come one at a time: outputs that share standard output are converted in order.
#pragma once

#include "output_plan.h"

#include <cstdio>

namespace sc5view {

class StdoutDocument {
public:
    StdoutDocument(StdoutJoin join, bool staged) : join_(join), staged_(staged) {}

    // One input's part: the stream it writes to; a part that is not committed is dropped.
    class Part {
    public:
        explicit Part(StdoutDocument& doc);
        ~Part();
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;
        FILE* stream() const { return stream_; }
        // The input converted: its part goes to standard output. Throws ConvertError(Output).
        void commit();

    private:
        StdoutDocument& doc_;
        FILE* stream_ = nullptr;
        bool staged_ = false;
    };

    // Ends the document (closes the array). Throws ConvertError(Output).
    void finish();

private:
    void append(FILE* staged);

    const StdoutJoin join_;
    const bool staged_;
    size_t parts_ = 0;
};

}  // namespace sc5view
