// output_buffer.h - a writer's output gathered in memory and handed to its stream in large writes.
//
// The streams sc5view writes to may have the C library's default buffer of a few KiB (setvbuf cannot
// give a FILE a larger one without keeping the memory alive beside it), and a call into the stream for
// every field of every cell costs more than the field. Writers append to text() and call written();
// the stream gets the text in writes of at least kFlushAt bytes, and the rest at flush(). Write failures
// stay on the stream (ferror), where whoever closes it finds them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace sc5view {

class OutputBuffer {
public:
    static constexpr size_t kFlushAt = 1 << 16;

    explicit OutputBuffer(FILE* out = nullptr) : out_(out) { text_.reserve(kFlushAt + kFlushAt / 4); }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // What is not yet written; append to it, then call written().
    std::string& text() { return text_; }
    void written() {
        if (text_.size() >= kFlushAt) flush();
    }
    void put(std::string_view s) {
        text_.append(s);
        written();
    }
    // Hands everything to the stream in one write (not flushing the stream itself).
    void flush() {
        if (!text_.empty() && out_) {
            const size_t done = std::fwrite(text_.data(), 1, text_.size(), out_);
            // A failed write leaves the stream empty; one byte put back into it makes the stream's own
            // flush fail again and say why (errno), as when every piece went through its buffer.
            if (done < text_.size()) std::fwrite(text_.data() + done, 1, 1, out_);
        }
        text_.clear();
    }

    // Flushes, then writes to `out` from now on.
    void switch_to(FILE* out) {
        flush();
        out_ = out;
    }

private:
    FILE* out_;
    std::string text_;
};

}  // namespace sc5view
