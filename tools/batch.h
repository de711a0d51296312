// batch.h - converts many inputs, several at a time.
#pragma once

#include "exit_status.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace sc5view {

// Runs convert(i) for every input in `workers` threads, each taking the next input when it is free,
// and prints each failure as one line "sc5view: INPUT: REASON". Returns each input's exit code; inputs
// not started when `cancel` is set count as interrupted.
std::vector<Exit> run_batch(const std::vector<std::string>& inputs, unsigned workers,
                            const std::function<void(size_t)>& convert, const std::atomic<bool>& cancel);

}  // namespace sc5view
