// batch.cpp - a pool of worker threads over an atomic index of the next input. Each conversion binds
// a filter instance of its own, so workers share nothing but the loaded library.
#include "batch.h"

#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

namespace sc5view {

namespace {

Exit convert_one(size_t i, const std::vector<std::string>& inputs, const std::function<void(size_t)>& convert,
                 Progress& progress) {
    try {
        convert(i);
        return Exit::Ok;
    } catch (const ConvertError& e) {
        if (e.code() != Exit::Interrupted) progress.error("sc5view: " + inputs[i] + ": " + e.what());
        return e.code();
    } catch (const std::exception& e) {
        progress.error("sc5view: " + inputs[i] + ": internal error: " + e.what());
        return Exit::Internal;
    }
}

}  // namespace

std::vector<Exit> run_batch(const std::vector<std::string>& inputs, unsigned workers,
                            const std::function<void(size_t)>& convert, const std::atomic<bool>& cancel) {
    std::vector<Exit> codes(inputs.size(), Exit::Interrupted);
    Progress progress(inputs.size(), inputs.size() > 1 && ::isatty(STDERR_FILENO));
    std::atomic<size_t> next{0};
    auto work = [&] {
        while (!cancel.load()) {
            const size_t i = next.fetch_add(1);
            if (i >= inputs.size()) return;
            codes[i] = convert_one(i, inputs, convert, progress);
            progress.done(codes[i] == Exit::Ok);
        }
    };
    const unsigned n = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(inputs.size())));
    if (n == 1) {
        work();
        return codes;
    }
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < n; ++t) pool.emplace_back(work);
    pool.clear();  // joins
    return codes;
}

}  // namespace sc5view
