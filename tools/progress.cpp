// progress.cpp - a single line, redrawn in place at most every 50 ms.
#include "progress.h"

#include <cstdio>

namespace sc5view {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(50);
}

Progress::Progress(size_t total, bool live) : total_(total), live_(live) {
    std::lock_guard<std::mutex> lock(mutex_);
    draw(true);
}

Progress::~Progress() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live_) return;
    erase();
    std::fprintf(stderr, "sc5view: %zu converted, %zu failed", done_ - failed_, failed_);
    if (done_ < total_) std::fprintf(stderr, ", %zu not started (interrupted)", total_ - done_);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void Progress::done(bool ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    if (!ok) ++failed_;
    draw(done_ == total_);
}

void Progress::error(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    erase();
    std::fprintf(stderr, "%s\n", line.c_str());
    draw(true);
}

void Progress::draw(bool force) {
    if (!live_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - drawn_ < kRedrawInterval) return;
    drawn_ = now;
    std::fprintf(stderr, "\r\033[Ksc5view: %zu/%zu converted", done_ - failed_, total_);
    if (failed_) std::fprintf(stderr, ", %zu failed", failed_);
    std::fflush(stderr);
}

void Progress::erase() {
    if (!live_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
}

}  // namespace sc5view
