// test_settings.cpp - the settings records at the start of a sheet: sizes, widths and formats load in the
// order the records stand, are reset for every sheet, and records of a length their type does not take
// are skipped whole. Widths show in the sheet description; formats in the cells' display descriptions.
#include <filter_session.h>

#include <gtest/gtest.h>

namespace sc5::test {
namespace {

using namespace sc5::build;

// Settings records, in order.
Bytes records(std::initializer_list<Bytes> list) {
    Bytes out;
    for (const Bytes& r : list) append(out, r);
    return out;
}

Bytes defaults(uint8_t width, uint8_t coding = 0, uint8_t code = 0) {
    return record(kDefaults, defaults_body(width, coding, code));
}
Bytes column(int16_t c, uint8_t width, std::optional<uint8_t> code = std::nullopt,
             std::optional<uint8_t> second = std::nullopt) {
    return record(kColumn, column_body(c, width, code, second));
}

// The widths that sheet 0 describes, for a header of `cols` columns and these settings.
std::vector<uint32_t> widths_of(const Bytes& settings, int16_t cols = 8) {
    Workbook wb;
    wb.cols = cols;
    wb.sheets.push_back(SheetSpec{settings});
    Session s(wb.build());
    EXPECT_EQ(s.inst.open(), 0);
    s.inst.section();
    std::vector<uint32_t> out;
    for (const Column& c : columns_of(s.rec)) out.push_back(c.width);
    return out;
}

// Eight widths of `w`, with `changes` applied.
std::vector<uint32_t> all(uint32_t w, std::initializer_list<std::pair<size_t, uint32_t>> changes = {}) {
    std::vector<uint32_t> out(8, w);
    for (auto [c, v] : changes) out[c] = v;
    return out;
}

TEST(SettingsWidths, LoadInTheOrderTheRecordsStand) {
    struct Case {
        const char* what;
        Bytes settings;
        std::vector<uint32_t> widths;
    } cases[] = {
        {"no settings", {}, all(9)},
        {"defaults width 0 stands for 9", defaults(0), all(9)},
        {"defaults width 255 stands for 1", defaults(255), all(1)},
        {"defaults width 20", defaults(20), all(20)},
        {"column after defaults", records({defaults(12), column(5, 30)}), all(12, {{5, 30}})},
        {"column width 0 after defaults takes the default", records({defaults(12), column(5, 0)}), all(12)},
        {"column width 0 before defaults", records({column(5, 0), defaults(12)}), all(12)},
        {"defaults overwrite earlier column widths", records({column(5, 30), column(0, 2), defaults(12)}), all(12)},
        {"column width 255 stands for 1", records({column(3, 255)}), all(9, {{3, 1}})},
        {"column records of length 4 and 5 set widths too", records({column(1, 4, 0), column(2, 5, 0, 0)}),
         all(9, {{1, 4}, {2, 5}})},
        {"the last record for a column wins", records({column(1, 4), column(1, 6)}), all(9, {{1, 6}})},
        {"column outside 0..254 sets nothing", records({column(-1, 30), column(300, 30)}), all(9)},
        {"defaults of 41 and 43 bytes are skipped whole, the next record is read",
         records({record(kDefaults, Bytes(41, 20)), record(kDefaults, Bytes(43, 20)), column(2, 7)}), all(9, {{2, 7}})},
        {"column records of 2 and 6 bytes are skipped whole",
         records({record(kColumn, Bytes{1, 0}), record(kColumn, Bytes{1, 0, 30, 0, 0, 0}), column(3, 8)}),
         all(9, {{3, 8}})},
        {"defaults in the two-byte length form", record(kDefaults, defaults_body(15, 0, 0), LenForm::Long), all(15)},
        {"foreign records among the settings",
         records({record(0, Bytes(5, 16)), record(kCell, Bytes{1, 0, 0, 0}), record(255, Bytes(200, 4)),
                  record(kDirectory, Bytes(8, 0)), column(4, 11), record(kNextCell, {})}),
         all(9, {{4, 11}})},
    };
    for (const Case& c : cases) EXPECT_EQ(widths_of(c.settings), c.widths) << c.what;
}

TEST(SettingsWidths, ColumnRecordsReachColumn254ButNot255) {
    const std::vector<uint32_t> w = widths_of(records({defaults(12), column(254, 30), column(255, 31)}), 256);
    ASSERT_EQ(w.size(), 256u);
    EXPECT_EQ(w[253], 12u);
    EXPECT_EQ(w[254], 30u);
    EXPECT_EQ(w[255], 12u) << "column 255 keeps the default width";
}

TEST(SettingsWidths, ASheetCutShortKeepsWhatItRead) {
    Bytes file = file_start(10, 3);
    append(file, record(kDirectory, directory_body({18 + 6})));
    append(file, defaults(15));
    append(file, header(kColumn, 3));  // the body is missing
    Session s(file);
    ASSERT_EQ(s.inst.open(), 0);
    EXPECT_GE(s.inst.save().save_pos, static_cast<int32_t>(file.size()));
    s.inst.section();
    ASSERT_EQ(columns_of(s.rec).size(), 3u);
    EXPECT_EQ(columns_of(s.rec)[0].width, 15u);
}

// Streams every sheet; returns the number of columns each sheet describes, and the row marker that the
// end of the last sheet leaves in the save block (one past the sheet's last row).
struct Sizes {
    std::vector<size_t> described;
    int16_t last_end_marker = 0;
};

Sizes sizes_per_sheet(const Workbook& wb) {
    Session s(wb.build());
    EXPECT_EQ(s.inst.open(), 0);
    Sizes out;
    for (size_t sheet = 0; sheet < wb.sheets.size(); ++sheet) {
        s.rec.calls.clear();
        s.inst.section();
        out.described.push_back(columns_of(s.rec).size());
        const uint64_t ends = s.inst.end_breaks();
        while (s.inst.end_breaks() == ends) s.inst.read();
    }
    out.last_end_marker = s.inst.save().rec_row;
    return out;
}

TEST(SettingsSize, ASheetsSizeRecordHoldsForThatSheetOnly) {
    Workbook wb;
    wb.rows = 10;
    wb.cols = 4;
    wb.sheets.resize(4);
    wb.sheets[1].settings = record(kSize, size_body(20, 8));
    wb.sheets[2].settings = record(kSize, Bytes{20, 0, 8});  // 3 bytes: skipped
    wb.sheets[3].settings = record(kSize, size_body(20, 8));
    const Sizes sizes = sizes_per_sheet(wb);
    EXPECT_EQ(sizes.described, (std::vector<size_t>{4, 8, 4, 8}));
    EXPECT_EQ(sizes.last_end_marker, 20) << "the last sheet's own 20 rows";

    wb.sheets[3].settings.clear();
    EXPECT_EQ(sizes_per_sheet(wb).last_end_marker, 10) << "back to the header's 10 rows";
}

TEST(SettingsWidths, EverySheetStartsFromTheDefaults) {
    Workbook wb;
    wb.cols = 3;
    wb.sheets.resize(2);
    wb.sheets[0].settings = records({defaults(20), column(1, 5)});
    Session s(wb.build());
    ASSERT_EQ(s.inst.open(), 0);
    read_workbook(s.inst, 100);
    const std::vector<Column> cols = columns_of(s.rec);
    ASSERT_EQ(cols.size(), 6u);
    EXPECT_EQ(cols[1].width, 5u);
    EXPECT_EQ(cols[4], (Column{"B", 9})) << "sheet 1 has no settings of its own";
}

// The display description of a number of value kind 2 in column 0 of a sheet with these settings. Its
// class is 11, whose description depends on the variant, which the cell here does not set: it comes
// from the sheet format, whose second format byte the settings carry into the defaults record.
std::pair<uint32_t, uint16_t> class11_description(const Bytes& settings) {
    Workbook wb;
    wb.cols = 8;
    SheetSpec sheet{settings};
    sheet.rows.push_back(RowSpec{0, std::nullopt, std::nullopt, {CellSpec{0, false, number_class11_body(7.0)}}});
    wb.sheets.push_back(sheet);
    Session s(wb.build());
    EXPECT_EQ(s.inst.open(), 0);
    read_workbook(s.inst, 100);
    const std::vector<OutputCall> cells = calls_of(s.rec, SC5_SO_DATA_CELL);
    EXPECT_EQ(cells.size(), 1u);
    if (cells.empty()) return {};
    EXPECT_EQ(cells[0].data.display_type, 6);
    return {cells[0].data.display_flags, cells[0].data.display_detail};
}

constexpr std::pair<uint32_t, uint16_t> kVariant0{0x214100, 1672};
constexpr std::pair<uint32_t, uint16_t> kVariant1{0x212200, 1616};
constexpr std::pair<uint32_t, uint16_t> kVariant2{0x202200, 80};
constexpr std::pair<uint32_t, uint16_t> kVariant3{0x12200, 1032};

TEST(SettingsFormats, DefaultsRecordTakesTheSecondFormatByteLastCarried) {
    const Bytes options9 = record(kOptions, options_body(9));
    const Bytes sheet_fmt = defaults(0, 1, 0);  // first coding: the pair gets only the carried variant
    struct Case {
        const char* what;
        Bytes settings;
        std::pair<uint32_t, uint16_t> description;
    } cases[] = {
        {"nothing carried", sheet_fmt, kVariant0},
        {"options byte 2", records({options9, sheet_fmt}), kVariant1},
        {"alternative coding too", records({options9, defaults(0, 128, 0x50)}), kVariant1},
        {"the later options record", records({options9, record(kOptions, options_body(11)), sheet_fmt}), kVariant3},
        {"a column record of 4 bytes carries 0", records({options9, column(5, 9, 0), sheet_fmt}), kVariant0},
        {"a column record of 5 bytes carries its byte 4", records({options9, column(5, 9, 0, 10), sheet_fmt}), kVariant2},
        {"a column record of 3 bytes carries nothing", records({options9, column(5, 9), sheet_fmt}), kVariant1},
        {"a column outside the table still carries", records({column(300, 9, 0, 10), sheet_fmt}), kVariant2},
        {"options after the defaults come too late", records({sheet_fmt, options9}), kVariant0},
        {"options of 5 bytes are skipped", records({record(kOptions, Bytes{0, 0, 9, 0, 0}), sheet_fmt}), kVariant0},
        {"coding 0 sets no sheet format", records({options9, defaults(0, 0, 0)}), kVariant0},
        {"coding 2 sets no sheet format", records({options9, defaults(0, 2, 0)}), kVariant0},
    };
    for (const Case& c : cases) EXPECT_EQ(class11_description(c.settings), c.description) << c.what;
}

TEST(SettingsFormats, CarriedByteDoesNotReachTheNextSheet) {
    Workbook wb;
    wb.sheets.resize(2);
    wb.sheets[0].settings = record(kOptions, options_body(9));
    wb.sheets[1].settings = defaults(0, 1, 0);
    wb.sheets[1].rows.push_back(RowSpec{0, std::nullopt, std::nullopt, {CellSpec{0, false, number_class11_body(7.0)}}});
    Session s(wb.build());
    ASSERT_EQ(s.inst.open(), 0);
    read_workbook(s.inst, 100);
    const std::vector<OutputCall> cells = calls_of(s.rec, SC5_SO_DATA_CELL);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].data.display_flags, kVariant0.first);
}

}  // namespace
}  // namespace sc5::test
