// test_cell_decoder.cpp - the host core's positioned cells, against workbooks whose number cells name
// their own row and column: every decoded cell must stand where its value says, every position of the
// range must come once in walk order, whatever the range, the stops and the save point returned to.
#include <gtest/gtest.h>

#include <cell_decoder.h>
#include <cell_value.h>
#include <filter_session.h>
#include <worksheet_builder.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using sc5::CellKind;
using sc5::PositionedCell;
using sc5::test::value_of;

constexpr double kSheetUnit = 65536.0;

double value_for(int sheet, int row, int col) { return sheet * kSheetUnit + row * 256.0 + col; }

// Sheet s holds a number at each (row, col) of `at`, and a long label (two text pieces) at (1, 2).
sc5::build::Workbook numbered(int sheets, const std::vector<std::pair<int, int>>& at) {
    sc5::build::Workbook wb;
    wb.cols = 6;
    for (int s = 0; s < sheets; ++s) {
        sc5::build::SheetSpec sheet;
        for (auto [row, col] : at) {
            if (sheet.rows.empty() || sheet.rows.back().row != row) {
                sheet.rows.emplace_back();
                sheet.rows.back().row = static_cast<int16_t>(row);
            }
            sc5::build::Bytes body = row == 1 && col == 2 ? sc5::build::label_body('"', std::string(200, 'x'))
                                                          : sc5::build::number_body(value_for(s, row, col));
            sheet.rows.back().cells.push_back({static_cast<uint8_t>(col), false, body});
        }
        wb.sheets.push_back(sheet);
    }
    return wb;
}

const std::vector<std::pair<int, int>> kCells = {{0, 1}, {0, 4}, {1, 0}, {1, 2}, {3, 5}, {4, 3}};

// Keeps what the decoder hands over; stops the read after every `stop_every` cells.
struct Collector : sc5::CellHandler {
    std::optional<sc5::ColumnSpan> span;
    int stop_every = 0;
    int since_stop = 0;
    std::vector<sc5::SheetDescription> begun;
    std::vector<PositionedCell> cells;
    std::vector<int> ends;

    void sheet_begin(const sc5::SheetDescription& sheet) override { begun.push_back(sheet); }
    std::optional<sc5::ColumnSpan> columns_wanted(const sc5::SheetDescription&) override { return span; }
    int32_t cell(const PositionedCell& cell) override {
        cells.push_back(cell);
        return stop_every && ++since_stop % stop_every == 0 ? SC5_STOP : 0;
    }
    void sheet_end(const sc5::SheetDescription&, int kind) override { ends.push_back(kind); }
};

struct Decoding {
    explicit Decoding(const sc5::build::Workbook& wb, sc5::ReadOrder order = sc5::ReadOrder::AnySavePoint)
        : file(wb.build()), decoder(collector, order), inst(sc5::test::filter(), file.handle(), decoder) {
        uint8_t info[SC5_FILE_INFO_SIZE] = {};
        if (inst.open(info) != 0) throw std::runtime_error("not opened");
    }
    sc5::TestFile file;
    Collector collector;
    sc5::CellDecoder decoder;
    sc5::Instance inst;
};

// Every position from row 0 in walk order within [first, last], up to the sheet's last stored cell in
// it; numbers at the place their value names, the long label at (1, 2), every other position empty.
void expect_walk(const std::vector<PositionedCell>& cells, int sheet, unsigned first, unsigned last) {
    std::vector<std::pair<int, int>> stored;
    for (auto p : kCells)
        if (first <= static_cast<unsigned>(p.second) && static_cast<unsigned>(p.second) <= last) stored.push_back(p);
    ASSERT_FALSE(stored.empty());
    size_t i = 0;
    for (int row = 0;; ++row) {
        for (unsigned col = first; col <= last; ++col) {
            ASSERT_LT(i, cells.size()) << "walk ends early before row " << row << " column " << col;
            const PositionedCell& c = cells[i++];
            EXPECT_EQ(c.row, row);
            EXPECT_EQ(c.col, col);
            const bool is_stored = std::find(stored.begin(), stored.end(), std::pair<int, int>(row, col)) != stored.end();
            if (!is_stored) {
                EXPECT_EQ(c.kind, CellKind::Empty) << row << "," << col;
            } else if (row == 1 && col == 2) {
                EXPECT_EQ(c.kind, CellKind::Text);
                EXPECT_EQ(c.text, std::string(200, 'x')) << "the text's pieces were not joined";
            } else {
                EXPECT_EQ(c.kind, CellKind::Number) << row << "," << col;
                EXPECT_EQ(value_of(c.data), value_for(sheet, row, static_cast<int>(col)));
            }
            if (std::pair<int, int>(row, col) == stored.back()) {
                EXPECT_EQ(i, cells.size()) << "positions after the last cell";
                return;
            }
        }
    }
}

TEST(CellDecoder, PlacesEveryPositionOfTheRangeWhateverTheStops) {
    const struct {
        uint16_t first, last;
        int stop_every;
    } cases[] = {{0, 0xFFFF, 0}, {0, 0xFFFF, 1}, {0, 0xFFFF, 4}, {2, 3, 0}, {2, 3, 1}, {1, 9, 3}, {5, 5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("range " + std::to_string(c.first) + ":" + std::to_string(c.last) + " stop every " +
                     std::to_string(c.stop_every));
        Decoding d(numbered(2, kCells), sc5::ReadOrder::Straight);
        d.collector.span = sc5::ColumnSpan{c.first, c.last};
        d.collector.stop_every = c.stop_every;
        ASSERT_EQ(sc5::read_workbook(d.inst, 1000), 2);
        ASSERT_EQ(d.collector.begun.size(), 2u);
        EXPECT_EQ(d.collector.begun[1].index, 1);
        EXPECT_EQ(d.collector.begun[0].columns.size(), 6u);
        EXPECT_EQ(d.collector.ends, (std::vector<int>{SC5_BREAK_SHEET, SC5_BREAK_LAST_SHEET}));
        const unsigned last = std::min<unsigned>(c.last, 5);
        // Both sheets hold the same positions, so each has half of the cells.
        std::vector<PositionedCell> first_sheet(d.collector.cells.begin(),
                                                d.collector.cells.begin() + static_cast<long>(d.decoder.cells() / 2));
        std::vector<PositionedCell> second_sheet(d.collector.cells.begin() + static_cast<long>(d.decoder.cells() / 2),
                                                 d.collector.cells.end());
        expect_walk(first_sheet, 0, c.first, last);
        expect_walk(second_sheet, 1, c.first, last);
    }
}

TEST(CellDecoder, ASpanWithoutColumnsPassesTheSheetOverWithoutCells) {
    Decoding d(numbered(2, kCells));
    d.collector.span = sc5::ColumnSpan{1, 0};
    EXPECT_EQ(sc5::read_workbook(d.inst, 10), 2);
    EXPECT_TRUE(d.collector.cells.empty());
    EXPECT_EQ(d.collector.ends.size(), 2u);
}

// A save point taken mid-sheet and returned to (after the sheet ended) gives the same positioned cells
// again; to a decoder that expects a straight read, a return before the end is a fault, reported by the
// read once the filter returned.
TEST(CellDecoder, ReturningToASavePointPlacesTheCellsAgain) {
    for (sc5::ReadOrder order : {sc5::ReadOrder::AnySavePoint, sc5::ReadOrder::Straight}) {
        SCOPED_TRACE(order == sc5::ReadOrder::Straight ? "straight" : "any save point");
        Decoding d(numbered(1, kCells), order);
        d.collector.stop_every = 7;
        d.inst.section();
        d.inst.read();
        ASSERT_EQ(d.collector.cells.size(), 7u);
        d.inst.tell();
        const Sc5Save point = d.inst.save();
        d.inst.read();
        ASSERT_TRUE(d.collector.ends.empty());
        if (order == sc5::ReadOrder::Straight) {
            d.inst.restore(point);
            ASSERT_EQ(d.inst.seek(), 0);
            EXPECT_THROW(d.inst.read(), std::runtime_error);
            continue;
        }
        while (d.collector.ends.empty()) d.inst.read();
        const std::vector<PositionedCell> after(d.collector.cells.begin() + 7, d.collector.cells.end());

        d.collector.cells.clear();
        d.collector.stop_every = 0;
        d.inst.restore(point);
        ASSERT_EQ(d.inst.seek(), 0);
        d.inst.read();
        ASSERT_EQ(d.collector.cells.size(), after.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(d.collector.cells[i].row, after[i].row);
            EXPECT_EQ(d.collector.cells[i].col, after[i].col);
            EXPECT_EQ(d.collector.cells[i].kind, after[i].kind);
            EXPECT_EQ(d.collector.cells[i].text, after[i].text);
            EXPECT_EQ(value_of(d.collector.cells[i].data), value_of(after[i].data));
        }
    }
}

// The walk's last row, where the save block's row turns negative once the walk leaves it.
constexpr int kLastRow = 32767;

// Two sheets of `cols` columns, each with numbers at (0, 0) and on the last row at columns 0, cols / 2
// and cols - 1.
sc5::build::Workbook last_row_cells(int cols) {
    sc5::build::Workbook wb;
    wb.rows = kLastRow;
    wb.cols = static_cast<int16_t>(cols);
    for (int s = 0; s < 2; ++s) {
        sc5::build::SheetSpec sheet;
        sheet.rows.resize(2);
        sheet.rows[0].row = 0;
        sheet.rows[0].cells.push_back({0, false, sc5::build::number_body(value_for(s, 0, 0))});
        sheet.rows[1].row = kLastRow;
        for (int col : {0, cols / 2, cols - 1})
            if (sheet.rows[1].cells.empty() || sheet.rows[1].cells.back().column != col)
                sheet.rows[1].cells.push_back(
                    {static_cast<uint8_t>(col), false, sc5::build::number_body(value_for(s, kLastRow, col))});
        wb.sheets.push_back(sheet);
    }
    return wb;
}

// What a read of the whole workbook placed: every stored cell with its place and value, the positions
// counted per sheet (8 million for 256 columns, too many to keep one by one) and the end breaks.
struct Placed : sc5::CellHandler {
    sc5::ColumnSpan span;
    uint64_t stop_every = 0;
    uint64_t since_stop = 0;
    std::vector<std::tuple<int, int, int, double>> stored;
    std::vector<uint64_t> positions;
    std::vector<int> ends;

    void sheet_begin(const sc5::SheetDescription&) override { positions.push_back(0); }
    std::optional<sc5::ColumnSpan> columns_wanted(const sc5::SheetDescription&) override { return span; }
    int32_t cell(const PositionedCell& cell) override {
        ++positions.back();
        if (cell.kind != CellKind::Empty)
            stored.emplace_back(static_cast<int>(positions.size()) - 1, cell.row * 256 + cell.col, static_cast<int>(cell.kind),
                                value_of(cell.data));
        return stop_every && ++since_stop % stop_every == 0 ? SC5_STOP : 0;
    }
    void sheet_end(const sc5::SheetDescription&, int kind) override { ends.push_back(kind); }
};

Placed read_placed(const sc5::build::Workbook& wb, sc5::ColumnSpan span, uint64_t stop_every) {
    sc5::TestFile file(wb.build());
    Placed placed;
    placed.span = span;
    placed.stop_every = stop_every;
    sc5::CellDecoder decoder(placed, sc5::ReadOrder::Straight);
    sc5::Instance inst(sc5::test::filter(), file.handle(), decoder);
    uint8_t info[SC5_FILE_INFO_SIZE] = {};
    if (inst.open(info) != 0) throw std::runtime_error("not opened");
    sc5::read_workbook(inst, 1u << 24);
    return placed;
}

// A stop right after a cell of the last row (the sheet's last cell, the last column, or another) leaves
// a save block whose row is negative: the sheet is over. The read after it places no cell and ends the
// sheet, and every sheet comes out as a read without stops places it.
TEST(CellDecoder, AStopOnTheLastRowEndsTheSheetAsAReadWithoutStops) {
    const struct {
        int cols;
        sc5::ColumnSpan span;
        uint64_t stop_every;
        const char* lands_on;
    } cases[] = {
        {1, {0, 0xFFFF}, 1, "every cell"},
        {1, {0, 0xFFFF}, 4096, "the last cell"},
        {3, {0, 0xFFFF}, 4096, "the last cell"},
        {3, {0, 0xFFFF}, 3, "every last column"},
        {4, {0, 0xFFFF}, 4096, "the last cell"},
        {4, {2, 3}, 2, "every last column of the range, the sheet's last"},
        {4, {1, 2}, 2, "every last column of the range, before the sheet's last"},
        {256, {0, 0xFFFF}, 4096, "the last cell"},
        {256, {0, 0xFFFF}, 256u * kLastRow + 1, "the last row's first cell"},
        {256, {0, 0xFFFF}, 256u * kLastRow + 128, "the last row's middle cell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " columns, range " + std::to_string(c.span.first) + ":" +
                     std::to_string(c.span.last) + ", stop every " + std::to_string(c.stop_every) + ": " + c.lands_on);
        const sc5::build::Workbook wb = last_row_cells(c.cols);
        const Placed whole = read_placed(wb, c.span, 0);
        const uint64_t width = std::min<uint64_t>(c.span.last, c.cols - 1) - c.span.first + 1;
        ASSERT_EQ(whole.positions, (std::vector<uint64_t>(2, (kLastRow + 1) * width)));
        EXPECT_EQ(whole.ends, (std::vector<int>{SC5_BREAK_SHEET, SC5_BREAK_LAST_SHEET}));
        const int last_col = static_cast<int>(c.span.first + width - 1);
        ASSERT_FALSE(whole.stored.empty());
        EXPECT_EQ(whole.stored.back(), std::make_tuple(1, kLastRow * 256 + last_col, static_cast<int>(CellKind::Number),
                                                       value_for(1, kLastRow, last_col)));
        Placed stopped;
        EXPECT_NO_THROW(stopped = read_placed(wb, c.span, c.stop_every));
        EXPECT_EQ(stopped.positions, whole.positions);
        EXPECT_EQ(stopped.stored, whole.stored);
        EXPECT_EQ(stopped.ends, whole.ends);
    }
}

// Deliveries that would put cells in the wrong place, fed to the decoder as calls.
TEST(CellDecoder, CellsWithoutAPlaceAreFaults) {
    auto call = [](int routine, uint32_t arg = 0, uint32_t arg2 = 0) {
        sc5::OutputCall c;
        c.routine = routine;
        c.arg = arg;
        c.arg2 = arg2;
        return c;
    };
    const sc5::OutputCall section = call(SC5_SO_SECTION_TYPE, 1);
    sc5::OutputCall column = call(SC5_SO_COLUMN);
    column.column.width = 9;
    const sc5::OutputCall columns_end = call(SC5_SO_COLUMNS_END);
    const sc5::OutputCall empty_range = call(SC5_SO_QUERY, 1, SC5_RANGE(1, 0));
    const sc5::OutputCall full_range = call(SC5_SO_QUERY, 1, SC5_RANGE(0, 0xFFFF));
    sc5::OutputCall number = call(SC5_SO_DATA_CELL);
    number.data.cell_kind = SC5_CELL_NUMBER;
    const sc5::OutputCall cell_break = call(SC5_SO_BREAK, SC5_BREAK_CELL);
    sc5::OutputCall second_section = section;
    second_section.from.sheet = 1;
    const struct {
        const char* name;
        std::vector<sc5::OutputCall> calls;
        sc5::ReadOrder order = sc5::ReadOrder::AnySavePoint;
    } cases[] = {
        {"cell before the description", {section, column, full_range, number, cell_break}},
        {"cell after an empty range", {section, column, columns_end, empty_range, number, cell_break}},
        {"cell before any read", {section, column, columns_end, number, cell_break}},
        // Its cells would land in the columns of the sheet described last.
        {"straight read of a sheet described before the last",
         {section, column, column, columns_end, second_section, column, columns_end, full_range, number, cell_break},
         sc5::ReadOrder::Straight},
    };
    for (const auto& c : cases) {
        Collector collector;
        sc5::CellDecoder decoder(collector, c.order);
        auto feed = [&] {
            for (const sc5::OutputCall& each : c.calls) {
                if (each.routine == SC5_SO_QUERY) decoder.on_query(each);
                else decoder.on_call(each);
            }
        };
        EXPECT_THROW(feed(), std::runtime_error) << c.name;
        EXPECT_TRUE(collector.cells.empty()) << c.name;
    }
}

// A content that the end break closes without a cell break: an empty data cell is the filter's cut cell,
// noted and left out; any other content is still a cell of its position.
TEST(CellDecoder, AnEmptyCellThatTheEndBreakClosesIsTheCutCell) {
    auto call = [](int routine, uint32_t arg = 0, uint32_t arg2 = 0) {
        sc5::OutputCall c;
        c.routine = routine;
        c.arg = arg;
        c.arg2 = arg2;
        return c;
    };
    sc5::OutputCall column = call(SC5_SO_COLUMN);
    column.column.width = 9;
    sc5::OutputCall number = call(SC5_SO_DATA_CELL);
    number.data.cell_kind = SC5_CELL_NUMBER;
    sc5::OutputCall empty = call(SC5_SO_DATA_CELL);
    empty.data.cell_kind = SC5_CELL_EMPTY;
    const struct {
        const char* name;
        sc5::OutputCall last;
        size_t cells;
        std::optional<sc5::CellPlace> cut;
    } cases[] = {
        {"empty cell", empty, 1, sc5::CellPlace{0, 1}},
        {"number", number, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collector collector;
        sc5::CellDecoder decoder(collector, sc5::ReadOrder::Straight);
        for (const sc5::OutputCall& each : {call(SC5_SO_SECTION_TYPE, 1), column, column, call(SC5_SO_COLUMNS_END)})
            decoder.on_call(each);
        decoder.on_query(call(SC5_SO_QUERY, 1, SC5_RANGE(0, 0xFFFF)));
        for (const sc5::OutputCall& each : {number, call(SC5_SO_BREAK, SC5_BREAK_CELL), c.last,
                                            call(SC5_SO_BREAK, SC5_BREAK_LAST_SHEET)})
            decoder.on_call(each);
        EXPECT_EQ(collector.cells.size(), c.cells);
        EXPECT_EQ(decoder.cut_cell(), c.cut);
        EXPECT_EQ(collector.ends, (std::vector<int>{SC5_BREAK_LAST_SHEET}));
    }
}

// A sink's exception never unwinds through the filter: the read stops at the next cell break, throws
// it once the filter returned, and the instance reads on afterwards.
TEST(InstanceCalls, ASinksExceptionComesOutOfTheReadAfterTheFilterReturned) {
    struct Throwing : sc5::Recorder {
        bool armed = true;
        int32_t on_call(const sc5::OutputCall& call) override {
            if (armed && call.routine == SC5_SO_DATA_CELL) {
                armed = false;
                throw std::logic_error("sink fault");
            }
            return Recorder::on_call(call);
        }
    } sink;
    sc5::TestFile file(numbered(1, kCells).build());
    sc5::Instance inst(sc5::test::filter(), file.handle(), sink);
    uint8_t info[SC5_FILE_INFO_SIZE] = {};
    ASSERT_EQ(inst.open(info), 0);
    inst.section();
    const size_t described = sink.calls.size();
    EXPECT_THROW(inst.read(), std::logic_error);
    EXPECT_EQ(sink.calls.size(), described + 1) << "only the query came before the fault; nothing after it";
    EXPECT_EQ(inst.end_breaks(), 0u);
    inst.read();
    EXPECT_GT(sc5::test::calls_of(sink, SC5_SO_DATA_CELL).size(), 0u) << "the instance did not read on";
}

}  // namespace
