// progress.cpp - a single line, redrawn in place at most every 50 ms.
#include "progress.h"

#include <cstdio>

namespace sc5view {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(50);
}

Progress::Progress(size_t total, bool live, bool summary) : total_(total), live_(live), summary_(summary) {
    std::lock_guard<std::mutex> lock(mutex_);
    draw(true);
}

Progress::~Progress() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clears the unfinished progress line, so the summary starts in the first column.
    erase();
    if (!summary_) return;
    std::fprintf(stderr, "sc5view: %zu converted, %zu damaged but written, %zu failed", converted_, damaged_, failed_);
    if (passed_over_) std::fprintf(stderr, ", %zu not worksheets passed over", passed_over_);
    // With 10 inputs and 7 done, this reports 3 not done.
    if (done_count() < total_) std::fprintf(stderr, ", %zu not done (interrupted)", total_ - done_count());
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void Progress::done(Outcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (outcome) {
    case Outcome::Converted: ++converted_; break;
    case Outcome::Damaged: ++damaged_; break;
    case Outcome::Failed: ++failed_; break;
    case Outcome::PassedOver: ++passed_over_; break;
    }
    // The last input forces a redraw, or the interval could leave the line short of the final
    // count.
    draw(done_count() == total_);
}

void Progress::error(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    erase();
    std::fprintf(stderr, "%s\n", line.c_str());
    // Forced because the line was just erased and must reappear below the message, however recent
    // the last redraw.
    draw(true);
}

// The caller must hold mutex_, here and in erase(); locking again inside would deadlock, as
// std::mutex is not recursive.
void Progress::draw(bool force) {
    if (!live_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - drawn_ < kRedrawInterval) return;
    drawn_ = now;
    // Returns to the first column and clears to the end, so a shorter line leaves no remains. No
    // newline follows, which lets the next draw overwrite it.
    std::fprintf(stderr, "\r\033[Ksc5view: %zu/%zu done", done_count(), total_);
    if (damaged_) std::fprintf(stderr, ", %zu damaged", damaged_);
    if (failed_) std::fprintf(stderr, ", %zu failed", failed_);
    std::fflush(stderr);
}

void Progress::erase() {
    if (!live_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
}

}  // namespace sc5view
