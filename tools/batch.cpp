// batch.cpp - a pool of worker threads over an atomic index of the next input. Each conversion binds
// a filter instance of its own, so workers share nothing but the loaded library.
#include "batch.h"

#include "progress.h"
#include "shown_name.h"

#include <algorithm>
#include <thread>

namespace sc5view {

namespace {

// The order of the tests decides the count: passed_over() goes first, so a record it accepts is
// never counted as failed. Damaged needs written as well; a damaged input that left no output
// counts as Failed.
Progress::Outcome outcome_of(const InputRecord& r) {
    if (passed_over(r)) return Progress::Outcome::PassedOver;
    if (r.code == Exit::Ok) return Progress::Outcome::Converted;
    if (r.code == Exit::Damaged && r.written) return Progress::Outcome::Damaged;
    return Progress::Outcome::Failed;
}

// Keeps both exception types inside the worker, since an exception that leaves a thread's function
// ends the whole process.
void convert_one(size_t i, InputRecord& record, const std::function<void(size_t)>& convert, Progress& progress) {
    try {
        convert(i);
    } catch (const ConvertError& e) {
        if (e.code() != Exit::Interrupted && !passed_over(record))
            progress.error("sc5view: " + shown_name(record.path) + ": " + e.what());
    } catch (const std::exception& e) {
        // An exception of another type may arrive with the record only half filled in, so its
        // status is set here.
        record.started = true;
        record.code = Exit::Internal;
        record.message = std::string("internal error: ") + e.what();
        progress.error("sc5view: " + shown_name(record.path) + ": " + record.message);
    }
}

}  // namespace

void run_batch(std::vector<InputRecord>& records, unsigned workers, const std::function<void(size_t)>& convert,
               const std::atomic<bool>& cancel, bool progress_line) {
    const bool many = records.size() > 1;
    Progress progress(records.size(), many && progress_line, many);
    std::atomic<size_t> next{0};
    auto work = [&] {
        // Cancel is read before an index is claimed, so every claimed index below the size is
        // converted.
        while (!cancel.load()) {
            // Each index goes to exactly one worker, which is why records[i] needs no lock.
            const size_t i = next.fetch_add(1);
            if (i >= records.size()) return;
            convert_one(i, records[i], convert, progress);
            if (records[i].code != Exit::Interrupted) progress.done(outcome_of(records[i]));
        }
    };
    // Zero workers or no records still give 1; 8 workers for 3 records give 3.
    const unsigned n = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(records.size())));
    if (n == 1) {
        work();
        return;
    }
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < n; ++t) pool.emplace_back(work);
    pool.clear();  // joins
}

}  // namespace sc5view
