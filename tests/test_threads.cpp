// test_threads.cpp - instances are independent: eight threads stream eight different workbooks at once
// through one loaded filter, one instance each, several rounds with different stop points, and every
// thread must get exactly the calls that a single-threaded read of its workbook gives. Run under
// ThreadSanitizer (scripts/sanitize.sh), it also shows that no two instances touch shared memory.
#include <gtest/gtest.h>

#include <filter_session.h>
#include <sc5host.h>
#include <worksheet_builder.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using sc5::OutputCall;
using sc5::build::Bytes;

constexpr int kThreads = 8;
constexpr int kRounds = 4;

using sc5::test::filter;

// Every call but the query, whose number depends on where the host stops the reads.
std::vector<OutputCall> read_all(const Bytes& bytes, uint64_t stop_every) {
    sc5::TestFile file(bytes);
    sc5::Recorder rec;
    uint64_t cells = 0;
    rec.on_break = [&](const OutputCall&) { return stop_every != 0 && ++cells % stop_every == 0 ? SC5_STOP : 0; };
    {
        sc5::Instance inst(filter(), file.handle(), rec);
        if (inst.open() == 0) sc5::read_workbook(inst);
    }
    std::vector<OutputCall> out;
    for (const OutputCall& c : rec.calls)
        if (c.routine != SC5_SO_QUERY) out.push_back(c);
    return out;
}

// Returns the index of the first call where `got` leaves `want`, or -1 when they are equal.
long first_difference(const std::vector<OutputCall>& got, const std::vector<OutputCall>& want) {
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (!(got[i] == want[i])) return (long)i;
    return got.size() == want.size() ? -1 : (long)std::min(got.size(), want.size());
}

TEST(Threads, InstancesOnEightThreadsMatchSingleThreadedReads) {
    std::vector<Bytes> books;
    std::vector<std::vector<OutputCall>> reference;
    for (int t = 0; t < kThreads; ++t) {
        sc5::build::RandomShape shape;
        shape.sheets_max = 2 + t % 3;
        shape.rows_min = 15;
        shape.rows_max = 20 + 5 * t;
        shape.cols_max = 4 + t;
        books.push_back(sc5::build::random_workbook(900 + (uint64_t)t, shape).build());
        reference.push_back(read_all(books.back(), 0));
        ASSERT_GT(reference.back().size(), 100u) << "workbook " << t << " should give many calls";
    }
    for (int t = 1; t < kThreads; ++t) ASSERT_NE(reference[t], reference[0]) << "the workbooks should differ";

    std::latch start(kThreads);
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
                const uint64_t stop_every = (uint64_t)((t + round) % 4) * 3;  // 0: never
                const auto got = read_all(books[t], stop_every);
                const long at = first_difference(got, reference[t]);
                if (at >= 0)
                    failures[t] = "round " + std::to_string(round) + ", call " + std::to_string(at) + ": " +
                                  (at < (long)got.size() ? got[at].describe() : "(none)") + " instead of " +
                                  (at < (long)reference[t].size() ? reference[t][at].describe() : "(none)");
            }
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

}  // namespace
