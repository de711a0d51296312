// batch.h - converts many inputs, several at a time.
#pragma once

#include "exit_status.h"
#include "input_record.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace sc5view {

// Runs convert(i) for every record in `workers` threads, each taking the next input when it is free;
// convert fills in record i, and throws ConvertError for a failure, which is printed as one line
// "sc5view: INPUT: REASON" (a non-worksheet that -r found is passed over without one). Inputs not
// started when `cancel` is set stay not started. A batch of more than one input ends with its summary
// line on standard error; `progress_line`: a progress line is kept on standard error meanwhile.
void run_batch(std::vector<InputRecord>& records, unsigned workers, const std::function<void(size_t)>& convert,
               const std::atomic<bool>& cancel, bool progress_line);

}  // namespace sc5view
