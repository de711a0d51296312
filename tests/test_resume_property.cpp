// test_resume_property.cpp - resumption over generated workbooks. For every workbook the output of one
// uninterrupted read (each sheet described, then read to its end break) is the reference; a read that
// the host stops after every cell, and a read that takes save points at random moments and returns to
// them later (in the same sheet or another, backwards or forwards), must produce exactly the reference's
// calls from wherever they stand: every cell with its format, alignment and value, every piece of text,
// every break and every sheet description. The host's column range varies from workbook to workbook and
// from sheet to sheet.
//
// A failure names the seed, the call index and both calls in describe() form; the seed alone replays it
// (random_workbook and the host's choices below draw from generators fixed by their definition).
#include <gtest/gtest.h>

#include <filter_session.h>
#include <sc5host.h>
#include <worksheet_builder.h>
#include <seeded_random.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using sc5::OutputCall;
using sc5::build::Bytes;

constexpr uint64_t kFirstSeed = 1;
constexpr uint64_t kWorkbooks = 600;

using sc5::test::filter;

// The host's own choices, the same for a seed on every machine.
using Choices = sc5::build::SeededRandom;

// The column range the host asks for on `sheet` of workbook `seed`: no answer at all (the filter keeps
// its full range), the whole range, a window that may reach past the sheet's columns, a single column,
// an empty range, or one that lies wholly beyond the columns.
std::optional<uint32_t> range_for(uint64_t seed, int sheet) {
    Choices c(seed * 0x100000001B3ull + static_cast<uint64_t>(sheet));
    switch (seed % 4) {
    case 0: return std::nullopt;
    case 1: return SC5_RANGE(0, 0xFFFF);
    default: break;
    }
    const uint16_t first = c.below(10);
    switch (c.below(6)) {
    case 0: return SC5_RANGE(first, first);
    case 1: return SC5_RANGE(first + 3, c.below(first + 3));  // last below first
    case 2: return SC5_RANGE(first + 20, first + 40);          // beyond every column
    default: return SC5_RANGE(first, first + c.below(12));
    }
}

// ---- one host over one workbook --------------------------------------------------------------------

bool is_end_break(const OutputCall& c) {
    return c.routine == SC5_SO_BREAK && (c.arg == SC5_BREAK_SHEET || c.arg == SC5_BREAK_LAST_SHEET);
}

// The shared session over one opened workbook, whose reads ask each sheet's range of the seed.
class Session : sc5::test::Session {
public:
    Session(const Bytes& bytes, uint64_t seed) : sc5::test::Session(bytes), seed_(seed) { EXPECT_EQ(inst.open(), 0); }
    // `answer` decides the host's answer to each break 4.
    void on_break(std::function<int32_t()> answer) {
        rec.on_break = [answer = std::move(answer)](const OutputCall&) { return answer(); };
    }
    std::vector<OutputCall> section() {
        inst.section();
        return take();
    }
    // One VwStreamRead with the range of the sheet the save block names; its calls without the query.
    std::vector<OutputCall> read() {
        rec.range = range_for(seed_, inst.save().sheet);
        inst.read();
        std::vector<OutputCall> calls = take();
        std::erase_if(calls, [](const OutputCall& c) { return c.routine == SC5_SO_QUERY; });
        return calls;
    }
    Sc5Save take_point() {
        inst.tell();
        return inst.save();
    }
    bool return_to(const Sc5Save& point) {
        inst.restore(point);
        return inst.seek() == 0;
    }
    // VwStreamOpen again on the same instance and file, wherever the instance stands.
    int32_t reopen() { return inst.open(); }
    int16_t sheet() const { return inst.save().sheet; }

private:
    uint64_t seed_;
};

// The reference: every sheet described and read without a stop, and each sheet's description on its own.
struct Reference {
    std::vector<OutputCall> calls;
    std::vector<std::vector<OutputCall>> sections;
};

// Empty calls when a read did not end its sheet.
Reference uninterrupted(const Bytes& bytes, uint64_t seed) {
    Session s(bytes, seed);
    Reference ref;
    for (int sheet = 0; sheet < 300; ++sheet) {
        ref.sections.push_back(s.section());
        ref.calls.insert(ref.calls.end(), ref.sections.back().begin(), ref.sections.back().end());
        const auto calls = s.read();
        ref.calls.insert(ref.calls.end(), calls.begin(), calls.end());
        if (calls.empty() || !is_end_break(calls.back())) {
            ADD_FAILURE() << "seed " << seed << ": a read that no host stopped did not end sheet " << sheet;
            return {};
        }
        if (calls.back().arg == SC5_BREAK_LAST_SHEET) return ref;
    }
    ADD_FAILURE() << "seed " << seed << ": more than 300 sheets";
    return {};
}

// Follows a reading against the reference from a position that returning to a save point may reset.
class Timeline {
public:
    Timeline(const std::vector<OutputCall>& ref, uint64_t seed) : ref_(ref), seed_(seed) {}

    // Checks `calls` as the continuation at the current position; false at the first difference.
    bool follow(const std::vector<OutputCall>& calls) {
        for (const OutputCall& call : calls) {
            if (pos_ >= ref_.size()) {
                failure_ = where() + ": a call after the end of the uninterrupted read\n  this read:     " +
                           call.describe();
                return false;
            }
            if (!(call == ref_[pos_])) {
                failure_ = where() + "\n  uninterrupted: " + ref_[pos_].describe() + "\n  this read:     " +
                           call.describe();
                return false;
            }
            ++pos_;
        }
        return true;
    }
    size_t pos() const { return pos_; }
    void jump(size_t pos) { pos_ = pos; }
    bool at_end() const { return pos_ == ref_.size(); }
    const std::string& failure() const { return failure_; }
    std::string where() const {
        size_t cells = 0;
        for (size_t i = 0; i < pos_ && i < ref_.size(); ++i)
            cells += ref_[i].routine == SC5_SO_BREAK && ref_[i].arg == SC5_BREAK_CELL;
        return "seed " + std::to_string(seed_) + ", call " + std::to_string(pos_) + " (cell " + std::to_string(cells) +
               ")";
    }

private:
    const std::vector<OutputCall>& ref_;
    uint64_t seed_;
    size_t pos_ = 0;
    std::string failure_;
};

// ---- what is measured over the run -----------------------------------------------------------------

struct Totals {
    uint64_t workbooks = 0, sheets = 0, cells = 0, positions = 0, total_bytes = 0;
    uint64_t max_cells = 0, max_bytes = 0;
    uint64_t points = 0, returns = 0, returns_to_other_sheets = 0;

    void add_workbook(const Bytes& file, const std::vector<OutputCall>& ref) {
        ++workbooks;
        uint64_t cells_here = 0;
        for (const OutputCall& c : ref) {
            sheets += is_end_break(c);
            positions += c.routine == SC5_SO_BREAK && c.arg == SC5_BREAK_CELL;
            const bool cell = c.routine == SC5_SO_TEXT_CELL ||
                              (c.routine == SC5_SO_DATA_CELL && c.data.cell_kind != SC5_CELL_EMPTY);
            cells_here += cell;
        }
        cells += cells_here;
        total_bytes += file.size();
        max_cells = std::max(max_cells, cells_here);
        max_bytes = std::max<uint64_t>(max_bytes, file.size());
    }
};

// Shapes by seed: the generator's default; wide rows with many next-cell records; narrow, tall sheets
// with many long texts.
sc5::build::RandomShape shape_for(uint64_t seed) {
    sc5::build::RandomShape shape;
    if (seed % 3 == 1) {
        shape.cols_max = 40;
        shape.cells_per_row_max = 30;
        shape.next_cell_ratio = 0.7;
    } else if (seed % 3 == 2) {
        shape.cols_max = 3;
        shape.rows_max = 80;
        shape.sheets_max = 6;
        shape.long_text_ratio = 0.4;
    }
    return shape;
}

Bytes workbook_bytes(uint64_t seed) { return sc5::build::random_workbook(seed, shape_for(seed)).build(); }

template <typename Fn>
void for_each_workbook(Totals& totals, Fn check) {
    for (uint64_t seed = kFirstSeed; seed < kFirstSeed + kWorkbooks; ++seed) {
        const Bytes bytes = workbook_bytes(seed);
        const Reference ref = uninterrupted(bytes, seed);
        ASSERT_FALSE(ref.calls.empty()) << "seed " << seed;
        totals.add_workbook(bytes, ref.calls);
        check(seed, bytes, ref);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

void report(const char* name, const Totals& t, std::chrono::steady_clock::duration took) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    std::printf("[ property ] %s: seeds %llu..%llu, %llu workbooks, %llu sheets, %llu cells (%llu positions), "
                "%llu bytes; largest %llu cells, %llu bytes; %llu save points, %llu returns (%llu to another "
                "sheet); %lld ms\n",
                name, static_cast<unsigned long long>(kFirstSeed),
                static_cast<unsigned long long>(kFirstSeed + kWorkbooks - 1),
                static_cast<unsigned long long>(t.workbooks), static_cast<unsigned long long>(t.sheets),
                static_cast<unsigned long long>(t.cells), static_cast<unsigned long long>(t.positions),
                static_cast<unsigned long long>(t.total_bytes), static_cast<unsigned long long>(t.max_cells),
                static_cast<unsigned long long>(t.max_bytes), static_cast<unsigned long long>(t.points),
                static_cast<unsigned long long>(t.returns), static_cast<unsigned long long>(t.returns_to_other_sheets),
                static_cast<long long>(ms));
}

// ---- the properties --------------------------------------------------------------------------------

TEST(ResumeProperty, StoppingAfterEveryCellGivesTheUninterruptedCalls) {
    const auto start = std::chrono::steady_clock::now();
    Totals totals;
    for_each_workbook(totals, [](uint64_t seed, const Bytes& bytes, const Reference& reference) {
        const std::vector<OutputCall>& ref = reference.calls;
        Session s(bytes, seed);
        s.on_break([] { return SC5_STOP; });
        Timeline timeline(ref, seed);
        bool need_section = true;
        for (size_t reads = 0; reads <= ref.size() && !timeline.at_end(); ++reads) {
            if (need_section) {
                ASSERT_TRUE(timeline.follow(s.section())) << timeline.failure();
                need_section = false;
            }
            const auto calls = s.read();
            ASSERT_TRUE(timeline.follow(calls)) << timeline.failure();
            // A stopped read returns right after the break of its one cell.
            const auto cell_breaks = std::count_if(calls.begin(), calls.end(), [](const OutputCall& c) {
                return c.routine == SC5_SO_BREAK && c.arg == SC5_BREAK_CELL;
            });
            ASSERT_LE(cell_breaks, 1) << timeline.where() << ": the read went on after the host stopped it";
            need_section = !calls.empty() && is_end_break(calls.back());
        }
        EXPECT_TRUE(timeline.at_end()) << timeline.where() << ": the stopped reads did not reach the end";
    });
    report("stop after every cell", totals, std::chrono::steady_clock::now() - start);
}

struct SavePoint {
    Sc5Save save;
    size_t pos;         // where the reference stands at this point
    bool need_section;  // taken after a sheet break, before the next sheet was described
};

TEST(ResumeProperty, ReturningToSavePointsGivesTheUninterruptedCallsFromThere) {
    const auto start = std::chrono::steady_clock::now();
    Totals totals;
    for_each_workbook(totals, [&totals](uint64_t seed, const Bytes& bytes, const Reference& reference) {
        const std::vector<OutputCall>& ref = reference.calls;
        Choices choose(~seed);
        Session s(bytes, seed);
        s.on_break([&choose] { return choose.one_in(6) ? SC5_STOP : 0; });
        Timeline timeline(ref, seed);
        std::vector<SavePoint> points;
        const int max_returns = 8;
        int returns = 0;
        bool need_section = true;
        auto take_point = [&] {
            points.push_back({s.take_point(), timeline.pos(), need_section});
            ++totals.points;
        };
        for (size_t steps = 0; steps < 20 * ref.size() + 100; ++steps) {
            if (need_section) {
                ASSERT_TRUE(timeline.follow(s.section())) << timeline.failure();
                need_section = false;
                if (choose.one_in(4)) take_point();
            }
            const auto calls = s.read();
            ASSERT_TRUE(timeline.follow(calls)) << timeline.failure();
            const bool ended = !calls.empty() && is_end_break(calls.back());
            const bool done = ended && calls.back().arg == SC5_BREAK_LAST_SHEET;
            need_section = ended && !done;
            if (!done && choose.one_in(3)) take_point();
            const bool go_back = !points.empty() && returns < max_returns && (done || choose.one_in(10));
            if (go_back) {
                const SavePoint& p = points[choose.below(points.size())];
                totals.returns_to_other_sheets += p.save.sheet != s.sheet();
                ++totals.returns;
                ++returns;
                ASSERT_TRUE(s.return_to(p.save)) << timeline.where() << ": VwStreamSeek failed";
                timeline.jump(p.pos);
                need_section = p.need_section;
                // A host may describe the sheet of the point again before it reads on.
                if (!need_section && choose.one_in(2)) {
                    const auto described = s.section();
                    const auto& want = reference.sections.at(static_cast<size_t>(p.save.sheet));
                    ASSERT_TRUE(described == want)
                        << timeline.where() << ": describing sheet " << p.save.sheet
                        << " again after returning gave other calls than its first description";
                }
                continue;
            }
            if (done) break;
        }
        EXPECT_TRUE(timeline.at_end()) << timeline.where() << ": the reading did not reach the end";
    });
    report("random save points", totals, std::chrono::steady_clock::now() - start);
    EXPECT_GT(totals.returns_to_other_sheets, 0u) << "no save point of another sheet was ever returned to";
}

// Reads on from where `s` stands to the end break after the last sheet, following the reference from
// the timeline's position; an empty string when every call agreed and the reference ended there too.
std::string read_to_end(Session& s, Timeline& timeline, bool need_section) {
    for (size_t reads = 0; reads < 100000; ++reads) {
        if (need_section && !timeline.follow(s.section())) return timeline.failure();
        const auto calls = s.read();
        if (!timeline.follow(calls)) return timeline.failure();
        const bool ended = !calls.empty() && is_end_break(calls.back());
        if (ended && calls.back().arg == SC5_BREAK_LAST_SHEET)
            return timeline.at_end() ? std::string() : timeline.where() + ": the last sheet ended early";
        need_section = ended;
    }
    return timeline.where() + ": the reading did not end";
}

// Reads `s` from its start until `cells` positions were delivered (stopping right after the last of
// them) or the workbook ended.
void read_cells(Session& s, uint64_t cells) {
    uint64_t seen = 0;
    s.on_break([&seen, cells] { return ++seen >= cells ? SC5_STOP : 0; });
    bool need_section = true;
    while (seen < cells) {
        if (need_section) s.section();
        const auto calls = s.read();
        const bool ended = !calls.empty() && is_end_break(calls.back());
        if (ended && calls.back().arg == SC5_BREAK_LAST_SHEET) break;
        need_section = ended;
    }
    s.on_break([] { return 0; });
}

TEST(ResumeProperty, APointGoesOnAlikeOnAnotherInstanceAndOnAReopenedOne) {
    // A save point is taken on one instance and returned to on three others of the same file: a fresh
    // one, one that read the whole workbook and was then opened again, and one opened again while it
    // stood somewhere after a random number of cells, often in a later sheet whose settings it had
    // loaded. Each must go on exactly as the uninterrupted read; a reopened instance read from its start
    // must give the whole reference.
    const auto start = std::chrono::steady_clock::now();
    Totals totals;
    for_each_workbook(totals, [&totals](uint64_t seed, const Bytes& bytes, const Reference& reference) {
        const std::vector<OutputCall>& ref = reference.calls;
        const uint64_t positions = static_cast<uint64_t>(std::count_if(ref.begin(), ref.end(), [](const OutputCall& c) {
            return c.routine == SC5_SO_BREAK && c.arg == SC5_BREAK_CELL;
        }));
        Choices choose(seed * 7 + 3);

        // The points: taken at random moments of a reading that the host stops now and then.
        Session taker(bytes, seed);
        taker.on_break([&choose] { return choose.one_in(4) ? SC5_STOP : 0; });
        Timeline timeline(ref, seed);
        std::vector<SavePoint> points;
        bool need_section = true;
        for (size_t reads = 0; reads < ref.size() + 10 && points.size() < 6; ++reads) {
            if (need_section) {
                ASSERT_TRUE(timeline.follow(taker.section())) << timeline.failure();
                if (choose.one_in(3)) points.push_back({taker.take_point(), timeline.pos(), false});
            }
            const auto calls = taker.read();
            ASSERT_TRUE(timeline.follow(calls)) << timeline.failure();
            const bool ended = !calls.empty() && is_end_break(calls.back());
            if (ended && calls.back().arg == SC5_BREAK_LAST_SHEET) break;
            need_section = ended;
            if (choose.one_in(2)) points.push_back({taker.take_point(), timeline.pos(), need_section});
        }
        totals.points += points.size();

        Session read_through(bytes, seed);
        read_cells(read_through, UINT64_MAX);
        ASSERT_EQ(read_through.reopen(), 0) << "seed " << seed;
        Timeline again(ref, seed);
        const std::string from_start = read_to_end(read_through, again, true);
        ASSERT_TRUE(from_start.empty()) << "reopened after the whole workbook, read from its start: " << from_start;

        for (const SavePoint& p : points) {
            Session fresh(bytes, seed);
            Session reopened(bytes, seed);
            read_cells(reopened, UINT64_MAX);
            Session moved(bytes, seed);
            read_cells(moved, 1 + choose.below(positions + 1));
            const int16_t moved_to = moved.sheet();
            ASSERT_EQ(reopened.reopen(), 0);
            ASSERT_EQ(moved.reopen(), 0);
            const struct {
                const char* what;
                Session& s;
            } receivers[] = {{"another instance", fresh},
                             {"an instance reopened after the whole workbook", reopened},
                             {"an instance reopened in sheet", moved}};
            for (const auto& r : receivers) {
                SCOPED_TRACE(std::string(r.what) + (&r.s == &moved ? " " + std::to_string(moved_to) : "") +
                             ", point in sheet " + std::to_string(p.save.sheet));
                ASSERT_TRUE(r.s.return_to(p.save)) << "VwStreamSeek failed";
                Timeline t(ref, seed);
                t.jump(p.pos);
                const std::string fault = read_to_end(r.s, t, p.need_section);
                ASSERT_TRUE(fault.empty()) << fault;
                ++totals.returns;
                totals.returns_to_other_sheets += p.save.sheet != 0;
            }
        }
    });
    report("points on other and reopened instances", totals, std::chrono::steady_clock::now() - start);
    EXPECT_GT(totals.returns_to_other_sheets, 0u) << "no point beyond the first sheet was ever returned to";
}

// What is wrong with a data-cell record, or nothing: it sets only the fields of its kind, every other
// byte is 0, its alignment is a number alignment code, and an error cell carries a double only when
// that double is not finite.
std::string data_cell_fault(const DataCell& d) {
    if (d.cell_kind != SC5_CELL_NUMBER && d.cell_kind != SC5_CELL_EMPTY && d.cell_kind != SC5_CELL_ERROR)
        return "unknown cell kind";
    DataCell want;
    std::memset(&want, 0, sizeof want);
    want.rec_size = 32;
    want.cell_kind = d.cell_kind;
    if (d.cell_kind == SC5_CELL_NUMBER) {
        want.display_type = d.display_type;
        want.display_flags = d.display_flags;
        want.display_detail = d.display_detail;
    }
    if (d.cell_kind != SC5_CELL_EMPTY) {
        want.alignment = d.alignment;
        std::memcpy(want.value, d.value, sizeof want.value);
        if (d.alignment > 2) return "alignment code above 2";
    }
    if (d.cell_kind == SC5_CELL_ERROR) {
        const bool no_value = std::all_of(d.value, d.value + 8, [](uint8_t b) { return b == 0; });
        const bool non_finite = (d.value[7] & 0x7F) == 0x7F && (d.value[6] & 0xF0) == 0xF0;
        if (!no_value && !non_finite) return "an error cell with a finite double";
    }
    if (std::memcmp(&d, &want, sizeof want) != 0) return "a byte outside the fields of its kind is set";
    return {};
}

// What is wrong with call i, a text cell or a further piece, or nothing: the record's size and reserved
// field, its alignment code, pieces of at most 128 characters, full pieces before a further one, and
// the more flag 1 exactly when a further piece follows.
std::string text_fault(const std::vector<OutputCall>& calls, size_t i) {
    const OutputCall& c = calls[i];
    if (c.routine == SC5_SO_TEXT_CELL) {
        if (c.text_cell.rec_size != 6 || c.text_cell.reserved != 0) return "text-cell record not 6, x, 0";
        if (c.text_cell.alignment > 3) return "alignment code above 3";
    }
    const bool piece_follows = i + 1 < calls.size() && calls[i + 1].routine == SC5_SO_MORE_TEXT;
    if (c.arg > 128) return "a piece over 128 characters";
    if (c.arg2 != (piece_follows ? 1u : 0u)) return "the more flag does not tell whether a piece follows";
    if (piece_follows && c.arg != 128) return "a piece shorter than 128 before a further one";
    return {};
}

TEST(ResumeProperty, RecordsCarryOnlyTheFieldsOfTheirKind) {
    Totals totals;
    for_each_workbook(totals, [](uint64_t seed, const Bytes&, const Reference& reference) {
        const std::vector<OutputCall>& ref = reference.calls;
        for (size_t i = 0; i < ref.size(); ++i) {
            std::string fault;
            if (ref[i].routine == SC5_SO_DATA_CELL) fault = data_cell_fault(ref[i].data);
            if (ref[i].routine == SC5_SO_TEXT_CELL || ref[i].routine == SC5_SO_MORE_TEXT) fault = text_fault(ref, i);
            ASSERT_TRUE(fault.empty()) << "seed " << seed << ", call " << i << ": " << fault << "\n  "
                                       << ref[i].describe();
        }
    });
}

}  // namespace
