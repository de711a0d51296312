// test_streaming.cpp - VwStreamRead as a host drives it: the walk over a sheet's positions within the
// column range the host answers, empty positions, breaks, the move to the next sheet, stopping after a
// cell and resuming, save points taken and returned to, and the limits that keep every call finite.
//
// Cells of the test sheets are numbers whose value names their sheet, row and column, so a walk can be
// written down as text: "0,0; .; 0,2; |2" is the cell of row 0 column 0, an empty cell, the cell of row 0
// column 2, each followed by break 4, then the end break 2. Cells of sheet s > 0 read "s:row,col".
#include <gtest/gtest.h>

#include <filter_session.h>
#include <sc5host.h>
#include <worksheet_builder.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using sc5::OutputCall;
using sc5::build::Bytes;

using sc5::test::filter;

// ---- sheets of numbered cells --------------------------------------------------------------------

// A cell of a test sheet; `next` writes it as a next-cell record (its column is then implied).
struct At {
    int16_t row;
    uint8_t col;
    bool next = false;
};

constexpr double kSheetUnit = 16777216.0;  // 2^24: values stay exact integers

double value_for(int sheet, int16_t row, uint8_t col) { return sheet * kSheetUnit + row * 256.0 + col; }

using sc5::test::value_of;

// Rows of numbered cells without formats of their own, grouped by row in the order given.
std::vector<sc5::build::RowSpec> rows_of(int sheet, const std::vector<At>& cells) {
    std::vector<sc5::build::RowSpec> rows;
    for (const At& at : cells) {
        if (rows.empty() || rows.back().row != at.row) {
            rows.emplace_back();
            rows.back().row = at.row;
        }
        rows.back().cells.push_back(
            {at.col, at.next, sc5::build::number_body(value_for(sheet, at.row, at.col))});
    }
    return rows;
}

// A sheet of numbered cells; with `cols`, its own size record sets its column count.
sc5::build::SheetSpec sheet_of(int sheet, const std::vector<At>& cells, std::optional<int16_t> cols = std::nullopt) {
    sc5::build::SheetSpec out;
    if (cols) out.settings = sc5::build::record(sc5::build::kSize, sc5::build::size_body(100, *cols));
    out.rows = rows_of(sheet, cells);
    return out;
}

sc5::build::Workbook grid(int16_t cols, const std::vector<At>& cells) {
    sc5::build::Workbook wb;
    wb.rows = 100;
    wb.cols = cols;
    wb.sheets.push_back(sheet_of(0, cells));
    return wb;
}

// ---- the host side -------------------------------------------------------------------------------

DataCell empty_record() {
    DataCell d;
    std::memset(&d, 0, sizeof d);
    d.rec_size = sizeof d;
    d.cell_kind = SC5_CELL_EMPTY;
    return d;
}

// One token per delivered cell and end break; break 4 closes the token before it with ';'. An empty
// cell that carries any byte besides its size and kind reads "?empty".
std::vector<std::string> walk_tokens(const std::vector<OutputCall>& calls) {
    std::vector<std::string> tokens;
    const DataCell empty = empty_record();
    for (const OutputCall& call : calls) {
        switch (call.routine) {
        case SC5_SO_DATA_CELL:
            if (call.data.cell_kind == SC5_CELL_EMPTY) {
                tokens.push_back(std::memcmp(&call.data, &empty, sizeof empty) == 0 ? "." : "?empty");
            } else if (call.data.cell_kind == SC5_CELL_NUMBER) {
                const auto v = static_cast<int64_t>(value_of(call.data));
                const auto sheet = v / static_cast<int64_t>(kSheetUnit);
                const auto pos = v % static_cast<int64_t>(kSheetUnit);
                std::string t = std::to_string(pos / 256) + "," + std::to_string(pos % 256);
                tokens.push_back(sheet ? std::to_string(sheet) + ":" + t : t);
            } else {
                tokens.push_back("?kind" + std::to_string(call.data.cell_kind));
            }
            break;
        case SC5_SO_TEXT_CELL: tokens.push_back("text"); break;
        case SC5_SO_MORE_TEXT: break;
        case SC5_SO_BREAK:
            if (call.arg == SC5_BREAK_CELL) {
                if (tokens.empty() || tokens.back().back() == ';' || tokens.back()[0] == '|')
                    tokens.push_back("?;");
                else
                    tokens.back() += ';';
            } else {
                tokens.push_back("|" + std::to_string(call.arg));
            }
            break;
        default: break;  // the query and the sheet description
        }
    }
    return tokens;
}

std::string walk_of(const std::vector<OutputCall>& calls) {
    std::string out;
    for (const std::string& t : walk_tokens(calls)) out += (out.empty() ? "" : " ") + t;
    return out;
}

std::string repeat(const std::string& token, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += token + " ";
    return out;
}

// The shared session over one opened workbook, reading walks as text.
struct Host : sc5::test::Session {
    explicit Host(const sc5::build::Workbook& wb, const std::vector<int16_t>& routines = sc5::filter_routines())
        : Session(wb.build(), false, routines) {
        EXPECT_EQ(inst.open(), 0);
    }
    std::string read() {
        inst.read();
        return walk_of(take());
    }
    // The output calls of the sheet description, which then are dropped.
    std::vector<OutputCall> section() {
        inst.section();
        return take();
    }
};

size_t columns_described(const std::vector<OutputCall>& calls) {
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                             [](const OutputCall& c) { return c.routine == SC5_SO_COLUMN; }));
}

// Calls without the queries, which a host answers anew on every read.
std::vector<OutputCall> without_queries(std::vector<OutputCall> calls) {
    std::erase_if(calls, [](const OutputCall& c) { return c.routine == SC5_SO_QUERY; });
    return calls;
}

// The calls after the first break 4.
std::vector<OutputCall> after_first_cell(const std::vector<OutputCall>& calls) {
    auto it = std::find_if(calls.begin(), calls.end(),
                           [](const OutputCall& c) { return c.routine == SC5_SO_BREAK && c.arg == SC5_BREAK_CELL; });
    return it == calls.end() ? std::vector<OutputCall>{} : std::vector<OutputCall>(it + 1, calls.end());
}

void expect_same_calls(const std::vector<OutputCall>& got, const std::vector<OutputCall>& want) {
    const size_t n = std::min(got.size(), want.size());
    for (size_t i = 0; i < n; ++i)
        if (!(got[i] == want[i])) {
            ADD_FAILURE() << "first difference at call " << i << "\ngot    " << got[i].describe() << "\nwanted "
                          << want[i].describe();
            return;
        }
    EXPECT_EQ(got.size(), want.size()) << "the calls agree as far as the shorter list goes";
}

// ---- the walk ------------------------------------------------------------------------------------

TEST(StreamWalk, DeliversEveryPositionOfTheRangeUpToTheLastCell) {
    const struct {
        const char* what;
        int16_t cols;
        uint16_t first, last;
        std::vector<At> cells;
        std::string walk;
    } cases[] = {
        {"cells at (0,0) and (0,2) of four columns", 4, 0, 3, {{0, 0}, {0, 2}}, "0,0; .; 0,2; |2"},
        {"rows without cells are empty positions", 2, 0, 1, {{0, 0}, {2, 1}}, "0,0; .; .; .; .; 2,1; |2"},
        {"a range inside the columns", 4, 1, 2, {{0, 0}, {0, 1}, {0, 3}, {1, 1}}, "0,1; .; 1,1; |2"},
        {"a range past the last column", 2, 0, 9, {{0, 0}, {1, 1}}, "0,0; .; .; 1,1; |2"},
        {"the whole range", 3, 0, 0xFFFF, {{1, 2}}, ".; .; .; .; .; 1,2; |2"},
        {"a single column", 4, 2, 2, {{0, 1}, {0, 2}, {1, 3}, {2, 2}}, "0,2; .; 2,2; |2"},
        {"no cell inside the range", 4, 0, 0, {{0, 2}, {1, 3}}, "|2"},
        {"a cell beyond the last column is never delivered", 2, 0, 5, {{0, 0}, {0, 3}, {1, 1}},
         "0,0; .; .; 1,1; |2"},
        {"an empty sheet", 3, 0, 2, {}, "|2"},
        {"next-cell records three rows below the walk", 6, 2, 5, {{3, 1}, {3, 2, true}, {3, 3, true}},
         repeat(".;", 12) + "3,2; 3,3; |2"},
        {"next-cell records after a cell and after the row record", 6, 0, 5,
         {{0, 4}, {0, 5, true}, {1, 0, true}, {1, 1, true}}, ".; .; .; .; 0,4; 0,5; 1,0; 1,1; |2"},
        {"a row record read in the middle of a row starts its columns at 0", 4, 1, 3,
         {{0, 1}, {2, 0, true}, {2, 1, true}}, "0,1; .; .; .; .; .; 2,1; |2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host host(grid(c.cols, c.cells));
        host.rec.range = SC5_RANGE(c.first, c.last);
        EXPECT_EQ(host.read(), c.walk);
    }
}

TEST(StreamWalk, WithoutAQueryRoutineEveryColumnIsDelivered) {
    const auto wb = grid(6, {{0, 4}, {0, 5, true}, {1, 0, true}, {1, 1, true}});
    std::vector<int16_t> routines = sc5::filter_routines();
    std::erase(routines, static_cast<int16_t>(SC5_SO_QUERY));
    Host host(wb, routines);
    host.rec.range = SC5_RANGE(2, 3);  // never asked for
    EXPECT_EQ(host.read(), ".; .; .; .; 0,4; 0,5; 1,0; 1,1; |2");
}

TEST(StreamWalk, RowRecordsSetAndClearTheRowFormat) {
    const Bytes one_byte_row = sc5::build::record(sc5::build::kRow, {0x05});
    const Bytes two_byte_row = sc5::build::record(sc5::build::kRow, sc5::build::row_body(0));
    const struct {
        const char* what;
        std::optional<uint8_t> code, second;
        Bytes before_cell;  // records between the row record and the cell
        uint8_t kind;       // 0 a number, 2 a number shown in class 11
        uint16_t type;
        uint32_t flags;
        uint16_t detail;
    } cases[] = {
        {"a format code: class 2, two decimals", 0x01, {}, {}, 0, 4, 0, 2},
        {"a second byte 9 gives variant 1", 0x00, 0x09, {}, 2, 6, 0x212200, 1616},
        {"without a second byte the variant stays 0", 0x00, {}, {}, 2, 6, 0x214100, 1672},
        {"a 1-byte row record clears the format and keeps the row", 0x01, {}, one_byte_row, 0, 0, 0, 0},
        {"a 2-byte row record clears the format", 0x01, {}, two_byte_row, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sc5::build::RowSpec row;
        row.row = 0;
        row.code = c.code;
        row.second = c.second;
        const Bytes body = c.kind == 2 ? sc5::build::number_class11_body(value_for(0, 0, 0))
                                       : sc5::build::number_body(value_for(0, 0, 0));
        row.cells.push_back({0, false, body, sc5::build::LenForm::Auto, c.before_cell});
        sc5::build::Workbook wb = grid(1, {});
        wb.sheets[0].rows.push_back(row);

        Host host(wb);
        host.inst.read();
        const auto calls = host.take();
        EXPECT_EQ(walk_of(calls), "0,0; |2");
        for (const OutputCall& call : calls) {
            if (call.routine != SC5_SO_DATA_CELL) continue;
            EXPECT_EQ(call.data.display_type, c.type);
            EXPECT_EQ(call.data.display_flags, c.flags);
            EXPECT_EQ(call.data.display_detail, c.detail);
        }
    }
}

// ---- stopping and resuming -----------------------------------------------------------------------

TEST(StreamStop, AnswerOneEndsTheCallAndTheNextCallAsksTheRangeAgain) {
    Host host(grid(4, {{0, 0}, {0, 2}}));
    host.rec.range = SC5_RANGE(0, 3);
    int breaks = 0;
    host.rec.on_break = [&](const OutputCall&) { return ++breaks == 1 ? SC5_STOP : 0; };

    host.inst.read();
    const auto first = host.take();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().routine, SC5_SO_QUERY);
    EXPECT_EQ(walk_of(first), "0,0;");

    host.inst.read();
    const auto second = host.take();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front().routine, SC5_SO_QUERY);
    EXPECT_EQ(walk_of(second), ".; 0,2; |2");
}

TEST(StreamStop, OnlyTheAnswerOneStops) {
    for (int32_t answer : {0, 2, -1, 0x10001}) {
        SCOPED_TRACE("answer " + std::to_string(answer));
        Host host(grid(2, {{0, 0}, {2, 1}}));
        host.rec.on_break = [answer](const OutputCall&) { return answer; };
        EXPECT_EQ(host.read(), "0,0; .; .; .; .; 2,1; |2");
    }
}

TEST(StreamStop, StoppingAfterEveryCellLosesAndRepeatsNothing) {
    const auto wb = grid(6, {{0, 4}, {0, 5, true}, {1, 0, true}, {1, 1, true}, {3, 1}, {3, 2, true}});
    for (uint32_t range : {SC5_RANGE(0, 5), SC5_RANGE(1, 3), SC5_RANGE(2, 9)}) {
        SCOPED_TRACE("range " + std::to_string(range & 0xFFFF) + " to " + std::to_string(range >> 16));
        Host straight(wb);
        straight.rec.range = range;
        straight.inst.read();
        const auto want = without_queries(straight.take());

        Host stopping(wb);
        stopping.rec.range = range;
        stopping.rec.on_break = [](const OutputCall&) { return SC5_STOP; };
        std::vector<OutputCall> got;
        for (int reads = 0; reads < 100 && stopping.inst.end_breaks() == 0; ++reads) {
            stopping.inst.read();
            const auto calls = without_queries(stopping.take());
            // One cell per call, or the end break alone.
            const auto tokens = walk_tokens(calls);
            EXPECT_EQ(tokens.size(), 1u) << walk_of(calls);
            got.insert(got.end(), calls.begin(), calls.end());
        }
        expect_same_calls(got, want);
    }
}

// Between two stopped reads, while the walk stands on empty cells before a cell record, a host may take
// a save point, describe the sheet again and put the point back: the cells go on as without any of it.
TEST(StreamStop, SavePointsAndDescriptionsBetweenStopsChangeNothing) {
    const auto wb = grid(6, {{0, 4}, {0, 5, true}, {2, 3}, {4, 0, true}, {4, 5}});
    Host straight(wb);
    straight.inst.read();
    const auto want = without_queries(straight.take());

    Host stopping(wb);
    stopping.rec.on_break = [](const OutputCall&) { return SC5_STOP; };
    std::vector<OutputCall> got;
    for (int reads = 0; reads < 100 && stopping.inst.end_breaks() == 0; ++reads) {
        stopping.inst.read();
        const auto calls = without_queries(stopping.take());
        got.insert(got.end(), calls.begin(), calls.end());
        stopping.inst.tell();
        const Sc5Save point = stopping.inst.save();
        if (reads % 2 == 0) stopping.section();
        if (reads % 3 == 0) {
            stopping.inst.restore(point);
            EXPECT_EQ(stopping.inst.seek(), 0);
        }
    }
    expect_same_calls(got, want);
}

// ---- sheets --------------------------------------------------------------------------------------

TEST(StreamSheets, TheEndBreakMovesToTheNextSheetAndTheLastOneStays) {
    sc5::build::Workbook wb = grid(2, {{0, 0}, {1, 1}});
    wb.sheets.push_back(sheet_of(1, {{0, 2}}, 3));
    wb.sheets.push_back(sheet_of(2, {{0, 1}}));
    Host host(wb);

    EXPECT_EQ(columns_described(host.section()), 2u);
    EXPECT_EQ(host.read(), "0,0; .; .; 1,1; |3");
    const Sc5Save moved = host.inst.save();
    EXPECT_EQ(moved.sheet, 1);
    EXPECT_EQ(moved.row, 0);
    EXPECT_EQ(moved.col, 0);
    EXPECT_EQ(moved.rec_col, 0);
    EXPECT_EQ(moved.rec_row, -1);

    EXPECT_EQ(columns_described(host.section()), 3u);
    EXPECT_EQ(host.read(), ".; .; 1:0,2; |3");
    EXPECT_EQ(columns_described(host.section()), 2u);
    EXPECT_EQ(host.read(), ".; 2:0,1; |2");

    // After the last sheet nothing moves, and a further read only repeats the end break.
    const Sc5Save last = host.inst.save();
    EXPECT_EQ(host.read(), "|2");
    EXPECT_EQ(host.read(), "|2");
    const Sc5Save after = host.inst.save();
    EXPECT_EQ(std::memcmp(&last, &after, sizeof last), 0);
}

TEST(StreamSheets, AReadWithoutTheSectionLoadsTheNewSheetsSettings) {
    // Column 1 has class 2 in sheet 0 and class 3 in sheet 1; sheet 1's cells must show class 3.
    sc5::build::Workbook wb = grid(2, {{0, 1}});
    wb.sheets[0].settings = sc5::build::record(sc5::build::kColumn, sc5::build::column_body(1, 0, 0x01));
    wb.sheets.push_back(sheet_of(1, {{0, 1}, {1, 1}}));
    wb.sheets[1].settings = sc5::build::record(sc5::build::kColumn, sc5::build::column_body(1, 0, 0x03));

    Host described(wb);
    described.section();
    EXPECT_EQ(described.read(), ".; 0,1; |3");
    described.section();
    described.inst.read();
    const auto want = without_queries(described.take());

    // The sheet break records where sheet 1's records begin, so the read needs no save point of the
    // host's to find them; one taken there changes nothing.
    for (const bool host_save_point : {false, true}) {
        SCOPED_TRACE(host_save_point ? "with a save point after the break" : "without a save point");
        Host direct(wb);
        direct.section();
        direct.read();
        if (host_save_point) direct.inst.tell();
        direct.inst.read();
        const auto got = without_queries(direct.take());
        expect_same_calls(got, want);
        for (const OutputCall& call : got) {
            if (call.routine == SC5_SO_DATA_CELL && call.data.cell_kind == SC5_CELL_NUMBER) {
                EXPECT_EQ(call.data.display_type, 3) << call.describe();
            }
        }
    }
}

// Reads every sheet to its end break, describing each first: one line per sheet with the sheet the
// save block names afterwards. Stops after `max_sheets`, so a filter that returns to a sheet ends too.
std::vector<std::string> read_every_sheet(Host& host, int max_sheets = 10) {
    std::vector<std::string> lines;
    for (int s = 0; s < max_sheets; ++s) {
        const size_t columns = columns_described(host.section());
        std::string walk;
        for (int reads = 0; reads < 100; ++reads) {
            walk += (walk.empty() ? "" : " ") + host.read();
            if (walk.back() == '2' || walk.back() == '3') break;
        }
        lines.push_back(std::to_string(columns) + " columns: " + walk + " -> sheet " +
                        std::to_string(host.inst.save().sheet));
        if (walk.ends_with("|2")) break;
    }
    return lines;
}

TEST(StreamSheets, ARangeWithoutPositionsPassesTheSheetOver) {
    // Sheets of 2, 6 and 2 columns, every position of row 0 and column 0 of row 1 holding a cell.
    auto row0 = [](int sheet, uint8_t cols) {
        std::vector<At> cells;
        for (uint8_t c = 0; c < cols; ++c) cells.push_back({0, c});
        cells.push_back({1, 0});
        return sheet_of(sheet, cells, cols);
    };
    sc5::build::Workbook wb;
    wb.cols = 2;
    wb.sheets = {row0(0, 2), row0(1, 6), row0(2, 2)};

    const struct {
        const char* what;
        uint16_t first, last;
        std::vector<std::string> sheets;
    } cases[] = {
        {"last below first", 5, 2,
         {"2 columns: |3 -> sheet 1", "6 columns: |3 -> sheet 2", "2 columns: |2 -> sheet 2"}},
        {"first beyond the last column of some sheets", 3, 4,
         {"2 columns: |3 -> sheet 1", "6 columns: 1:0,3; 1:0,4; |3 -> sheet 2", "2 columns: |2 -> sheet 2"}},
        {"first beyond every last column", 0xFFFF, 0xFFFF,
         {"2 columns: |3 -> sheet 1", "6 columns: |3 -> sheet 2", "2 columns: |2 -> sheet 2"}},
        {"one column inside every sheet", 1, 1,
         {"2 columns: 0,1; |3 -> sheet 1", "6 columns: 1:0,1; |3 -> sheet 2", "2 columns: 2:0,1; |2 -> sheet 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host host(wb);
        host.rec.range = SC5_RANGE(c.first, c.last);
        EXPECT_EQ(read_every_sheet(host), c.sheets);
        EXPECT_EQ(host.read(), "|2");
    }
}

TEST(StreamSheets, AnEmptyRangeAfterAStopPassesTheRestOfTheSheet) {
    sc5::build::Workbook wb = grid(2, {{0, 0}, {0, 1}, {1, 0}});
    wb.sheets.push_back(sheet_of(1, {{0, 1}}));
    Host host(wb);
    host.rec.on_break = [](const OutputCall&) { return SC5_STOP; };
    host.section();
    EXPECT_EQ(host.read(), "0,0;");
    host.rec.range = SC5_RANGE(5, 2);
    EXPECT_EQ(host.read(), "|3");
    EXPECT_EQ(host.inst.save().sheet, 1);
    host.rec.range.reset();
    host.rec.on_break = nullptr;
    host.section();
    EXPECT_EQ(host.read(), ".; 1:0,1; |2");
}

// ---- limits --------------------------------------------------------------------------------------

// Reads until the end break, the host stopping every 50000 cells so that a walk that never ends still
// returns; gives up after `max_reads` calls.
std::vector<std::string> read_to_end(Host& host, int max_reads) {
    uint64_t cells = 0;
    host.rec.on_break = [&](const OutputCall&) { return ++cells % 50000 == 0 ? SC5_STOP : 0; };
    std::vector<std::string> tokens;
    for (int reads = 0; reads < max_reads && host.inst.end_breaks() == 0; ++reads) {
        host.inst.read();
        const auto more = walk_tokens(host.take());
        tokens.insert(tokens.end(), more.begin(), more.end());
    }
    return tokens;
}

TEST(StreamLimits, TheWalkEndsTheSheetInsteadOfPassingRow32767) {
    const struct {
        const char* what;
        uint16_t last;
        At far;                // the cell in row 32767
        std::string last_cell;  // what arrives at row 32767, column 0
    } cases[] = {
        {"a cell at row 32767", 0, {32767, 0}, "32767,0;"},
        {"a cell at row 32767 beyond the last column", 5, {32767, 3}, ".;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host host(grid(1, {{0, 0}, c.far}));
        host.rec.range = SC5_RANGE(0, c.last);
        const auto tokens = read_to_end(host, 10);
        ASSERT_EQ(tokens.size(), 32769u) << "the walk did not end after row 32767";
        EXPECT_EQ(tokens.front(), "0,0;");
        EXPECT_EQ(std::count(tokens.begin(), tokens.end(), ".;"), c.last_cell == ".;" ? 32767 : 32766);
        EXPECT_EQ(tokens[32767], c.last_cell);
        EXPECT_EQ(tokens.back(), "|2");
    }
}

TEST(StreamLimits, ASaveBlockWithANegativeRowEndsItsSheet) {
    for (int16_t row : {int16_t{-1}, int16_t{-32768}}) {
        SCOPED_TRACE("row " + std::to_string(row));
        sc5::build::Workbook wb = grid(2, {{0, 0}, {0, 1}, {1, 0}});
        wb.sheets.push_back(sheet_of(1, {{0, 1}}));
        Host host(wb);
        host.rec.on_break = [](const OutputCall&) { return SC5_STOP; };
        host.section();
        EXPECT_EQ(host.read(), "0,0;");
        host.inst.tell();
        Sc5Save save = host.inst.save();
        save.row = row;
        host.inst.restore(save);
        ASSERT_EQ(host.inst.seek(), 0);
        EXPECT_EQ(host.read(), "|3");
        EXPECT_EQ(host.inst.save().sheet, 1);
        // The reader stands after sheet 0: sheet 1 reads as it should.
        host.section();
        EXPECT_EQ(host.read(), ".;");
        EXPECT_EQ(host.read(), "1:0,1;");
        EXPECT_EQ(host.read(), "|2");
    }
}

// ---- save points ---------------------------------------------------------------------------------

TEST(StreamSavePoints, ASavePointKeepsTheRowFormat) {
    // Row 0 shows class 2 with two decimals, row 1 class 8; the cells have no format of their own.
    sc5::build::Workbook wb = grid(2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}});
    wb.sheets[0].rows[0].code = 0x01;
    wb.sheets[0].rows[1].code = 0x25;

    Host straight(wb);
    straight.inst.read();
    const auto want = after_first_cell(without_queries(straight.take()));

    Host host(wb);
    int breaks = 0;
    host.rec.on_break = [&](const OutputCall&) { return ++breaks == 1 ? SC5_STOP : 0; };
    EXPECT_EQ(host.read(), "0,0;");
    host.inst.tell();
    const Sc5Save point = host.inst.save();
    EXPECT_EQ(point.reserved[0], 0x82);  // the row pair travels in the block's last two bytes
    EXPECT_EQ(point.reserved[1], 0x02);
    // Read on past row 1, whose row record changes the row pair, then return.
    EXPECT_EQ(host.read(), "0,1; 1,0; 1,1; |2");
    host.inst.restore(point);
    ASSERT_EQ(host.inst.seek(), 0);
    host.inst.read();
    const auto got = without_queries(host.take());
    expect_same_calls(got, want);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].data.display_type, 4) << "the cell after the point lost its row's class 2";
    EXPECT_EQ(got[0].data.display_detail, 2);
}

TEST(StreamSavePoints, ReturningToAPointOfAnotherSheetKeepsTheRestOfItsRow) {
    // Sheet 0: column 1 in class 2, two decimals; a row of a cell record and two next-cell records.
    // Sheet 1: column 1 in class 3.
    sc5::build::Workbook wb = grid(3, {{0, 0}, {0, 1, true}, {0, 2, true}, {1, 1}});
    wb.sheets[0].settings = sc5::build::record(sc5::build::kColumn, sc5::build::column_body(1, 0, 0x01));
    wb.sheets.push_back(sheet_of(1, {{0, 1}}));
    wb.sheets[1].settings = sc5::build::record(sc5::build::kColumn, sc5::build::column_body(1, 0, 0x03));

    Host straight(wb);
    straight.section();
    straight.inst.read();
    straight.inst.section();
    straight.inst.read();
    const auto want = after_first_cell(without_queries(straight.take()));

    // A host may describe the sheet again after returning; that loads the sheet's settings in the
    // section call instead of the read.
    for (bool describe_again : {false, true}) {
        SCOPED_TRACE(describe_again ? "described again after returning" : "read right after returning");
        Host host(wb);
        int breaks = 0;
        host.rec.on_break = [&](const OutputCall&) { return ++breaks == 1 ? SC5_STOP : 0; };
        const auto sheet0 = host.section();
        EXPECT_EQ(host.read(), "0,0;");
        host.inst.tell();
        const Sc5Save point = host.inst.save();
        EXPECT_EQ(host.read(), "0,1; 0,2; .; 1,1; |3");
        host.section();
        EXPECT_EQ(host.read(), ".; 1:0,1; |2");

        host.inst.restore(point);
        ASSERT_EQ(host.inst.seek(), 0);
        if (describe_again) expect_same_calls(host.section(), sheet0);
        host.inst.read();
        host.inst.section();
        host.inst.read();
        const auto got = without_queries(host.take());
        expect_same_calls(got, want);
        EXPECT_EQ(walk_of(got), "0,1; 0,2; .; 1,1; |3 .; 1:0,1; |2");
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].data.display_type, 4) << "the cell after the point lost its sheet's column format";
    }
}

TEST(StreamSavePoints, AReadRightAfterPuttingBackAPointOfAnotherSheetKeepsItsRowFormat) {
    // Sheet 0's row shows class 3, sheet 1's class 2: a point in sheet 1, put back while sheet 0 is
    // loaded, must go on with sheet 1's row format even when the host reads without seeking first.
    sc5::build::Workbook wb = grid(2, {{0, 0}, {0, 1}});
    wb.sheets[0].rows[0].code = 0x03;
    wb.sheets.push_back(sheet_of(1, {{0, 0}, {0, 1}}));
    wb.sheets[1].rows[0].code = 0x02;

    Host taker(wb);
    taker.section();
    EXPECT_EQ(taker.read(), "0,0; 0,1; |3");
    taker.section();
    int breaks = 0;
    taker.rec.on_break = [&](const OutputCall&) { return ++breaks == 1 ? SC5_STOP : 0; };
    EXPECT_EQ(taker.read(), "1:0,0;");
    taker.inst.tell();
    const Sc5Save point = taker.inst.save();

    Host host(wb);
    host.section();
    int stops = 0;
    host.rec.on_break = [&](const OutputCall&) { return ++stops == 1 ? SC5_STOP : 0; };
    EXPECT_EQ(host.read(), "0,0;");
    host.inst.restore(point);
    host.inst.read();
    const auto got = without_queries(host.take());
    EXPECT_EQ(walk_of(got), "1:0,1; |2");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].data.display_type, 4) << "the cell took the row format of the sheet loaded before";
}

// Everything a whole read delivers with the host file giving at most `read_limit` bytes a Read (0: as
// many as asked), stopped after every `stop_every` cells (0: never), with the save block taken at every
// stop: the calls (queries aside) and each save block, as text.
std::vector<std::string> delivered(const Bytes& bytes, uint32_t read_limit, int stop_every, std::optional<uint32_t> range) {
    sc5::test::Session host(bytes);
    host.file.set_read_limit(read_limit);
    host.rec.range = range;
    int cells = 0;
    host.rec.on_break = [&](const OutputCall&) { return stop_every && ++cells % stop_every == 0 ? SC5_STOP : 0; };
    std::vector<std::string> out;
    if (host.inst.open() != 0) return {"not opened"};
    for (int sheet = 0; sheet < 300; ++sheet) {
        host.inst.section();
        const uint64_t ends = host.inst.end_breaks();
        while (host.inst.end_breaks() == ends) {
            host.inst.read();
            host.inst.tell();
            const Sc5Save save = host.inst.save();
            char block[128];
            std::snprintf(block, sizeof block, "save %d %d %d %u %d %d %u %u %u %u", save.save_pos, save.sheet,
                          save.row, save.col, save.rec_row, save.next_row, save.next_col, save.rec_col,
                          save.reserved[0], save.reserved[1]);
            for (const OutputCall& call : without_queries(host.take())) out.push_back(call.describe());
            out.emplace_back(block);
        }
        if (host.inst.last_end_break() == SC5_BREAK_LAST_SHEET) break;
    }
    return out;
}

// Cells that lie whole in the reader's buffer take a lane of their own; a host file that gives only a
// few bytes a Read leaves every record to the general walk (3 bytes: no header fits), or some (37: a
// record now fits, now crosses the buffer's end). Every way delivers the same calls and leaves the same
// save block at every stop.
TEST(StreamLanes, TheLaneDeliversWhatTheGeneralWalkDelivers) {
    sc5::build::RandomShape wide;
    wide.cols_max = 40;
    wide.cells_per_row_max = 40;
    const Bytes workbooks[] = {sc5::build::random_workbook(7).build(), sc5::build::random_workbook(8, wide).build(),
                               sc5::build::dense_workbook(3000, 20, 5).build()};
    for (size_t w = 0; w < std::size(workbooks); ++w)
        for (int stop_every : {0, 1, 7})
            for (std::optional<uint32_t> range : {std::optional<uint32_t>{}, std::optional<uint32_t>{SC5_RANGE(1, 4)}}) {
                SCOPED_TRACE("workbook " + std::to_string(w) + ", stop every " + std::to_string(stop_every) +
                             (range ? ", range 1 to 4" : ", every column"));
                const std::vector<std::string> general = delivered(workbooks[w], 3, stop_every, range);
                ASSERT_GT(general.size(), 50u);
                for (uint32_t limit : {37u, 0u}) EXPECT_EQ(delivered(workbooks[w], limit, stop_every, range), general) << "read limit " << limit;
            }
}

// Texts that the lane hands over from the reader's buffer end at a NUL, at the record's end or at the
// read limit, anywhere in a word and anywhere before the buffer's end; a display text with a grave
// accent goes out with a full stop there. Texts of every length up to 24 (short texts and string
// results up to their room), ended and not, with and without a grave in their last word, in rows that
// move each record's end past every offset of the buffer: the lane must deliver what the general walk
// delivers.
TEST(StreamLanes, TextsEndWhereTheGeneralWalkEndsThem) {
    using namespace sc5::build;
    std::vector<Bytes> bodies;
    for (int n = 0; n <= 24; ++n) {
        const std::string text(static_cast<size_t>(n), static_cast<char>('a' + n % 26));
        bodies.push_back(label_body('\'', text));
        bodies.push_back(label_body('"', text, {kLabelAttr, 0, 0}, false));
        bodies.push_back(display_text_body(text));
        if (n > 0) bodies.push_back(display_text_body(text.substr(0, text.size() - 1) + "`", {kDisplayTextAttr, 0, 0}, n % 2 == 0));
        if (n <= 8) bodies.push_back(string_result_body(text));
        if (n <= 9) bodies.push_back(short_text_body(text));
    }
    const Bytes bytes = cycled_workbook(bodies, 120, 7).build();
    const std::vector<std::string> general = delivered(bytes, 3, 0, std::nullopt);
    ASSERT_GT(general.size(), 840u);
    for (uint32_t limit : {0u, 37u}) EXPECT_EQ(delivered(bytes, limit, 0, std::nullopt), general) << "read limit " << limit;
}

// A cell record that the end of the file cuts is not shown as a value made of the end's stand-in bytes:
// where a byte the cell is read from is missing, an empty cell goes out for it with no break 4 and the
// sheet ends there, as at the end of the file. A header cut short is the end of the file itself. A
// record whose cell was read whole before the end (a text ended by its NUL, an error cell) is a cell.
TEST(StreamLimits, ACellRecordTheEndOfTheFileCutsEndsTheSheetWithoutItsValue) {
    using namespace sc5::build;
    Bytes long_label = label_body('"', "abc");
    long_label.resize(long_label.size() + 10, 'z');  // bytes after the NUL that the end cuts
    Bytes long_error = error_body(8);
    long_error.resize(long_error.size() + 6, 'z');
    const struct {
        const char* name;
        Bytes body;
        size_t kept;  // bytes of the cell record (type, length, column, body) before the end
        const char* walk;
    } cases[] = {
        {"the type byte alone", number_body(2.5), 1, "0,0; |2"},
        {"no column byte", number_body(2.5), 2, "0,0; |2"},
        {"in the leading bytes", number_body(2.5), 3 + 2, "0,0; .; . |2"},
        {"in a number's value", number_body(2.5), 3 + 4 + 3, "0,0; .; . |2"},
        {"in a label's text", label_body('"', "hello world"), 3 + 5 + 3, "0,0; .; . |2"},
        {"before a label's NUL", label_body('"', "hello"), 3 + 5 + 5, "0,0; .; . |2"},
        {"in a long string's further characters", long_string_body("abcde", "fghij"), 3 + 14 + 2, "0,0; .; . |2"},
        {"after a label's NUL", long_label, 3 + 5 + 4, "0,0; .; text; |2"},
        {"after an error's value area", long_error, 3 + 14, "0,0; .; ?kind10; |2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workbook wb;
        wb.cols = 4;
        SheetSpec sheet;
        sheet.end_record = false;
        sheet.rows.resize(1);
        sheet.rows[0].cells = {{0, false, number_body(value_for(0, 0, 0))}, {2, false, c.body}};
        wb.sheets.push_back(sheet);
        Bytes bytes = wb.build();
        const size_t record = 3 + c.body.size();  // short header, column byte, body
        ASSERT_LT(c.body.size() + 1, 128u);
        bytes.resize(bytes.size() - record + c.kept);
        sc5::test::Session host(bytes);
        ASSERT_EQ(host.inst.open(), 0);
        host.inst.read();
        EXPECT_EQ(walk_of(host.take()), c.walk);
        host.inst.read();
        EXPECT_EQ(walk_of(host.take()), "|2") << "a further read meets the end again";
    }
}

}  // namespace
