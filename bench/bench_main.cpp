// bench_main.cpp - how close the filter runs to the floor. Every benchmark drives the built filter
// through the host core over a TestFile holding a generated workbook:
//
//   floor          a scan of the same file that only walks record headers (no reader can be faster)
//   floor_deliver  that scan also taking every body byte and sending each cell and its break to the
//                  counting routines (no reader that delivers every cell can be faster)
//   stream         a whole read, one VwStreamRead per sheet, with output routines that only count
//   stream_sink    the same through the host core's OutputSink, which copies every call into an OutputCall
//   resume         the whole read stopped after every cell and resumed
//   savepoints     a save point every 100 cells, then 1000 returns to random earlier ones
//   threads        one workbook on 1, 2, 4 and all cores, one instance and one file per thread
//   threads_floor  the same threads running the delivering floor scan: the file traffic without the filter
//   threads_spin   the same threads running a compute loop: how far the machine itself scales right now
//
// Before any timing, one read of each workbook with digesting routines checks that stream, resume and
// save-point returns deliver the cells the workbook holds, in the same order, and that streaming
// allocates nothing. Flags of its own, besides Google Benchmark's:
//
//   --smoke                  that check, then every benchmark for one iteration
//   --once=NAME/WORKBOOK     one pass of one benchmark outside the timing loop, for callgrind or perf
//   --filter=PATH            another build of the filter
//   --threads-workbook=NAME  the one workbook of the threads benchmarks (default dense_1e4 and dense_1e5)
//   --digests                print each workbook's digest of a whole read, to compare two filter builds
#include "alloc_hook.h"
#include "counting_host.h"
#include "floor_scan.h"
#include "workbooks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sc5::bench {
namespace {

constexpr uint32_t kSaveEvery = 100;
constexpr uint32_t kReturns = 1000;
constexpr uint64_t kReturnSeed = 42;
// The threads benchmarks read dense_1e5 (1.6 MB a file, 15 files overflow a shared cache) and dense_1e4
// (160 KB, which stays in a core's own cache), so that the two can be told apart.
std::vector<std::string> g_threads_workbooks = {"dense_1e4", "dense_1e5"};

std::shared_ptr<FilterLibrary> g_lib;
std::vector<BenchWorkbook> g_workbooks;
std::atomic<bool> g_failed{false};
bool g_print_digests = false;

void fail(benchmark::State& state, const std::string& why) {
    g_failed = true;
    state.SkipWithError(why.c_str());
}

const BenchWorkbook& workbook(const std::string& name) {
    for (const BenchWorkbook& wb : g_workbooks)
        if (wb.name == name) return wb;
    throw std::runtime_error("no workbook " + name);
}

// Concatenation by appending (g++ 12 misreads `"literal" + std::string&&` as an overlapping copy).
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out.append(p);
    return out;
}

// A whole read's counts against what the workbook holds; empty when they agree.
std::string check_tally(const Tally& t, const BenchWorkbook& wb) {
    if (t.delivered() != wb.positions)
        return cat({"delivered ", std::to_string(t.delivered()), " cells, expected ", std::to_string(wb.positions)});
    if (t.text_cells != wb.text_cells)
        return cat({"delivered ", std::to_string(t.text_cells), " texts, expected ", std::to_string(wb.text_cells)});
    if (t.cell_breaks != wb.positions) return "break 4 count differs from the cell count";
    return {};
}

void set_file_counters(benchmark::State& state, const BenchWorkbook& wb, uint64_t host_calls, uint64_t reads) {
    const double kib = static_cast<double>(wb.bytes.size()) / 1024.0;
    state.counters["host_calls_per_KiB"] = static_cast<double>(host_calls) / static_cast<double>(reads) / kib;
    state.counters["file_bytes"] = static_cast<double>(wb.bytes.size());
}

// ---- benchmarks ----------------------------------------------------------------------------------

// `deliver` false walks record headers only; true also takes every byte and sends each cell.
void bm_floor(benchmark::State& state, const BenchWorkbook* wb, bool deliver) {
    TestFile file(wb->bytes);
    FloorScan scan;
    HostState host;
    const uint64_t calls_before = host_file_calls(file);
    for (auto _ : state) {
        scan = deliver ? scan_and_deliver(file.handle(), host) : scan_record_headers(file.handle());
        benchmark::DoNotOptimize(scan);
    }
    if (scan.cell_records != wb->cell_records || scan.bytes != wb->bytes.size())
        return fail(state, "the header scan did not walk the whole file");
    const uint64_t n = static_cast<uint64_t>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(n * wb->cell_records));
    state.SetBytesProcessed(static_cast<int64_t>(n * wb->bytes.size()));
    set_file_counters(state, *wb, host_file_calls(file) - calls_before, n);
}

// A whole read per iteration, from VwAllocProc to VwFreeProc; `stop_every` 1 resumes after every cell.
void bm_read(benchmark::State& state, const BenchWorkbook* wb, uint32_t stop_every) {
    TestFile file(wb->bytes);
    Tally last;
    uint64_t allocs = 0;
    const uint64_t calls_before = host_file_calls(file);
    for (auto _ : state) {
        CountingReader reader(g_lib, file);
        reader.state().stop_every = stop_every;
        const uint64_t allocs_before = bench_allocations();
        const bool ok = reader.read_to_end(wb->positions);
        allocs += bench_allocations() - allocs_before;
        if (!ok || reader.open_result() != 0) return fail(state, "the read did not reach the end");
        last = reader.state().tally;
    }
    if (const std::string why = check_tally(last, *wb); !why.empty()) return fail(state, why);
    const uint64_t n = static_cast<uint64_t>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(n * wb->positions));
    state.SetBytesProcessed(static_cast<int64_t>(n * wb->bytes.size()));
    set_file_counters(state, *wb, host_file_calls(file) - calls_before, n);
    state.counters["allocs_streaming"] = static_cast<double>(allocs) / static_cast<double>(n);
}

// Counts through the host core's own routines: every call becomes an OutputCall handed to this sink.
class CountingSink : public OutputSink {
public:
    Tally tally;
    int32_t on_call(const OutputCall& call) override {
        switch (call.routine) {
        case SC5_SO_BREAK:
            if (call.arg == SC5_BREAK_CELL) ++tally.cell_breaks;
            break;
        case SC5_SO_DATA_CELL:
            if (call.data.cell_kind == SC5_CELL_EMPTY)
                ++tally.empty_cells;
            else
                ++tally.data_cells;
            break;
        case SC5_SO_TEXT_CELL:
            ++tally.text_cells;
            ++tally.text_pieces;
            tally.text_bytes += call.arg;
            break;
        case SC5_SO_MORE_TEXT:
            ++tally.text_pieces;
            tally.text_bytes += call.arg;
            break;
        case SC5_SO_COLUMN: ++tally.columns; break;
        default: break;
        }
        return 0;
    }
    bool answer_range(uint32_t* range) override {
        *range = SC5_RANGE(0, 255);
        return true;
    }
};

void bm_stream_sink(benchmark::State& state, const BenchWorkbook* wb) {
    TestFile file(wb->bytes);
    Tally last;
    uint64_t allocs = 0;
    for (auto _ : state) {
        CountingSink sink;
        Instance inst(g_lib, file.handle(), sink);
        if (inst.open() != 0) return fail(state, "VwStreamOpen refused the workbook");
        const uint64_t allocs_before = bench_allocations();
        read_workbook(inst, wb->positions + 1);
        allocs += bench_allocations() - allocs_before;
        last = sink.tally;
    }
    if (const std::string why = check_tally(last, *wb); !why.empty()) return fail(state, why);
    const uint64_t n = static_cast<uint64_t>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(n * wb->positions));
    state.SetBytesProcessed(static_cast<int64_t>(n * wb->bytes.size()));
    state.counters["allocs_streaming"] = static_cast<double>(allocs) / static_cast<double>(n);
}

void bm_savepoints(benchmark::State& state, const BenchWorkbook* wb) {
    TestFile file(wb->bytes);
    SavePointRun run;
    for (auto _ : state) {
        CountingReader reader(g_lib, file);
        run = read_with_save_points(reader, wb->positions, kSaveEvery, kReturns, kReturnSeed);
        if (!run.ok) return fail(state, "the read did not reach the end");
    }
    if (run.cells_first_pass != wb->positions) return fail(state, "the first pass missed cells");
    const uint64_t n = static_cast<uint64_t>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(n * (run.cells_first_pass + run.cells_after_returns)));
    state.counters["save_points"] = static_cast<double>(run.save_points);
    state.counters["returns"] = kReturns;
    state.counters["cells_after_returns"] = static_cast<double>(run.cells_after_returns);
}

// What each thread of the threads benchmark does: whole reads of its own file; the delivering floor
// scan of it (the same file traffic and output calls without the filter); or a compute loop that
// touches no memory, which shows how far the machine itself scales.
enum class ThreadWork { Read, Floor, Spin };

// Reads per thread and round: rounds of some 4 * 10^5 cells, long enough that waking the threads is noise.
int reads_per_round(const BenchWorkbook& wb) {
    return static_cast<int>(std::max<uint64_t>(4, 400000 / std::max<uint64_t>(1, wb.positions)));
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Four independent shift-xor chains: many instructions per cycle, as the filter's reads have, and no
// memory traffic at all.
uint64_t spin(uint64_t rounds) {
    uint64_t x[4] = {1, 2, 3, 4};
    for (uint64_t i = 0; i < rounds; ++i)
        for (uint64_t& v : x) {
            v ^= v << 13;
            v ^= v >> 7;
            v ^= v << 17;
        }
    return x[0] + x[1] + x[2] + x[3];
}

// N threads, each with its own file and instance (made on its own thread), read the workbook
// reads_per_round times per iteration; the time is the wall clock from the common start to the last
// thread's end. busy_us is the mean wall time a thread spent in its reads of a round and cpu_us the
// CPU time it used for them: reads that contend for something shared take more CPU time with more
// threads, while threads that wait for a free core only take longer on the wall clock.
void bm_threads(benchmark::State& state, const BenchWorkbook* wb, int threads, ThreadWork work) {
    std::vector<std::unique_ptr<TestFile>> files(static_cast<size_t>(threads));
    std::vector<double> busy(static_cast<size_t>(threads) * 8, 0.0);  // 8 apart: no shared cache line
    std::vector<double> cpu(static_cast<size_t>(threads) * 8, 0.0);
    const auto n = static_cast<std::ptrdiff_t>(threads) + 1;
    std::barrier start(n);
    std::barrier done(n);
    std::atomic<bool> quit{false};
    std::atomic<int> failures{0};
    std::atomic<uint64_t> spun{0};
    const int per_round = reads_per_round(*wb);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&, i] {
            const size_t me = static_cast<size_t>(i);
            files[me] = std::make_unique<TestFile>(wb->bytes);
            for (;;) {
                start.arrive_and_wait();
                if (quit) return;
                const auto t0 = std::chrono::steady_clock::now();
                const double cpu0 = thread_cpu_seconds();
                for (int r = 0; r < per_round; ++r) {
                    if (work == ThreadWork::Spin) {
                        spun += spin(wb->positions * 10);
                        continue;
                    }
                    if (work == ThreadWork::Floor) {
                        HostState host;
                        if (scan_and_deliver(files[me]->handle(), host).cell_records != wb->cell_records) ++failures;
                        continue;
                    }
                    CountingReader reader(g_lib, *files[me]);
                    if (!reader.read_to_end(wb->positions) || !check_tally(reader.state().tally, *wb).empty()) ++failures;
                }
                cpu[me * 8] += thread_cpu_seconds() - cpu0;
                busy[me * 8] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                done.arrive_and_wait();
            }
        });
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        start.arrive_and_wait();
        done.arrive_and_wait();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        state.SetIterationTime(took.count());
        seconds += took.count();
    }
    quit = true;
    start.arrive_and_wait();
    for (std::thread& t : pool) t.join();
    if (failures != 0) return fail(state, "a thread's read delivered wrong cells");
    double busy_total = 0;
    double cpu_total = 0;
    for (int i = 0; i < threads; ++i) {
        busy_total += busy[static_cast<size_t>(i) * 8];
        cpu_total += cpu[static_cast<size_t>(i) * 8];
    }
    const double rounds = static_cast<double>(state.iterations());
    const double reads = rounds * threads * per_round;
    state.counters["threads"] = threads;
    state.counters["cells_per_s"] = reads * static_cast<double>(wb->positions) / seconds;
    state.counters["busy_us"] = busy_total / (rounds * threads) * 1e6;
    state.counters["cpu_us"] = cpu_total / (rounds * threads) * 1e6;
}

std::vector<int> thread_counts() {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> out;
    for (int n : {1, 2, 4})
        if (n < cores) out.push_back(n);
    out.push_back(cores);
    return out;
}

void register_benchmarks() {
    for (const BenchWorkbook& wb : g_workbooks) {
        const std::string& w = wb.name;
        benchmark::RegisterBenchmark(("floor/" + w).c_str(), bm_floor, &wb, false)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("floor_deliver/" + w).c_str(), bm_floor, &wb, true)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("stream/" + w).c_str(), bm_read, &wb, 0u)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("stream_sink/" + w).c_str(), bm_stream_sink, &wb)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("resume/" + w).c_str(), bm_read, &wb, 1u)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("savepoints/" + w).c_str(), bm_savepoints, &wb)
            ->Unit(benchmark::kMicrosecond);
    }
    for (int n : thread_counts()) {
        const std::string count = cat({"/", std::to_string(n)});
        for (const std::string& name : g_threads_workbooks) {
            const BenchWorkbook& wb = workbook(name);
            benchmark::RegisterBenchmark(("threads/" + wb.name + count).c_str(), bm_threads, &wb, n, ThreadWork::Read)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
        const BenchWorkbook& wb = workbook(g_threads_workbooks.back());
        benchmark::RegisterBenchmark(("threads_floor" + count).c_str(), bm_threads, &wb, n, ThreadWork::Floor)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("threads_spin" + count).c_str(), bm_threads, &wb, n, ThreadWork::Spin)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
}

// ---- checks before timing ------------------------------------------------------------------------

// The allocation counter must see the filter's own malloc, or a count of 0 would prove nothing.
bool hook_sees_filter() {
    const uint64_t before = bench_allocations();
    Sc5Proc* proc = g_lib->api().AllocProc();
    const uint64_t after = bench_allocations();
    g_lib->api().FreeProc(proc);
    return after > before;
}

struct Digested {
    Tally tally;
    uint64_t allocs = 0;
    bool ok = false;
};

Digested digest_read(const BenchWorkbook& wb, uint32_t stop_every) {
    TestFile file(wb.bytes);
    CountingReader reader(g_lib, file, Routines::Digest);
    reader.state().stop_every = stop_every;
    Digested d;
    const uint64_t before = bench_allocations();
    d.ok = reader.open_result() == 0 && reader.read_to_end(wb.positions);
    d.allocs = bench_allocations() - before;
    d.tally = reader.state().tally;
    return d;
}

std::string hex(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// Each workbook once with digesting routines: the whole read delivers what the workbook holds without
// allocating, a read resumed after every cell delivers the same cells, and every return to a save point
// delivers what followed that save point the first time.
bool check_reads() {
    bool all = true;
    auto complain = [&](const BenchWorkbook& wb, const std::string& why) {
        std::fprintf(stderr, "check %s: %s\n", wb.name.c_str(), why.c_str());
        all = false;
    };
    for (const BenchWorkbook& wb : g_workbooks) {
        const Digested stream = digest_read(wb, 0);
        const Digested resume = digest_read(wb, 1);
        if (!stream.ok || !resume.ok) complain(wb, "a read did not reach the end");
        if (const std::string why = check_tally(stream.tally, wb); !why.empty()) complain(wb, "stream " + why);
        if (resume.tally.digest != stream.tally.digest || resume.tally.delivered() != stream.tally.delivered())
            complain(wb, "the resumed read delivered other cells than the whole read");
        if (stream.allocs != 0)
            complain(wb, std::to_string(stream.allocs) + " heap allocations while streaming");
        if (g_print_digests)
            std::fprintf(stderr, "digest %s %016llx\n", wb.name.c_str(),
                         static_cast<unsigned long long>(stream.tally.digest));

        TestFile file(wb.bytes);
        CountingReader reader(g_lib, file, Routines::Digest);
        const SavePointRun run = read_with_save_points(reader, wb.positions, kSaveEvery, kReturns, kReturnSeed);
        if (!run.ok || run.cells_first_pass != wb.positions) complain(wb, "the save-point pass missed cells");
        // The three read patterns must deliver the very same cells: one digest for all of them.
        if (run.first_pass_digest != stream.tally.digest || resume.tally.digest != stream.tally.digest)
            complain(wb, "the digests of stream, resume and save points differ: " + hex(stream.tally.digest) + " " +
                             hex(resume.tally.digest) + " " + hex(run.first_pass_digest));
        if (run.mismatches != 0)
            complain(wb, std::to_string(run.mismatches) + " returns to a save point delivered other cells");
    }
    return all;
}

// ---- one pass for profilers ----------------------------------------------------------------------

// What --once runs; callgrind can collect this function alone (--toggle-collect=bench_measured_pass).
extern "C" __attribute__((noinline)) uint64_t bench_measured_pass(const char* what, const BenchWorkbook* wb,
                                                                   TestFile* file) {
    const std::string kind = what;
    if (kind == "floor") return scan_record_headers(file->handle()).records;
    if (kind == "floor_deliver") {
        HostState host;
        return scan_and_deliver(file->handle(), host).records;
    }
    if (kind == "stream" || kind == "resume") {
        CountingReader reader(g_lib, *file);
        reader.state().stop_every = kind == "resume" ? 1 : 0;
        reader.read_to_end(wb->positions);
        return reader.state().tally.delivered();
    }
    if (kind == "stream_sink") {
        CountingSink sink;
        Instance inst(g_lib, file->handle(), sink);
        inst.open();
        read_workbook(inst, wb->positions + 1);
        return sink.tally.delivered();
    }
    if (kind == "savepoints") {
        CountingReader reader(g_lib, *file);
        const SavePointRun run = read_with_save_points(reader, wb->positions, kSaveEvery, kReturns, kReturnSeed);
        return run.cells_first_pass + run.cells_after_returns;
    }
    throw std::runtime_error("no benchmark " + kind);
}

int run_once(const std::string& name) {
    const size_t slash = name.find('/');
    if (slash == std::string::npos) {
        std::fprintf(stderr, "--once wants NAME/WORKBOOK, e.g. stream/dense_1e5\n");
        return 2;
    }
    const BenchWorkbook& wb = workbook(name.substr(slash + 1));
    TestFile file(wb.bytes);
    const uint64_t calls_before = host_file_calls(file);
    const uint64_t result = bench_measured_pass(name.substr(0, slash).c_str(), &wb, &file);
    std::printf("%s: %llu items, %llu bytes, %llu host file calls\n", name.c_str(),
                static_cast<unsigned long long>(result), static_cast<unsigned long long>(wb.bytes.size()),
                static_cast<unsigned long long>(host_file_calls(file) - calls_before));
    return 0;
}

}  // namespace
}  // namespace sc5::bench

int main(int argc, char** argv) {
    using namespace sc5::bench;
    bool smoke = false;
    std::string once;
    std::string filter = SC5_FILTER_PATH;
    std::vector<char*> rest;
    static char min_time[] = "--benchmark_min_time=0.000001";
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
        else if (std::strncmp(argv[i], "--once=", 7) == 0)
            once = argv[i] + 7;
        else if (std::strcmp(argv[i], "--digests") == 0)
            g_print_digests = true;
        else if (std::strncmp(argv[i], "--threads-workbook=", 19) == 0)
            g_threads_workbooks = {argv[i] + 19};
        else if (std::strncmp(argv[i], "--filter=", 9) == 0)
            filter = argv[i] + 9;
        else
            rest.push_back(argv[i]);
    }
    if (smoke) rest.push_back(min_time);
    try {
        g_lib = sc5::FilterLibrary::load(filter);
        g_workbooks = make_workbooks();
        if (!once.empty()) return run_once(once);
        if (!hook_sees_filter()) {
            std::fprintf(stderr, "the allocation counter does not see the filter's malloc\n");
            return 1;
        }
        if (!check_reads()) return 1;
        std::fprintf(stderr, "checks passed: every read delivered the workbook's cells, 0 allocations while streaming\n");
        int n = static_cast<int>(rest.size());
        rest.push_back(nullptr);
        benchmark::Initialize(&n, rest.data());
        if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 2;
        register_benchmarks();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sc5_bench: %s\n", e.what());
        return 1;
    }
    return g_failed ? 1 : 0;
}
