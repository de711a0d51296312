// test_section.cpp - VwStreamSection describes the current sheet: section type, date base, and every
// column with its name and width, from the settings of the sheet named in the save block, without moving
// the reading position.
#include <filter_session.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

namespace sc5::test {
namespace {

using namespace sc5::build;

// The sheets get no settings of their own, so each column keeps the start width of 9 and the
// header's count decides how many there are, until a test adds records.
Workbook sheets_of_cols(int16_t cols, size_t sheets = 1) {
    Workbook wb;
    wb.cols = cols;
    wb.sheets.resize(sheets);
    return wb;
}

// The calls of one VwStreamSection.
std::vector<OutputCall> describe(Session& s) {
    // The recorder is emptied first, so the list holds this call's output alone. It is returned by
    // value and also stays in s.rec, which is why tests can use columns_of(s.rec) after
    // describe().
    s.rec.calls.clear();
    s.inst.section();
    return s.rec.calls;
}

TEST(SectionCalls, TypeDateBaseThenOneZeroFilledRecordPerColumn) {
    Session s(sheets_of_cols(3).build());
    ASSERT_EQ(s.inst.open(), 0);
    const std::vector<OutputCall> calls = describe(s);
    std::vector<int> routines;
    for (const OutputCall& c : calls) routines.push_back(c.routine);
    // The whole sequence is asserted before any entry is indexed: a missing call ends the test
    // here rather than reading past the end of the list below.
    ASSERT_EQ(routines, (std::vector<int>{SC5_SO_SECTION_TYPE, SC5_SO_DATE_BASE, SC5_SO_COLUMNS_BEGIN, SC5_SO_COLUMN,
                                          SC5_SO_COLUMN, SC5_SO_COLUMN, SC5_SO_COLUMNS_END}));
    EXPECT_EQ(calls[0].arg, 1u);
    EXPECT_EQ(calls[1].arg, 2415080u);
    EXPECT_EQ(calls[1].arg2, 1u);
    for (int c = 0; c < 3; ++c) {
        ColumnDesc expected;
        // memcmp compares every byte, the name's unused tail and any padding included, so the
        // expected record must start out all zero. A stray byte left in a delivered record then
        // fails the test. For c = 2 the record is calls[5], with the name "C" and the width 9.
        std::memset(&expected, 0, sizeof expected);
        expected.width = 9;
        expected.name[0] = static_cast<char>('A' + c);
        EXPECT_EQ(std::memcmp(&calls[3 + static_cast<size_t>(c)].column, &expected, sizeof expected), 0)
            << calls[3 + static_cast<size_t>(c)].describe();
    }
}

std::vector<Column> described(const Workbook& wb) {
    Session s(wb.build());
    // This must be EXPECT, as gtest's ASSERT macros only work in functions that return void.
    EXPECT_EQ(s.inst.open(), 0);
    s.inst.section();
    return columns_of(s.rec);
}

TEST(SectionColumns, NamesRunFromAToIV) {
    struct Case {
        int16_t cols;
        // The counts stand on both sides of the points where names change: 26 columns end at Z and
        // 27 at AA, 52 at AZ and 53 at BA.
        const char* last;
    } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {256, "IV"}};
    for (const Case& c : cases) {
        const std::vector<Column> cols = described(sheets_of_cols(c.cols));
        ASSERT_EQ(cols.size(), static_cast<size_t>(c.cols));
        EXPECT_EQ(cols.back().name, c.last) << c.cols << " columns";
    }
    const std::vector<Column> all = described(sheets_of_cols(256));
    // From index 26 on, the second letter is the index modulo 26 and the first comes from index /
    // 26 - 1. For 255 that is 9 - 1 = 8, an I, and 255 - 234 = 21, a V. For 233 it is 7 and 25,
    // giving HZ.
    const std::pair<size_t, const char*> names[] = {{0, "A"},   {25, "Z"},   {26, "AA"},  {27, "AB"},
                                                    {51, "AZ"}, {52, "BA"},  {77, "BZ"},  {78, "CA"},
                                                    {233, "HZ"}, {234, "IA"}, {254, "IU"}, {255, "IV"}};
    for (auto [index, name] : names) EXPECT_EQ(all[index].name, name) << "column " << index;
}

TEST(SectionColumns, AtMost256ColumnsWhateverTheCounts) {
    // Negative counts must give the full 256 columns, just like counts that are too large, and not
    // an empty description.
    for (int16_t cols : {int16_t{257}, int16_t{300}, int16_t{32767}, int16_t{-1}, int16_t{-5}, int16_t{-32768}}) {
        const std::vector<Column> c = described(sheets_of_cols(cols));
        ASSERT_EQ(c.size(), 256u) << "header count " << cols;
        EXPECT_EQ(c.back().name, "IV");
    }
    for (int16_t cols : {int16_t{1000}, int16_t{-3}}) {
        Workbook wb = sheets_of_cols(4);
        // The header says 4 columns, so 256 can only come from the size record. That shows the
        // record overrides the header and is held to the same limit.
        wb.sheets[0].settings = record(kSize, size_body(10, cols));
        EXPECT_EQ(described(wb).size(), 256u) << "size record count " << cols;
    }
}

TEST(SectionReload, SameSheetAgainReadsNothingAndGivesTheSameCalls) {
    Workbook wb = sheets_of_cols(5);
    wb.sheets[0].settings = record(kDefaults, defaults_body(14, 0, 0));
    Session s(wb.build(), true);
    ASSERT_EQ(s.inst.open(), 0);
    // The log is emptied after open(), so even the first description must do without the host
    // file: the settings of sheet 0 are already loaded by then.
    s.file.clear_log();
    const std::vector<OutputCall> first = describe(s);
    const std::vector<OutputCall> second = describe(s);
    EXPECT_TRUE(s.file.log().empty()) << s.file.log().size() << " host file calls";
    EXPECT_EQ(first, second);
    // A width of 14 rather than 9 shows that the repeated description still uses the loaded
    // defaults record. describe() cleared the recorder, so index 4 is column E of the second call.
    EXPECT_EQ(columns_of(s.rec)[4], (Column{"E", 14}));
}

TEST(SectionReload, NextSheetIsDescribedFromItsOwnSettingsAndTheReaderStaysPut) {
    Workbook wb = sheets_of_cols(3, 2);
    // Sheet 0 differs from sheet 1 in both column count and width, so anything carried over would
    // show in the comparison below.
    wb.sheets[0].settings = record(kDefaults, defaults_body(20, 0, 0));
    wb.sheets[0].rows.push_back(RowSpec{0, std::nullopt, std::nullopt, {CellSpec{0, false, label_body('\'', "zero")}}});
    Bytes& settings1 = wb.sheets[1].settings;
    append(settings1, record(kSize, size_body(4, 2)));
    append(settings1, record(kDefaults, defaults_body(14, 0, 0)));
    // This record has to follow the defaults record, which overwrites column widths set before it.
    // The width 255 stands for 1, hence B is 1 wide while A takes 14.
    append(settings1, record(kColumn, column_body(1, 255)));
    wb.sheets[1].rows.push_back(RowSpec{0, std::nullopt, std::nullopt, {CellSpec{0, false, label_body('\'', "one")}}});

    Session s(wb.build());
    ASSERT_EQ(s.inst.open(), 0);
    s.inst.section();
    s.inst.read();
    ASSERT_EQ(s.inst.last_end_break(), SC5_BREAK_SHEET);
    // tell() is called before each look at save_pos, so both values are taken the same way and
    // differ only if describing the sheet moved the reader.
    s.inst.tell();
    const int32_t before = s.inst.save().save_pos;
    describe(s);
    s.inst.tell();
    EXPECT_EQ(s.inst.save().save_pos, before);
    EXPECT_EQ(columns_of(s.rec), (std::vector<Column>{{"A", 14}, {"B", 1}}));

    // An equal save_pos is not enough: the next read must also deliver the text of sheet 1, from
    // the place where the reader stood.
    s.rec.calls.clear();
    s.inst.read();
    const std::vector<OutputCall> texts = calls_of(s.rec, SC5_SO_TEXT_CELL);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "one");
}

// A save block from elsewhere may name a sheet that the directory does not hold. The sheet then has the
// start values (the header's size, widths of 9) and nothing is read for it, whatever the block says.
TEST(SectionForeignBlock, SheetOutsideTheDirectoryReadsNothingAndEnds) {
    Workbook wb = sheets_of_cols(6, 2);
    // Sheet 0 asks for 3 columns of width 20, far from the 6 columns of width 9 expected below, so
    // falling back to its settings would be noticed.
    wb.sheets[0].settings = record(kSize, size_body(5, 3));
    append(wb.sheets[0].settings, record(kDefaults, defaults_body(20, 1, 3)));
    wb.sheets[0].rows.push_back(RowSpec{0, std::nullopt, std::nullopt, {CellSpec{0, false, number_body(1.0)}}});
    const Bytes file = wb.build();
    const std::vector<Column> start_values = {{"A", 9}, {"B", 9}, {"C", 9}, {"D", 9}, {"E", 9}, {"F", 9}};

    for (int16_t sheet : {int16_t{2}, int16_t{255}, int16_t{256}, int16_t{1000}, int16_t{32767}, int16_t{-1},
                          int16_t{-32768}}) {
        // Position 0 means that the block keeps the position open() left in it. The other two are
        // written into the block: one is negative, the other far beyond the end of this small
        // file.
        for (int32_t pos : {int32_t{-1}, int32_t{0}, int32_t{1} << 30}) {
            for (bool describe_first : {true, false}) {
                SCOPED_TRACE("sheet " + std::to_string(sheet) + " position " + std::to_string(pos) +
                             (describe_first ? ", section first" : ", read first"));
                Session s(file);
                ASSERT_EQ(s.inst.open(), 0);
                Sc5Save block = s.inst.save();
                block.sheet = sheet;
                if (pos != 0) block.save_pos = pos;
                s.inst.restore(block);
                if (describe_first) {
                    // The counts are taken after open() and restore(), so only what section()
                    // itself reads or seeks can change them.
                    const uint64_t reads = s.file.calls(FileOp::Read);
                    const uint64_t seeks = s.file.calls(FileOp::Seek);
                    s.inst.section();
                    EXPECT_EQ(columns_of(s.rec), start_values);
                    EXPECT_EQ(s.file.calls(FileOp::Read), reads);
                    EXPECT_EQ(s.file.calls(FileOp::Seek), seeks);
                }
                s.inst.read();
                EXPECT_EQ(s.inst.end_breaks(), 1u);
                // The directory holds sheets 0 and 1. A number below 1 still has a sheet after it,
                // so -1 ends with the sheet break, while 2 and above end with the last-sheet
                // break.
                EXPECT_EQ(s.inst.last_end_break(), sheet < 1 ? SC5_BREAK_SHEET : SC5_BREAK_LAST_SHEET);
            }
        }
    }
}

// The calls of each VwStreamSection of a workbook read from start to end, one list per sheet.
std::vector<std::vector<OutputCall>> section_calls(const Workbook& wb) {
    Session s(wb.build());
    EXPECT_EQ(s.inst.open(), 0);
    read_workbook(s.inst, 1000);
    std::vector<std::vector<OutputCall>> out;
    bool inside = false;
    for (const OutputCall& c : s.rec.calls) {
        if (c.routine == SC5_SO_SECTION_TYPE) {
            out.emplace_back();
            inside = true;
        }
        // The flag is cleared only after this push, so the closing columns-end call belongs to its
        // section. Cells, breaks and queries between two sections are dropped.
        if (inside) out.back().push_back(c);
        if (c.routine == SC5_SO_COLUMNS_END) inside = false;
    }
    return out;
}

// What one section must hold: type 1, the date base, then the columns between begin and end.
void expect_section(const std::vector<OutputCall>& calls, const std::vector<Column>& columns) {
    // The four extra calls are type, date base, begin and end. With 4 columns there are 8 calls,
    // the columns at 3 to 6. A failed ASSERT leaves only this function, and the calling test goes
    // on.
    ASSERT_EQ(calls.size(), columns.size() + 4);
    EXPECT_EQ(calls[0].routine, SC5_SO_SECTION_TYPE);
    EXPECT_EQ(calls[0].arg, 1u);
    EXPECT_EQ(calls[1].routine, SC5_SO_DATE_BASE);
    EXPECT_EQ(calls[1].arg, 2415080u);
    EXPECT_EQ(calls[1].arg2, 1u);
    EXPECT_EQ(calls[2].routine, SC5_SO_COLUMNS_BEGIN);
    EXPECT_EQ(calls.back().routine, SC5_SO_COLUMNS_END);
    for (size_t i = 0; i < columns.size(); ++i) {
        const OutputCall& c = calls[3 + i];
        EXPECT_EQ(c.routine, SC5_SO_COLUMN);
        EXPECT_EQ((Column{c.column.name, c.column.width}), columns[i]) << "column " << i;
    }
}

TEST(SectionTrace, EverySheetOfAWorkbookAsAHostRecordsIt) {
    Workbook wb = sheets_of_cols(4, 3);
    wb.sheets[0].settings = record(kDefaults, defaults_body(12, 1, 0x27));
    // Width 0 takes the sheet's default, so B becomes 12 like A and D, while 255 in the next
    // record makes C 1 wide.
    append(wb.sheets[0].settings, record(kColumn, column_body(1, 0)));
    append(wb.sheets[0].settings, record(kColumn, column_body(2, 255)));
    wb.sheets[0].rows.push_back(RowSpec{0, std::nullopt, std::nullopt, {CellSpec{0, false, number_body(3.25)}}});
    wb.sheets[1].settings = record(kSize, size_body(10, 2));
    // Only column A is set here. B must return to 9 and not keep the 12 of sheet 0.
    append(wb.sheets[1].settings, record(kColumn, column_body(0, 20)));
    wb.sheets[1].rows.push_back(RowSpec{2, std::nullopt, std::nullopt, {CellSpec{1, false, label_body('"', "b3")}}});
    wb.sheets[2].settings = record(kSize, size_body(5, 28));
    // A default width of 0 stands for 9. Column 26 is the first with a two-letter name, so AA gets
    // 30 and AB, the last of the 28, stays at 9.
    append(wb.sheets[2].settings, record(kDefaults, defaults_body(0, 0, 0)));
    append(wb.sheets[2].settings, record(kColumn, column_body(26, 30)));

    const std::vector<std::vector<OutputCall>> sections = section_calls(wb);
    ASSERT_EQ(sections.size(), 3u);
    expect_section(sections[0], {{"A", 12}, {"B", 12}, {"C", 1}, {"D", 12}});
    expect_section(sections[1], {{"A", 20}, {"B", 9}});
    std::vector<Column> sheet2;
    for (int c = 0; c < 26; ++c) sheet2.push_back({std::string(1, static_cast<char>('A' + c)), 9});
    sheet2.push_back({"AA", 30});
    sheet2.push_back({"AB", 9});
    expect_section(sections[2], sheet2);

    // The printed listing checks nothing; it shows the recorded calls of each sheet in the test
    // output.
    for (size_t i = 0; i < sections.size(); ++i) {
        std::cout << "--- VwStreamSection, sheet " << i << "\n";
        for (const OutputCall& c : sections[i]) std::cout << c.describe() << "\n";
    }
}

}  // namespace
}  // namespace sc5::test
