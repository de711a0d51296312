// test_fault_injection.cpp - host file failures during a whole read of a three-sheet workbook. Every
// Read and every Seek that a full read makes is failed in turn, once and from then on, and every run
// must end with the workbook's sheets in order, exactly the clean output up to the failing call, and
// after it only what the reader's rule for failures allows: a failed read is the end of the file.
//
// What can follow a Read that fails from then on: the sheet being read ends at once. At most the one
// unit the reader was inside may differ from the clean one (a cell whose record was cut, which comes as
// an empty cell without its break 4, or a sheet description whose settings were cut); the sheet's end
// break follows; every later sheet is described
// from the file header alone (the reader finds no settings) and ends at once without a cell.
//
// A Seek that fails once changes nothing: every refill positions the host file again. Tell is never
// called by the reader; a host that reads the file through its character stream first makes the stream
// call it once per refill, and a failing Tell only costs the stream a positioning.
//
// The cell lane refills the buffer itself for a cell record that crosses the buffer's end; under every
// fault and with short reads, the host sees the very calls, in the very order, of a build without the
// lane, which reads every cell through the general walk.
#include <gtest/gtest.h>

#include <filter_session.h>
#include <sc5host.h>
#include <worksheet_builder.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using sc5::FileOp;
using sc5::TestFile;
using sc5::OutputCall;
using sc5::build::Bytes;

using sc5::test::filter;

// The fixture: three sheets with settings, foreign records, next-cell records and long texts, large
// enough that a full read refills the reader's buffer many times.
sc5::build::Workbook fixture() {
    sc5::build::RandomShape shape;
    shape.sheets_min = shape.sheets_max = 3;
    shape.rows_min = 40;
    shape.rows_max = 60;
    shape.cells_per_row_max = 10;
    shape.cols_max = 10;
    return sc5::build::random_workbook(2024, shape);
}

// Keeps every output call but the query (whose number follows the reads, not the file) and, for each,
// how many calls of `op` the host file had served when it came.
class Tracker : public sc5::OutputSink {
public:
    Tracker(const TestFile& file, FileOp op) : file_(file), op_(op) {}
    std::vector<OutputCall> calls;
    std::vector<uint64_t> served;
    int32_t on_call(const OutputCall& call) override {
        calls.push_back(call);
        served.push_back(file_.calls(op_));
        return 0;
    }

private:
    const TestFile& file_;
    FileOp op_;
};

struct Fault {
    FileOp op;
    uint64_t nth;
    bool sticky;
};

// What a viewer got from one whole read.
struct Outcome {
    int32_t opened = -2;
    int sheets = 0;
    std::string error;  // the read did not end
    std::vector<OutputCall> calls;
    std::vector<uint64_t> served;
    uint64_t reads = 0, seeks = 0, tells = 0;
    uint64_t open_reads = 0;  // Reads that VwStreamOpen made
};

// Streams the whole workbook; each VwStreamRead must end its sheet (the host never stops it).
Outcome run(const Bytes& bytes, std::optional<Fault> fault, bool sniff_first = false) {
    TestFile file(bytes);
    if (fault) file.fail_call(fault->op, fault->nth, fault->sticky);
    Tracker tracker(file, fault ? fault->op : FileOp::Read);
    Outcome out;
    {
        sc5::Instance inst(filter(), file.handle(), tracker);
        if (sniff_first) {
            // The host looks at the whole file through the stream it was handed, then rewinds it.
            CharStream* s = inst.stream();
            Bytes seen;
            for (int b; (b = (--s->left >= 0) ? *s->ptr++ : inst.api().CharFill(s)) >= 0;) seen.push_back((uint8_t)b);
            EXPECT_EQ(seen, bytes);
            inst.api().CharSeek(s, 0, 0);
        }
        out.opened = inst.open();
        out.open_reads = file.calls(FileOp::Read);
        if (out.opened == 0) {
            try {
                out.sheets = sc5::read_workbook(inst, 1);
            } catch (const std::exception& e) {
                out.error = e.what();
            }
        }
    }
    out.calls = std::move(tracker.calls);
    out.served = std::move(tracker.served);
    out.reads = file.calls(FileOp::Read);
    out.seeks = file.calls(FileOp::Seek);
    out.tells = file.calls(FileOp::Tell);
    return out;
}

// ---- the output as units: sheet descriptions, cells with their break, end breaks ------------------

// Cut: the empty cell the filter sends for a cell whose record the end of the file cut, with no break 4:
// the sheet's end break follows at once.
enum class Kind { Description, Cell, Cut, End };
struct Unit {
    Kind kind;
    size_t begin, end;  // the unit's calls
};

bool is_break(const OutputCall& c, uint32_t kind) { return c.routine == SC5_SO_BREAK && c.arg == kind; }

// Splits the calls into units; an empty result with *error set when they do not split.
std::vector<Unit> units_of(const std::vector<OutputCall>& calls, std::string* error) {
    std::vector<Unit> units;
    size_t i = 0;
    auto fail = [&](const std::string& why) {
        *error = why + " at call " + std::to_string(i) + (i < calls.size() ? ": " + calls[i].describe() : "");
        return std::vector<Unit>{};
    };
    while (i < calls.size()) {
        const size_t begin = i;
        const OutputCall& c = calls[i];
        if (c.routine == SC5_SO_SECTION_TYPE) {
            if (i + 2 >= calls.size() || calls[i + 1].routine != SC5_SO_DATE_BASE ||
                calls[i + 2].routine != SC5_SO_COLUMNS_BEGIN)
                return fail("a description that does not begin with 26, 28, 20");
            i += 3;
            while (i < calls.size() && calls[i].routine == SC5_SO_COLUMN) ++i;
            if (i == begin + 3 || i == calls.size() || calls[i].routine != SC5_SO_COLUMNS_END)
                return fail("a description without columns or without 24");
            units.push_back({Kind::Description, begin, ++i});
        } else if (c.routine == SC5_SO_DATA_CELL || c.routine == SC5_SO_TEXT_CELL) {
            bool more = c.routine == SC5_SO_TEXT_CELL && c.arg2 == 1;
            ++i;
            while (more) {
                if (i == calls.size() || calls[i].routine != SC5_SO_MORE_TEXT) return fail("a text without its further piece");
                more = calls[i++].arg2 == 1;
            }
            const bool ends_sheet = i < calls.size() && (is_break(calls[i], SC5_BREAK_SHEET) || is_break(calls[i], SC5_BREAK_LAST_SHEET));
            if (ends_sheet && c.routine == SC5_SO_DATA_CELL && c.data.cell_kind == SC5_CELL_EMPTY) {
                units.push_back({Kind::Cut, begin, i});  // the end break follows as a unit of its own
                continue;
            }
            if (i == calls.size() || !is_break(calls[i], SC5_BREAK_CELL)) return fail("a cell without its break 4");
            units.push_back({Kind::Cell, begin, ++i});
        } else if (is_break(c, SC5_BREAK_SHEET) || is_break(c, SC5_BREAK_LAST_SHEET)) {
            units.push_back({Kind::End, begin, ++i});
        } else {
            return fail("a call out of place");
        }
    }
    return units;
}

// Each sheet: its description, its cells, its end break; 3 for every sheet but the last, which has 2.
std::string shape_error(const std::vector<Unit>& units, const std::vector<OutputCall>& calls, int sheets) {
    int seen = 0;
    bool in_sheet = false;
    for (size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        switch (u.kind) {
        case Kind::Description:
            if (in_sheet) return "a description inside sheet " + std::to_string(seen - 1);
            in_sheet = true;
            ++seen;
            break;
        case Kind::Cell:
            if (!in_sheet) return "a cell outside a sheet";
            break;
        case Kind::Cut:
            if (!in_sheet) return "a cell outside a sheet";
            if (i + 1 == units.size() || units[i + 1].kind != Kind::End) return "a cut cell that does not end its sheet";
            break;
        case Kind::End: {
            if (!in_sheet) return "an end break outside a sheet";
            const uint32_t want = seen == sheets ? SC5_BREAK_LAST_SHEET : SC5_BREAK_SHEET;
            if (calls[u.begin].arg != want) return "sheet " + std::to_string(seen - 1) + " ends with the wrong break";
            in_sheet = false;
            break;
        }
        }
    }
    if (in_sheet || seen != sheets) return "not every sheet was described and ended";
    return "";
}

bool same_unit(const Outcome& a, const Unit& ua, const Outcome& b, const Unit& ub) {
    if (ua.kind != ub.kind || ua.end - ua.begin != ub.end - ub.begin) return false;
    for (size_t i = 0; i < ua.end - ua.begin; ++i)
        if (!(a.calls[ua.begin + i] == b.calls[ub.begin + i])) return false;
    return true;
}

// A sheet described from the file header alone: every column up to the header's last, width 9.
std::vector<OutputCall> header_description(int16_t header_cols) {
    const int last = header_cols > 0 ? header_cols - 1 : 0;
    std::vector<OutputCall> calls(3);
    calls[0].routine = SC5_SO_SECTION_TYPE;
    calls[0].arg = 1;
    calls[1].routine = SC5_SO_DATE_BASE;
    calls[1].arg = SC5_DATE_BASE;
    calls[1].arg2 = 1;
    calls[2].routine = SC5_SO_COLUMNS_BEGIN;
    for (int c = 0; c <= last; ++c) {
        OutputCall col;
        col.routine = SC5_SO_COLUMN;
        col.column.width = 9;
        const std::string name = c < 26 ? std::string(1, char('A' + c)) : std::string{char('A' + c / 26 - 1), char('A' + c % 26)};
        std::strcpy(col.column.name, name.c_str());
        calls.push_back(col);
    }
    calls.emplace_back().routine = SC5_SO_COLUMNS_END;
    return calls;
}

// Everything the filter delivered before the failing call came is exactly the clean output.
void expect_clean_until_failure(const Outcome& got, const Outcome& clean, uint64_t nth) {
    size_t before = 0;
    while (before < got.calls.size() && got.served[before] < nth) ++before;
    ASSERT_LE(before, clean.calls.size());
    for (size_t i = 0; i < before; ++i)
        ASSERT_EQ(got.calls[i], clean.calls[i]) << "call " << i << " before the failure: " << got.calls[i].describe()
                                                << " instead of " << clean.calls[i].describe();
}

class FaultInjection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto wb = fixture();
        bytes_ = new Bytes(wb.build());
        header_cols_ = wb.cols;
        clean_ = new Outcome(run(*bytes_, std::nullopt));
    }
    static void TearDownTestSuite() {
        delete bytes_;
        delete clean_;
    }

    // The clean read is itself sound and makes the calls the fault points are counted over.
    void SetUp() override {
        ASSERT_EQ(clean_->opened, 0);
        ASSERT_EQ(clean_->sheets, 3);
        ASSERT_TRUE(clean_->error.empty()) << clean_->error;
        std::string error;
        const auto units = units_of(clean_->calls, &error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(shape_error(units, clean_->calls, 3), "");
        ASSERT_GT(clean_->reads, 20u) << "the fixture should span many buffers";
    }

    // A faulty run that ended with every sheet in order; returns its units.
    std::vector<Unit> sound_units(const Outcome& got, const std::string& where) {
        EXPECT_TRUE(got.error.empty()) << where << ": " << got.error;
        EXPECT_EQ(got.sheets, clean_->sheets) << where;
        std::string error;
        const auto units = units_of(got.calls, &error);
        EXPECT_TRUE(error.empty()) << where << ": " << error;
        EXPECT_EQ(shape_error(units, got.calls, got.sheets), "") << where;
        return units;
    }

    static inline Bytes* bytes_ = nullptr;
    static inline int16_t header_cols_ = 0;
    static inline Outcome* clean_ = nullptr;
};

TEST_F(FaultInjection, ReadFailingFromThenOnEndsTheFileThere) {
    const auto clean_units = [] {
        std::string e;
        return units_of(clean_->calls, &e);
    }();
    const auto header_only = header_description(header_cols_);
    int refused = 0;
    // One position past the clean read's last Read: a fault that never fires changes nothing.
    for (uint64_t n = 1; n <= clean_->reads + 1; ++n) {
        SCOPED_TRACE("Read " + std::to_string(n) + " of " + std::to_string(clean_->reads) + " fails from then on");
        const Outcome got = run(*bytes_, Fault{FileOp::Read, n, true});
        if (got.opened != 0) {
            // The file ended before the directory had been read whole.
            EXPECT_EQ(got.opened, -2);
            EXPECT_TRUE(got.calls.empty());
            EXPECT_LE(n, clean_->open_reads);
            ++refused;
            continue;
        }
        const auto units = sound_units(got, "read");
        expect_clean_until_failure(got, *clean_, n);
        if (n > clean_->reads) {
            EXPECT_EQ(got.calls, clean_->calls);
            continue;
        }
        size_t k = 0;
        while (k < units.size() && k < clean_units.size() && same_unit(got, units[k], *clean_, clean_units[k])) ++k;
        for (size_t i = k; i < units.size(); ++i) {
            const Unit& u = units[i];
            if (u.kind == Kind::Cell || u.kind == Kind::Cut) {
                EXPECT_EQ(i, k) << "a cell after the end of the file: " << got.calls[u.begin].describe();
            } else if (u.kind == Kind::Description && i > k) {
                const std::vector<OutputCall> d(got.calls.begin() + (long)u.begin, got.calls.begin() + (long)u.end);
                EXPECT_EQ(d, header_only) << "a sheet after the end of the file is described from the header alone";
            }
        }
    }
    EXPECT_LT(refused, (int)clean_->reads);
    std::printf("[ fault points ] Read from then on: %llu positions, %d refused at open\n",
                (unsigned long long)clean_->reads + 1, refused);
}

TEST_F(FaultInjection, ReadFailingOnceEndsEveryRunSoundly) {
    for (uint64_t n = 1; n <= clean_->reads; ++n) {
        SCOPED_TRACE("Read " + std::to_string(n) + " fails once");
        const Outcome got = run(*bytes_, Fault{FileOp::Read, n, false});
        if (got.opened != 0) {
            EXPECT_EQ(got.opened, -2);
            EXPECT_TRUE(got.calls.empty());
            EXPECT_LE(n, clean_->open_reads);
            continue;
        }
        sound_units(got, "read");
        expect_clean_until_failure(got, *clean_, n);
    }
    std::printf("[ fault points ] Read once: %llu positions\n", (unsigned long long)clean_->reads);
}

TEST_F(FaultInjection, SeekFailingOnceChangesNothing) {
    ASSERT_GT(clean_->seeks, 0u);
    for (uint64_t n = 1; n <= clean_->seeks; ++n) {
        SCOPED_TRACE("Seek " + std::to_string(n) + " fails once");
        const Outcome got = run(*bytes_, Fault{FileOp::Seek, n, false});
        ASSERT_EQ(got.opened, 0);
        EXPECT_TRUE(got.error.empty()) << got.error;
        EXPECT_EQ(got.sheets, clean_->sheets);
        EXPECT_EQ(got.calls, clean_->calls);
    }
    std::printf("[ fault points ] Seek once: %llu positions\n", (unsigned long long)clean_->seeks);
}

// From a failed Seek on, the host file goes on from wherever it stands: what the reader gets is not
// what it positioned for, but every run still ends soundly.
TEST_F(FaultInjection, SeekFailingFromThenOnEndsEveryRunSoundly) {
    for (uint64_t n = 1; n <= clean_->seeks; ++n) {
        SCOPED_TRACE("Seek " + std::to_string(n) + " fails from then on");
        const Outcome got = run(*bytes_, Fault{FileOp::Seek, n, true});
        if (got.opened != 0) {
            EXPECT_EQ(got.opened, -2);
            EXPECT_TRUE(got.calls.empty());
            continue;
        }
        sound_units(got, "seek");
        expect_clean_until_failure(got, *clean_, n);
    }
    std::printf("[ fault points ] Seek from then on: %llu positions\n", (unsigned long long)clean_->seeks);
}

TEST_F(FaultInjection, TellIsNotNeededByTheReader) {
    EXPECT_EQ(clean_->tells, 0u);
    const Outcome got = run(*bytes_, Fault{FileOp::Tell, 1, true});
    EXPECT_EQ(got.calls, clean_->calls);
}

TEST_F(FaultInjection, TellFailingInTheCharacterStreamOnlyCostsAPositioning) {
    const Outcome sniffed = run(*bytes_, std::nullopt, true);
    ASSERT_EQ(sniffed.calls, clean_->calls);
    ASSERT_GT(sniffed.tells, 2u);
    for (bool sticky : {false, true})
        for (uint64_t n = 1; n <= sniffed.tells; ++n) {
            SCOPED_TRACE("Tell " + std::to_string(n) + (sticky ? " fails from then on" : " fails once"));
            const Outcome got = run(*bytes_, Fault{FileOp::Tell, n, sticky}, true);
            EXPECT_EQ(got.calls, clean_->calls);
            EXPECT_GT(got.seeks, sniffed.seeks);
        }
    std::printf("[ fault points ] Tell in the character stream: %llu positions, once and from then on\n",
                (unsigned long long)sniffed.tells);
}


// ---- the lane's refills against the general walk's -------------------------------------------------

// The filter built without its lane: every cell through the general walk.
std::shared_ptr<sc5::FilterLibrary> walk_filter() {
    static const std::shared_ptr<sc5::FilterLibrary> lib = sc5::FilterLibrary::load(SC5_WALK_FILTER_PATH);
    return lib;
}

// Every host file call and every output call, in the order they came.
class CallLog : public sc5::OutputSink {
public:
    explicit CallLog(const TestFile& file) : file_(file) {}
    std::vector<std::string> calls;
    int stop_every = 0;
    int32_t on_call(const OutputCall& call) override {
        take_file_calls();
        calls.push_back(call.describe());
        return stop_every && call.routine == SC5_SO_BREAK && call.arg == SC5_BREAK_CELL && ++cells_ % stop_every == 0
                   ? SC5_STOP
                   : 0;
    }
    void take_file_calls() {
        for (; taken_ < file_.log().size(); ++taken_) {
            const sc5::FileCall& f = file_.log()[taken_];
            calls.push_back("file " + std::to_string((int)f.op) + " " + std::to_string(f.a) + " " + std::to_string(f.b) +
                            " -> " + std::to_string(f.result));
        }
    }

private:
    const TestFile& file_;
    size_t taken_ = 0;
    int cells_ = 0;
};

struct Reading {
    std::optional<Fault> fault;
    uint32_t read_limit;  // bytes a Read gives at most (0: as many as asked)
    int stop_every;       // cells (0: no stops); a save point is taken at every stop
};

// A whole read of every sheet through `lib`, as the host sees it: every host file call and output call,
// and the save block after every VwStreamRead.
std::vector<std::string> host_calls(const std::shared_ptr<sc5::FilterLibrary>& lib, const Bytes& bytes, const Reading& r) {
    TestFile file(bytes);
    file.set_logging(true);
    file.set_read_limit(r.read_limit);
    if (r.fault) file.fail_call(r.fault->op, r.fault->nth, r.fault->sticky);
    CallLog log(file);
    log.stop_every = r.stop_every;
    sc5::Instance inst(lib, file.handle(), log);
    if (inst.open() != 0) {
        log.take_file_calls();
        log.calls.push_back("not opened");
        return log.calls;
    }
    for (int sheet = 0; sheet < 300 && inst.last_end_break() != SC5_BREAK_LAST_SHEET; ++sheet) {
        inst.section();
        const uint64_t ends = inst.end_breaks();
        for (int reads = 0; inst.end_breaks() == ends; ++reads) {
            if (reads > 100000) return {"the sheet did not end"};
            inst.read();
            inst.tell();
            const Sc5Save save = inst.save();
            log.take_file_calls();
            log.calls.push_back("save " + std::to_string(save.save_pos) + " " + std::to_string(save.row) + " " +
                                std::to_string(save.col) + " " + std::to_string(save.rec_col) + " " +
                                std::to_string(save.reserved[0]) + " " + std::to_string(save.reserved[1]));
        }
    }
    log.take_file_calls();
    return log.calls;
}

// Cells whose records end at every offset of the buffer: numbers, texts ended by their NUL with bytes
// after it, texts that reach the read limit inside a longer record, long strings, errors with bytes
// after the value area, in cell and next-cell records.
Bytes crossing_fixture() {
    using namespace sc5::build;
    Bytes padded_label = label_body('"', "abc");
    padded_label.resize(padded_label.size() + 9, 'z');
    Bytes padded_error = error_body(8);
    padded_error.resize(padded_error.size() + 5, 'z');
    const std::vector<Bytes> bodies = {number_body(2.5),
                                       label_body('\'', "twelve chars"),
                                       padded_label,
                                       display_text_body("a`b"),
                                       label_body('\'', std::string(300, 'v')),
                                       long_string_body("abcde", std::string(40, 'w')),
                                       padded_error,
                                       short_text_body("nine char"),
                                       label_body('\'', std::string(140, 'u'), {kLabelAttr, 0, 0}, false),
                                       number_body(-1.25)};
    return cycled_workbook(bodies, 60, 9).build();
}

// A sheet whose walk passes row 32767, a row record for the row after it (with a format, which the save
// block's row pair would show if it were read), and a second sheet.
Bytes past_the_last_row() {
    using namespace sc5::build;
    Workbook wb;
    wb.cols = 3;
    SheetSpec sheet;
    for (int r = 32700; r <= 32767; ++r) {
        RowSpec row;
        row.row = (int16_t)r;
        for (uint8_t c = 0; c < 3; ++c) row.cells.push_back({c, c > 0, number_body(r + c / 4.0)});
        sheet.rows.push_back(std::move(row));
    }
    RowSpec past;
    past.row = INT16_MIN;
    past.code = 0x22;
    past.second = 0x31;
    past.cells.push_back({0, false, number_body(1.5)});
    sheet.rows.push_back(std::move(past));
    wb.sheets.push_back(sheet);
    wb.sheets.push_back(cycled_workbook({number_body(2.5)}, 2, 3).sheets[0]);
    return wb.build();
}

// Every Read failing in turn, once and from then on, every Seek failing from then on, with whole and
// with short reads, with and without stops: the lane's build and the general walk's make the same
// calls. A lane that read a block again, refilled where the general walk does not, or went on from a
// failed or short refill otherwise than the general walk, fails here.
TEST_F(FaultInjection, TheLaneMakesTheGeneralWalksHostCalls) {
    const Bytes crossing = crossing_fixture();
    const Bytes past = past_the_last_row();
    // The walk past row 32767 delivers some 98,000 positions a read: read without faults only.
    const struct {
        const char* name;
        const Bytes* bytes;
        bool faults;
    } workbooks[] = {{"the fixture", bytes_, true}, {"crossing records", &crossing, true}, {"past row 32767", &past, false}};
    uint64_t compared = 0;
    for (const auto& [name, bytes, faults] : workbooks)
        for (uint32_t limit : {0u, 100u})
            for (int stop_every : {0, 3}) {
                const Reading clean{std::nullopt, limit, stop_every};
                const std::vector<std::string> reference = host_calls(walk_filter(), *bytes, clean);
                const uint64_t reads = (uint64_t)std::count_if(reference.begin(), reference.end(), [](const std::string& c) {
                    return c.rfind("file " + std::to_string((int)FileOp::Read) + " ", 0) == 0;
                });
                ASSERT_GT(reads, faults ? 10u : 2u) << name;
                std::vector<Reading> readings{clean};
                for (uint64_t n = 1; faults && n <= reads + 1; ++n)
                    for (bool sticky : {false, true}) readings.push_back({Fault{FileOp::Read, n, sticky}, limit, stop_every});
                for (uint64_t n = 1; faults && n <= reads + 1; n += 3) readings.push_back({Fault{FileOp::Seek, n, true}, limit, stop_every});
                for (const Reading& r : readings) {
                    SCOPED_TRACE(std::string(name) + ", read limit " + std::to_string(limit) + ", stop every " +
                                 std::to_string(stop_every) +
                                 (r.fault ? (r.fault->op == FileOp::Read ? ", Read " : ", Seek ") + std::to_string(r.fault->nth) +
                                                (r.fault->sticky ? " fails from then on" : " fails once")
                                          : ", no fault"));
                    const std::vector<std::string> walk = r.fault ? host_calls(walk_filter(), *bytes, r) : reference;
                    const std::vector<std::string> lane = host_calls(filter(), *bytes, r);
                    size_t i = 0;
                    while (i < walk.size() && i < lane.size() && walk[i] == lane[i]) ++i;
                    ASSERT_EQ(i, walk.size()) << "call " << i << ": the lane's " << (i < lane.size() ? lane[i] : "end")
                                              << ", the general walk's " << (i < walk.size() ? walk[i] : "end");
                    ASSERT_EQ(lane.size(), walk.size());
                    ++compared;
                }
            }
    std::printf("[ fault points ] the lane against the general walk: %llu whole reads compared\n",
                (unsigned long long)compared);
}

}  // namespace
