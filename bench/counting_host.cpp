// counting_host.cpp - output routines that count, and the read patterns built on them.
#include "counting_host.h"

#include <cstring>

namespace sc5::bench {

namespace {

// The 64-bit FNV prime. fold() applies FNV-1a, xor first and then multiply, so the digest depends
// on the order of the bytes as well as their values; the multiplication wraps modulo 2^64.
constexpr uint64_t kFnvPrime = 1099511628211ULL;

// The first user word is the address that install_counting_routines passed to SetUser, so the
// HostState must stay where it is for as long as the instance can call these routines.
HostState& host(SoWord user1) { return *reinterpret_cast<HostState*>(user1); }

void fold(uint64_t& digest, const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) digest = (digest ^ p[i]) * kFnvPrime;
}

// Into the digest that the read patterns reset and into the one of the whole run.
void fold(Tally& tally, const void* bytes, size_t n) {
    fold(tally.digest, bytes, n);
    fold(tally.whole_digest, bytes, n);
}

template <Routines kind>
int32_t on_break(uint16_t brk, uint32_t, SoWord user1, SoWord) {
    HostState& h = host(user1);
    // Any break other than a cell's is only recorded; read_call takes a nonzero end_break as the
    // end of the section or of the workbook.
    if (brk != SC5_BREAK_CELL) {
        h.end_break = brk;
        return 0;
    }
    // The count goes up before the test, so with a limit of 10 the 11th cell break stops the read
    // and leaves the count at 11, which read_to_end reports as failure.
    if (++h.tally.cell_breaks > h.cell_limit) return SC5_STOP;
    // A stop_every of 0 never stops here. The counter runs on across sheets: with 100, a sheet of
    // 250 cells leaves 50, and the next sheet first stops after its 50th cell.
    if (h.stop_every != 0 && ++h.since_stop == h.stop_every) {
        h.since_stop = 0;
        return SC5_STOP;
    }
    return 0;
}

template <Routines kind>
int32_t on_data_cell(const DataCell* cell, SoWord user1, SoWord) {
    HostState& h = host(user1);
    if (cell->cell_kind == SC5_CELL_EMPTY)
        ++h.tally.empty_cells;
    else
        ++h.tally.data_cells;
    if constexpr (kind == Routines::Digest) {
        // An empty cell defines only its size and kind.
        if (cell->cell_kind == SC5_CELL_EMPTY)
            fold(h.tally, cell, 4);
        else
            fold(h.tally, cell, sizeof *cell);
    }
    return 0;
}

template <Routines kind>
int32_t on_text_cell(const TextCell* cell, uint16_t count, const char* text, uint16_t, SoWord user1, SoWord) {
    HostState& h = host(user1);
    // A text arriving in pieces of 200, 200 and 50 bytes counts as one text cell, three pieces and
    // 450 bytes, the later two added by on_more_text.
    ++h.tally.text_cells;
    ++h.tally.text_pieces;
    h.tally.text_bytes += count;
    if constexpr (kind == Routines::Digest) {
        fold(h.tally, cell, sizeof *cell);
        fold(h.tally, text, count);
    }
    return 0;
}

template <Routines kind>
int32_t on_more_text(uint16_t count, const char* text, uint16_t, SoWord user1, SoWord) {
    HostState& h = host(user1);
    ++h.tally.text_pieces;
    h.tally.text_bytes += count;
    if constexpr (kind == Routines::Digest) fold(h.tally, text, count);
    return 0;
}

int32_t on_column(const ColumnDesc*, SoWord user1, SoWord) {
    ++host(user1).tally.columns;
    return 0;
}

int32_t on_query(uint16_t request, uint32_t* range, SoWord user1, SoWord) {
    // Other requests leave the caller's range untouched.
    if (request == 1) *range = host(user1).range;
    return 0;
}

template <Routines kind>
SoRoutine routine_of(int16_t number) {
    switch (number) {
    case SC5_SO_BREAK: return reinterpret_cast<SoRoutine>(&on_break<kind>);
    case SC5_SO_DATA_CELL: return reinterpret_cast<SoRoutine>(&on_data_cell<kind>);
    case SC5_SO_TEXT_CELL: return reinterpret_cast<SoRoutine>(&on_text_cell<kind>);
    case SC5_SO_MORE_TEXT: return reinterpret_cast<SoRoutine>(&on_more_text<kind>);
    // Columns and queries add nothing to the digest, so one version serves both kinds.
    case SC5_SO_COLUMN: return reinterpret_cast<SoRoutine>(&on_column);
    case SC5_SO_QUERY: return reinterpret_cast<SoRoutine>(&on_query);
    default: return nullptr;
    }
}

const int16_t kCounted[] = {SC5_SO_BREAK,    SC5_SO_DATA_CELL, SC5_SO_TEXT_CELL,
                            SC5_SO_MORE_TEXT, SC5_SO_COLUMN,    SC5_SO_QUERY};

}  // namespace

SoRoutine counting_routine(int16_t number, Routines kind) {
    return kind == Routines::Digest ? routine_of<Routines::Digest>(number) : routine_of<Routines::Count>(number);
}

void install_counting_routines(Instance& inst, HostState& state, Routines kind) {
    const FilterApi& api = inst.api();
    for (int16_t number : kCounted) api.SetSoRtn(number, counting_routine(number, kind), inst.proc());
    api.SetUser(reinterpret_cast<SoWord>(&state), 0, inst.proc());
}

CountingReader::CountingReader(std::shared_ptr<FilterLibrary> lib, TestFile& file, Routines kind)
    : inst_(std::move(lib), file.handle(), unused_sink_, {}) {
    // Installed before open(), so that any output call made during the opening already reaches
    // state_.
    install_counting_routines(inst_, state_, kind);
    open_result_ = inst_.open();
}

bool CountingReader::read_call() {
    // Cleared first, or the break that ended the previous section would make this read look
    // finished too.
    state_.end_break = 0;
    inst_.read();
    return state_.end_break != 0;
}

bool CountingReader::read_to_end(uint64_t max_cells) {
    // The limit is relative to the cells already counted: 500 counted and 1000 allowed gives 1500.
    // UINT64_MAX is kept as it is because the sum would wrap.
    const uint64_t limit = max_cells == UINT64_MAX ? UINT64_MAX : state_.tally.cell_breaks + max_cells;
    state_.cell_limit = limit;
    for (;;) {
        inst_.section();
        for (;;) {
            const uint64_t before = state_.tally.cell_breaks;
            if (read_call()) break;
            // A read that neither ended nor delivered a cell would repeat forever, so it counts as
            // failure, as does passing the limit.
            if (state_.tally.cell_breaks == before || state_.tally.cell_breaks > limit) return false;
        }
        // A sheet break means another section follows; any other ends the read.
        if (state_.end_break != SC5_BREAK_SHEET) return true;
    }
}

uint64_t host_file_calls(const TestFile& file) {
    return file.calls(FileOp::Read) + file.calls(FileOp::Seek) + file.calls(FileOp::Tell);
}

SavePointRun read_with_save_points(CountingReader& reader, uint64_t positions, uint32_t every, uint32_t returns,
                                   uint64_t seed) {
    SavePointRun run;
    Instance& inst = reader.instance();
    HostState& h = reader.state();
    h.stop_every = every;
    h.since_stop = 0;

    // First pass: a save point at every stop, and the digest of the cells that each one is followed by
    // up to the next stop or the sheet break.
    std::vector<Sc5Save> saves;
    std::vector<uint64_t> followed_by;
    // The division requires a nonzero `every`.
    saves.reserve(positions / every + 256);
    followed_by.reserve(positions / every + 256);
    const uint64_t start_cells = h.tally.delivered();
    bool pending = false;
    for (bool more = true; more;) {
        inst.section();
        for (;;) {
            const uint64_t before = h.tally.cell_breaks;
            h.tally.digest = kDigestStart;
            const bool ended = reader.read_call();
            // A read's digest belongs to the save point made just before it. With `every` 100, the
            // first read stops at cell 100 and makes save 0; the second covers cells 101 to 200
            // and fills followed_by[0].
            if (pending) followed_by.back() = h.tally.digest;
            pending = false;
            if (ended) break;
            if (h.tally.cell_breaks == before || h.tally.delivered() - start_cells > positions) {
                run.ok = false;
                return run;
            }
            inst.tell();
            saves.push_back(inst.save());
            followed_by.push_back(0);
            pending = true;
        }
        more = h.end_break == SC5_BREAK_SHEET;
    }
    run.save_points = saves.size();
    run.cells_first_pass = h.tally.delivered() - start_cells;
    // Taken before the returns, whose cells are folded into whole_digest as well.
    run.first_pass_digest = h.tally.whole_digest;
    // Without a save point the modulo below would divide by zero.
    if (saves.empty()) return run;

    // Returns: put back a random earlier save point and read on to its next stop.
    uint64_t state = seed;
    const uint64_t before_returns = h.tally.delivered();
    for (uint32_t i = 0; i < returns; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The upper 31 bits are used because the low bits of a generator modulo 2^64 repeat with
        // short periods.
        const size_t k = static_cast<size_t>((state >> 33) % saves.size());
        inst.restore(saves[k]);
        inst.seek();
        // The save was made just after a stop had zeroed this counter, so the replay must start
        // from zero to cover the same cells.
        h.since_stop = 0;
        h.tally.digest = kDigestStart;
        reader.read_call();
        if (h.tally.digest != followed_by[k]) ++run.mismatches;
    }
    run.cells_after_returns = h.tally.delivered() - before_returns;
    return run;
}

}  // namespace sc5::bench
