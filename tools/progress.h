// progress.h - the progress line of a batch and the error lines printed above it.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace sc5view {

// Thread-safe. The progress line is drawn only when `live` (standard error is a terminal and there
// is more than one input), and is left as the summary "N converted, M failed" when the batch ends;
// error lines are always printed.
class Progress {
public:
    Progress(size_t total, bool live);
    ~Progress();

    // One input is done.
    void done(bool ok);
    // A line on standard error, above the progress line.
    void error(const std::string& line);

private:
    void draw(bool force);
    void erase();

    std::mutex mutex_;
    const size_t total_;
    const bool live_;
    size_t done_ = 0;
    size_t failed_ = 0;
    std::chrono::steady_clock::time_point drawn_{};
};

}  // namespace sc5view
