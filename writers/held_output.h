// held_output.h - the output of a stream target (standard output, a pipe, a device): held in memory
// up to a bound, then passed on as it is made.
//
// A stream cannot be renamed into place as a file is, and copying a complete temporary file into it
// costs about as much as making the output. So its output is held in memory until it passes the
// bound: an output that fails before then never reaches the stream (as a file target that fails is
// never replaced), and one that completes is passed on whole at commit(). An output that grows past
// the bound is passed on from then on as it is made, in constant memory; when it fails after that the
// stream holds it cut short, which the conversion's message and exit status have to say.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace sc5view {

class HeldOutput {
public:
    static constexpr size_t kBound = size_t{1} << 20;

    // Hands bytes to the target; returns 0, or the errno of the write that failed.
    using Pass = std::function<int(std::string_view bytes)>;

    // Throws ConvertError(Output) when the stream cannot be made.
    explicit HeldOutput(Pass pass, size_t bound = kBound);
    // Drops what is still held: an output that is not committed never reaches the target whole.
    ~HeldOutput();
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;

    // What writers write to; every write past the bound goes on to the target.
    FILE* stream() const { return stream_; }
    // Closes the stream (further writes are lost); returns 0 or the errno of the first failed write.
    int close();
    // Closes the stream and passes on what is still held: the output is complete. Returns 0 or the
    // errno of the first failed write.
    int commit();
    // Whether some of the output has reached the target.
    bool passed_on() const { return passed_; }

private:
    static ssize_t write_to(void* self, const char* data, size_t n);
    int take(const char* data, size_t n);
    int pass_on(std::string_view bytes);
    int pass_held();

    Pass pass_;
    size_t bound_;
    std::string held_;
    bool passing_ = false;  // past the bound: every write goes on to the target
    bool passed_ = false;   // some bytes have reached it
    int error_ = 0;
    FILE* stream_ = nullptr;
};

}  // namespace sc5view
