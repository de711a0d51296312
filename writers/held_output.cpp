// held_output.cpp - a stream of the C library whose writes are held up to a bound, then passed on.
#include "held_output.h"

#include "exit_status.h"

#include <cerrno>
#include <cstring>

namespace sc5view {

HeldOutput::HeldOutput(Pass pass, size_t bound) : pass_(std::move(pass)), bound_(bound) {
    // Reserved whole, so that growing never copies what is held nor takes more than the bound; the
    // system gives the pages as they are written.
    held_.reserve(bound_);
    // Writers hand over blocks larger than the stream's buffer (output_buffer.h), which go straight
    // through to write_to().
    cookie_io_functions_t io{};
    io.write = &HeldOutput::write_to;
    stream_ = ::fopencookie(this, "w", io);
    if (!stream_) throw ConvertError(Exit::Output, std::string("cannot make an output stream: ") + std::strerror(errno));
}

HeldOutput::~HeldOutput() {
    if (!stream_) return;
    // Nothing of what the stream still buffers may reach the target.
    error_ = error_ ? error_ : ECANCELED;
    std::fclose(stream_);
}

ssize_t HeldOutput::write_to(void* self, const char* data, size_t n) {
    const int err = static_cast<HeldOutput*>(self)->take(data, n);
    if (err == 0) return static_cast<ssize_t>(n);
    errno = err;
    return -1;
}

int HeldOutput::take(const char* data, size_t n) {
    if (error_) return error_;
    if (!passing_ && held_.size() + n <= bound_) {
        held_.append(data, n);
        return 0;
    }
    if (!passing_) {
        passing_ = true;
        if ((error_ = pass_held()) != 0) return error_;
    }
    return pass_on({data, n});
}

int HeldOutput::pass_on(std::string_view bytes) {
    error_ = pass_(bytes);
    if (!error_ && !bytes.empty()) passed_ = true;
    return error_;
}

int HeldOutput::pass_held() {
    std::string held;
    held.swap(held_);  // the memory goes with it: from now on nothing is held
    return held.empty() ? 0 : pass_on(held);
}

int HeldOutput::close() {
    if (!stream_) return error_;
    errno = 0;
    const bool failed = std::fclose(stream_) != 0;
    stream_ = nullptr;
    if (failed && !error_) error_ = errno ? errno : EIO;
    return error_;
}

int HeldOutput::commit() {
    if (close() != 0) return error_;
    passing_ = true;
    return pass_held();
}

}  // namespace sc5view
