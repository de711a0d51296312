// counting_host.h - a host whose output routines only count what the filter delivers, installed on an
// instance of the host core in place of the core's own routines, and the read patterns the benchmarks
// time: a whole read, a read stopped after every cell, and returns to earlier save points.
#pragma once

#include <sc5host.h>
#include <test_file.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace sc5::bench {

inline constexpr uint64_t kDigestStart = 14695981039346656037ULL;  // FNV-1a offset basis

// What the output routines saw.
struct Tally {
    uint64_t data_cells = 0;   // number and error cells
    uint64_t empty_cells = 0;
    uint64_t text_cells = 0;
    uint64_t text_pieces = 0;  // first and further pieces
    uint64_t text_bytes = 0;
    uint64_t columns = 0;
    uint64_t cell_breaks = 0;
    uint64_t digest = kDigestStart;  // FNV-1a over every delivered cell, with Routines::Digest only
    uint64_t whole_digest = kDigestStart;  // the same, never reset: of every cell since the start

    uint64_t delivered() const { return data_cells + empty_cells + text_cells; }
};

// The host side of the output routines: its answers and its counts. user1 points at it.
struct HostState {
    Tally tally;
    uint32_t range = SC5_RANGE(0, 255);
    uint32_t stop_every = 0;  // answer 1 to every nth break 4; 0 never stops
    uint32_t since_stop = 0;
    uint64_t cell_limit = UINT64_MAX;  // answer 1 to every break 4 past this many, to end a runaway walk
    int end_break = 0;        // kind of the sheet break of the current read call, 0 while none came
};

// Count only counts; Digest also folds every cell's record and text into Tally::digest, so that two
// reads can be shown to deliver the same cells in the same order.
enum class Routines { Count, Digest };

// The counting routine installed for output routine `number` (13, 14, 15, 16, 22 or 32), or null.
SoRoutine counting_routine(int16_t number, Routines kind);

// Replaces the instance's output routines with the counting ones and points user1 at `state`.
void install_counting_routines(Instance& inst, HostState& state, Routines kind);

// A filter instance over `file` with the counting routines, opened (VwStreamOpen) on construction.
class CountingReader {
public:
    CountingReader(std::shared_ptr<FilterLibrary> lib, TestFile& file, Routines kind = Routines::Count);
    CountingReader(const CountingReader&) = delete;
    CountingReader& operator=(const CountingReader&) = delete;

    // The result of VwStreamOpen: 0, or -2 for a file that is not a readable worksheet.
    int32_t open_result() const { return open_result_; }
    HostState& state() { return state_; }
    Instance& instance() { return inst_; }

    // Reads every sheet to its end: VwStreamSection, then VwStreamRead until the sheet break, calling
    // it again after every stop. False when a call neither delivered a cell nor ended the sheet, or
    // when more than `max_cells` cells came (a walk that repeats cells would never end).
    bool read_to_end(uint64_t max_cells = UINT64_MAX);

    // One VwStreamRead call; true when it ended the sheet (the break kind is in state().end_break).
    bool read_call();

private:
    struct NullSink : OutputSink {
        int32_t on_call(const OutputCall&) override { return 0; }
    };
    NullSink unused_sink_;
    Instance inst_;
    HostState state_;
    int32_t open_result_ = -2;
};

// Host file calls (Read, Seek and Tell) made on `file` so far.
uint64_t host_file_calls(const TestFile& file);

// Save points every `every` cells over a whole read, then `returns` returns to random earlier ones,
// each reading on to the next stop. With Routines::Digest every return is checked against what the same
// save point was followed by in the first pass. `positions` (the cells of a whole read) sizes the table
// of save points up front, so that the timed part does not grow it.
struct SavePointRun {
    uint64_t save_points = 0;
    uint64_t cells_first_pass = 0;
    uint64_t cells_after_returns = 0;
    uint64_t mismatches = 0;  // returns that delivered other cells than the first pass (Digest only)
    uint64_t first_pass_digest = kDigestStart;  // of every cell of the first pass (Digest only)
    bool ok = true;           // false when a read call neither delivered nor ended the sheet
};
SavePointRun read_with_save_points(CountingReader& reader, uint64_t positions, uint32_t every, uint32_t returns,
                                   uint64_t seed);

}  // namespace sc5::bench
