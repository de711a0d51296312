// test_format_codes.cpp - stored format codes in both codings become format pairs, and a cell completes
// its pair group by group from its row, its column and its sheet.
//
// The coding tables are checked on convert_fmt itself. The pair it writes lives in the instance record,
// which hosts do not see, and no output shows a whole pair: classes 3 and 4 are described alike, a
// variant shows only for classes 11 and 12, and alignment bits only as codes. So those tests read the
// pairs through the filter's own declaration of the record. Inheritance is checked through what a host
// receives: the display description and alignment of cells read from worksheets.
#include "../filter/vsd_sc5.h"

#include <filter_session.h>

#include <gtest/gtest.h>

#include <cstring>

namespace sc5::test {
namespace {

using namespace sc5::build;

using ConvertFmt = int32_t (*)(int32_t, int32_t, int32_t, int32_t, Sc5Proc*);
using GetCellFmt = int32_t (*)(Sc5Proc*);

// A zero-filled instance of its own, for calling the format routines directly.
class FormatRoutines : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(convert, nullptr);
        ASSERT_NE(complete, nullptr);
        ASSERT_NE(proc, nullptr);
    }
    void TearDown() override { filter()->api().FreeProc(proc); }

    // The pair that `selector` writes for `code` and `second`, read from the cell pair.
    std::pair<uint8_t, uint8_t> cell_pair(int32_t selector, int32_t code, int32_t second) {
        proc->cell_fmt = 0xEE;
        proc->cell_fmt2 = 0xEE;
        convert(selector, code, second, 0, proc);
        return {proc->cell_fmt, proc->cell_fmt2};
    }

    ConvertFmt convert = exported<ConvertFmt>("convert_fmt");
    GetCellFmt complete = exported<GetCellFmt>("get_cell_fmt");
    Sc5Proc* proc = filter()->api().AllocProc();
};

struct Coded {
    uint8_t code, second, first_byte, second_byte;
};

TEST_F(FormatRoutines, FirstCodingTable) {
    const Coded cases[] = {
        // format bits 0x27 by the table, no alignment
        {0x00, 0, 0x00, 0x00}, {0x01, 0, 0x82, 0x02}, {0x02, 0, 0x02, 0x00}, {0x03, 0, 0x03, 0x00},
        {0x04, 0, 0x01, 0x00}, {0x05, 0, 0x05, 0x00}, {0x06, 0, 0x01, 0x00}, {0x07, 0, 0x01, 0x00},
        {0x20, 0, 0x87, 0x02}, {0x23, 0, 0x87, 0x02}, {0x24, 0, 0x87, 0x00}, {0x25, 0, 0x88, 0x00},
        {0x26, 0, 0x88, 0x00}, {0x27, 0, 0x89, 0x02},
        // alignment bits: 0x18 moves up one bit, 0xC0 stays
        {0x08, 0, 0x00, 0x10}, {0x10, 0, 0x00, 0x20}, {0x18, 0, 0x00, 0x30}, {0x40, 0, 0x00, 0x40},
        {0x80, 0, 0x00, 0x80}, {0xD9, 0, 0x82, 0xF2}, {0xFF, 0, 0x89, 0xF2},
        // a variant from the low four bits of the second byte, 9 to 13
        {0x02, 0x0A, 0x22, 0x00}, {0x02, 0x09, 0x12, 0x00}, {0x00, 0x0D, 0x50, 0x00}, {0x27, 0x0B, 0xB9, 0x02},
        {0x02, 0x08, 0x02, 0x00}, {0x02, 0x0E, 0x02, 0x00}, {0x02, 0xF9, 0x12, 0x00}, {0x02, 0x4C, 0x42, 0x00},
    };
    for (const Coded& c : cases) {
        const auto [x, y] = cell_pair(SEL_CELL, c.code, c.second);
        EXPECT_EQ(x, c.first_byte) << std::hex << "code " << int{c.code} << " second " << int{c.second};
        EXPECT_EQ(y, c.second_byte) << std::hex << "code " << int{c.code} << " second " << int{c.second};
    }
}

TEST_F(FormatRoutines, AlternativeCodingTable) {
    const Coded cases[] = {
        // groups 0 to 4 carry the decimals; alignment always starts as 0x50
        {0x03, 0, 0x82, 0x53}, {0x13, 0, 0x84, 0x53}, {0x2F, 0, 0x87, 0x5F}, {0x35, 0, 0x89, 0x55},
        {0x41, 0, 0x88, 0x51}, {0x50, 0, 0x01, 0x50}, {0x6F, 0, 0x01, 0x50},
        // group 7 by its code
        {0x70, 0, 0x06, 0x50}, {0x71, 0, 0x01, 0x50}, {0x72, 0, 0x1B, 0x50}, {0x73, 0, 0x2B, 0x50},
        {0x74, 0, 0x3B, 0x50}, {0x75, 0, 0x01, 0x90}, {0x76, 0, 0x01, 0x50}, {0x77, 0, 0x6C, 0x50},
        {0x78, 0, 0x7C, 0x50}, {0x79, 0, 0x4B, 0x50}, {0x7A, 0, 0x5B, 0x50}, {0x7B, 0, 0x6C, 0x50},
        {0x7C, 0, 0x7C, 0x50}, {0x7D, 0, 0x01, 0x50}, {0x7E, 0, 0x01, 0x50}, {0x7F, 0, 0x01, 0x50},
        // bit 7 is not used
        {0x83, 0, 0x82, 0x53}, {0xF2, 0, 0x1B, 0x50},
        // the second byte's variant only where the code gave none
        {0x72, 0x09, 0x1B, 0x50}, {0x50, 0x0B, 0x31, 0x50}, {0x70, 0x0C, 0x46, 0x50}, {0x03, 0x0D, 0xD2, 0x53},
    };
    for (const Coded& c : cases) {
        const auto [x, y] = cell_pair(SEL_CELL | SEL_ALT_CODING, c.code, c.second);
        EXPECT_EQ(x, c.first_byte) << std::hex << "code " << int{c.code} << " second " << int{c.second};
        EXPECT_EQ(y, c.second_byte) << std::hex << "code " << int{c.code} << " second " << int{c.second};
    }
}

// The record's bytes of its fixed layout (up to the user words), for telling what a call changed. What
// follows them is the reader's own bookkeeping, folded pairs among it, which follows the pairs.
std::vector<uint8_t> snapshot(const Sc5Proc* proc) {
    const auto* p = reinterpret_cast<const uint8_t*>(proc);
    return std::vector<uint8_t>(p, p + offsetof(Sc5Proc, rec_start));
}

TEST_F(FormatRoutines, SelectorChoosesThePairAndTheCodingAndNothingElseChanges) {
    struct Case {
        int32_t selector, column;
        uint8_t* first;
        uint8_t* second;
        uint8_t x, y;  // for code 0xD9 and second byte 9
    } cases[] = {
        {0x00, 7, &proc->sheet_fmt, &proc->sheet_fmt2, 0x92, 0xF2},
        {0x10, 7, &proc->sheet_fmt, &proc->sheet_fmt2, 0x11, 0x50},
        {0xF0, 7, &proc->sheet_fmt, &proc->sheet_fmt2, 0x11, 0x50},
        {0x01, 0, &proc->col_fmt[0], &proc->col_fmt2[0], 0x92, 0xF2},
        {0x01, 17, &proc->col_fmt[17], &proc->col_fmt2[17], 0x92, 0xF2},
        {0x01, 255, &proc->col_fmt[255], &proc->col_fmt2[255], 0x92, 0xF2},
        {0x01, 0x105, &proc->col_fmt[5], &proc->col_fmt2[5], 0x92, 0xF2},  // only the low 8 bits count
        {0x02, 7, &proc->row_fmt, &proc->row_fmt2, 0x92, 0xF2},
        {0x03, 7, &proc->cell_fmt, &proc->cell_fmt2, 0x92, 0xF2},
        {0x13, 7, &proc->cell_fmt, &proc->cell_fmt2, 0x11, 0x50},
        {0x103, 7, &proc->cell_fmt, &proc->cell_fmt2, 0x92, 0xF2},
        {0x213, 7, &proc->cell_fmt, &proc->cell_fmt2, 0x11, 0x50},
    };
    for (const Case& c : cases) {
        std::memset(proc, 0xA5, sizeof(Sc5Proc));
        std::vector<uint8_t> expected = snapshot(proc);
        const auto at = [&](const uint8_t* field) { return static_cast<size_t>(field - reinterpret_cast<uint8_t*>(proc)); };
        expected[at(c.first)] = c.x;
        expected[at(c.second)] = c.y;
        convert(c.selector, 0x1D9, 0x109, c.column, proc);  // code 0xD9, second byte 9, by their low 8 bits
        EXPECT_EQ(snapshot(proc), expected) << std::hex << "selector " << c.selector << " column " << c.column;
    }
}

TEST_F(FormatRoutines, SelectorsNamingNoPairWriteNothing) {
    for (int32_t selector : {4, 5, 9, 15, 0x14, 0x1F, 0xF4, 0xFF, 0x104}) {
        std::memset(proc, 0xA5, sizeof(Sc5Proc));
        const std::vector<uint8_t> before = snapshot(proc);
        convert(selector, 0xD9, 9, 3, proc);
        EXPECT_EQ(snapshot(proc), before) << std::hex << "selector " << selector;
    }
}

// A save block naming column `col`, for get_cell_fmt, which completes the pair of the walk's column.
void walk_at_column(Sc5Proc* proc, uint16_t col) {
    Sc5Save block{};
    filter()->api().GetData(&block, proc);
    block.col = col;
    filter()->api().SetData(&block, proc);
}

TEST_F(FormatRoutines, CellPairUsesNoColumnPairBeyondTheTable) {
    // Every column pair, and the bytes after the tables, say class 3 with number alignment 0xC0; the
    // sheet says nothing. A column of 256 or more takes no column pair: class 1 and 0x40 by default.
    for (int c = 0; c < 256; ++c) convert(SEL_COLUMN, 0xC3, 0, c, proc);
    std::memset(proc->col_fmt2, 0xC3, sizeof proc->col_fmt2);
    convert(SEL_SHEET, 0, 0, 0, proc);
    proc->row_fmt = 0;
    proc->row_fmt2 = 0;
    struct Case {
        uint16_t col;
        uint8_t x, y;
    } cases[] = {{0, 0x03, 0xD0}, {255, 0x03, 0xD0}, {256, 0x01, 0x50}, {300, 0x01, 0x50}, {65535, 0x01, 0x50}};
    for (const Case& c : cases) {
        walk_at_column(proc, c.col);
        proc->cell_fmt = 0;
        proc->cell_fmt2 = 0;
        complete(proc);
        EXPECT_EQ(proc->cell_fmt, c.x) << "column " << c.col;
        EXPECT_EQ(proc->cell_fmt2, c.y) << "column " << c.col;
    }
}

// ---- inheritance, seen by the host ------------------------------------------------------------------

// A worksheet whose row 0 holds one cell in column 2, under the given sheet settings and row format.
struct Layout {
    Bytes settings;
    std::optional<uint8_t> row_code;
    std::optional<uint8_t> row_second;
    Bytes cell;
    Bytes before_cell = {};  // records between the row record and the cell
};

// The one non-empty output call the layout's cell gives.
OutputCall delivered(const Layout& layout) {
    Workbook wb;
    wb.cols = 4;
    SheetSpec sheet{layout.settings};
    sheet.rows.push_back(
        RowSpec{0, layout.row_code, layout.row_second, {CellSpec{2, false, layout.cell, LenForm::Auto, layout.before_cell}}});
    wb.sheets.push_back(sheet);
    Session s(wb.build());
    EXPECT_EQ(s.inst.open(), 0);
    read_workbook(s.inst, 100);
    for (const OutputCall& c : s.rec.calls)
        if (c.routine == SC5_SO_TEXT_CELL || (c.routine == SC5_SO_DATA_CELL && c.data.cell_kind != SC5_CELL_EMPTY))
            return c;
    ADD_FAILURE() << "no cell delivered";
    return {};
}

Bytes sheet_format(uint8_t coding, uint8_t code) { return record(kDefaults, defaults_body(0, coding, code)); }
Bytes column_format(uint8_t code, std::optional<uint8_t> second = std::nullopt) {
    return record(kColumn, column_body(2, 0, code, second));
}
Bytes both(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    append(out, b);
    return out;
}

constexpr uint8_t kFirst = 1, kAlternative = 128;  // codings of a defaults record

struct Described {
    uint16_t type;
    uint32_t flags;
    uint16_t detail, alignment;
    bool operator==(const Described&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Described& d) {
    return os << "type " << d.type << " flags 0x" << std::hex << d.flags << std::dec << " detail " << d.detail
              << " alignment " << d.alignment;
}

TEST(FormatInheritance, NumberCellsTakeEachGroupFromTheFirstLevelThatSetsIt) {
    const Bytes number = number_body(2.5);
    struct Case {
        const char* what;
        Layout layout;
        Described expected;
    } cases[] = {
        {"nothing set: class 1, number alignment 0x40", {{}, {}, {}, number}, {0, 0, 0, 1}},
        {"class and text alignment from the column, precision and number alignment from the sheet",
         {both(sheet_format(kAlternative, 0x01), column_format(0x13)), {}, {}, number}, {3, 0, 1, 1}},
        {"the row before the column", {column_format(0x13), 0x27, {}, number}, {2, 0, 2, 1}},
        {"class from the sheet", {sheet_format(kAlternative, 0x13), {}, {}, number}, {3, 0, 3, 1}},
        {"a precision of 0 decimals takes the sheet's decimals",
         {sheet_format(kAlternative, 0x03), {}, {}, number_body(2.5, {kValueAttr, 0x24, 0})}, {1, 9, 3, 1}},
        {"a cell's own decimals stay",
         {sheet_format(kAlternative, 0x05), {}, {}, number_body(2.5, {kValueAttr, 0x02, 16})}, {4, 0, 2, 1}},
        {"class from the column, number alignment from the sheet",
         {both(sheet_format(kFirst, 0xC0), column_format(0x03)), {}, {}, number}, {3, 0, 0, 2}},
        {"the cell's own alignment first",
         {sheet_format(kFirst, 0xC0), {}, {}, number_body(2.5, {kValueAttr, 0x80, 0})}, {0, 0, 0, 0}},
        {"cell coding 16 is the alternative", {{}, {}, {}, number_body(2.5, {kValueAttr, 0x03, 16})}, {4, 0, 3, 1}},
        {"cell coding 0 is the first", {{}, {}, {}, number_body(2.5, {kValueAttr, 0x03, 0})}, {3, 0, 0, 1}},
        {"cell coding 17 is the first", {{}, {}, {}, number_body(2.5, {kValueAttr, 0x03, 17})}, {3, 0, 0, 1}},
        {"defaults coding 0 sets no sheet format", {sheet_format(0, 0x27), {}, {}, number}, {0, 0, 0, 1}},
        {"kind 2: the variant of the column", {column_format(0, 0x0B), {}, {}, number_class11_body(2.5)},
         {6, 0x12200, 1032, 1}},
        {"kind 2: the variant of the row before the column", {column_format(0, 0x0B), 0x00, 0x0A, number_class11_body(2.5)},
         {6, 0x202200, 80, 1}},
        {"kind 2: the variant of the cell's attribute first",
         {column_format(0, 0x0B), 0x00, 0x0A, number_class11_body(2.5, {0x49, 0, 0})}, {6, 0x212200, 1616, 1}},
        // The byte after a row record of 3 bytes is the type byte of a record of type 10, which as a second
        // format byte would give variant 2.
        {"a row record of 3 bytes has second byte 0", {{}, 0x00, {}, number_class11_body(2.5), record(10, {})},
         {6, 0x214100, 1672, 1}},
        {"a row record of 4 bytes has its byte 3", {{}, 0x00, 0x0A, number_class11_body(2.5), record(10, {})},
         {6, 0x202200, 80, 1}},
    };
    for (const Case& c : cases) {
        const OutputCall call = delivered(c.layout);
        ASSERT_EQ(call.routine, SC5_SO_DATA_CELL) << c.what;
        EXPECT_EQ(call.data.cell_kind, SC5_CELL_NUMBER) << c.what;
        EXPECT_EQ((Described{call.data.display_type, call.data.display_flags, call.data.display_detail,
                             call.data.alignment}),
                  c.expected)
            << c.what;
    }
}

TEST(FormatInheritance, LabelsTakeTheirTextAlignmentFromTheFirstLevelThatSetsIt) {
    struct Case {
        const char* what;
        Layout layout;
        uint16_t alignment;
    } cases[] = {
        {"nothing set, apostrophe prefix", {{}, {}, {}, label_body('\'', "abc")}, 3},
        {"nothing set, caret prefix", {{}, {}, {}, label_body('^', "abc")}, 0},
        {"the column's 0x20", {column_format(0x13), {}, {}, label_body('\'', "abc")}, 1},
        {"the sheet's 0x30", {sheet_format(kFirst, 0x18), {}, {}, label_body('\'', "abc")}, 2},
        {"the sheet's 0x10 of the alternative coding", {sheet_format(kAlternative, 0x00), {}, {}, label_body('^', "abc")}, 0},
        {"the row's 0x30 before the column's 0x20", {column_format(0x13), 0x18, {}, label_body('\'', "abc")}, 2},
        {"the cell's 0x10 before the row's 0x30", {{}, 0x18, {}, label_body('\'', "abc", {kLabelAttr, 0x08, 0})}, 3},
    };
    for (const Case& c : cases) {
        const OutputCall call = delivered(c.layout);
        ASSERT_EQ(call.routine, SC5_SO_TEXT_CELL) << c.what;
        EXPECT_EQ(call.text, "abc");
        EXPECT_EQ(call.text_cell.alignment, c.alignment) << c.what;
    }
}

TEST(FormatInheritance, RowFormatHoldsForItsOwnRowOnly) {
    Workbook wb;
    wb.cols = 1;
    SheetSpec sheet;
    sheet.rows.push_back(RowSpec{0, 0x27, std::nullopt, {CellSpec{0, false, number_body(1.0)}}});
    sheet.rows.push_back(RowSpec{1, std::nullopt, std::nullopt, {CellSpec{0, false, number_body(1.0)}}});
    wb.sheets.push_back(sheet);
    Session s(wb.build());
    ASSERT_EQ(s.inst.open(), 0);
    read_workbook(s.inst, 100);
    const std::vector<OutputCall> cells = calls_of(s.rec, SC5_SO_DATA_CELL);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].data.display_type, 2);
    EXPECT_EQ(cells[1].data.display_type, 0);
}

}  // namespace
}  // namespace sc5::test
