// progress.h - the progress line of a batch, the error lines printed above it, and its summary.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace sc5view {

// Thread-safe. The progress line is drawn only when `live` (standard error is a terminal and there
// is more than one input); with `summary`, the batch ends with the line "sc5view: N converted, M
// damaged but written, K failed" on standard error, terminal or not (a cron log keeps it too). Error
// lines are always printed.
class Progress {
public:
    enum class Outcome { Converted, Damaged, Failed, PassedOver };

    Progress(size_t total, bool live, bool summary);
    ~Progress();

    // One input is done.
    void done(Outcome outcome);
    // A line on standard error, above the progress line.
    void error(const std::string& line);

private:
    void draw(bool force);
    void erase();
    size_t done_count() const { return converted_ + damaged_ + failed_ + passed_over_; }

    std::mutex mutex_;
    const size_t total_;
    const bool live_;
    const bool summary_;
    size_t converted_ = 0;
    size_t damaged_ = 0;
    size_t failed_ = 0;
    size_t passed_over_ = 0;
    std::chrono::steady_clock::time_point drawn_{};
};

}  // namespace sc5view
