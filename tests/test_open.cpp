// test_open.cpp - VwStreamOpen recognises a worksheet by its signature and header, finds the directory,
// and leaves the reader at the first row of sheet 0; anything else is refused with -2.
#include <filter_session.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace sc5::test {
namespace {

using namespace sc5::build;

constexpr int32_t kOpen = 0;
constexpr int32_t kNotWorksheet = -2;

// A sound workbook of one sheet with one number cell.
Workbook one_cell_workbook() {
    Workbook wb;
    wb.rows = 10;
    wb.cols = 4;
    SheetSpec sheet;
    sheet.rows.push_back(RowSpec{0, std::nullopt, std::nullopt, {CellSpec{0, false, number_body(1.5)}}});
    wb.sheets.push_back(sheet);
    return wb;
}

int32_t open_bytes(const Bytes& bytes, void* info = nullptr, uint16_t format_id = 0x0582) {
    Session s(bytes);
    return s.inst.open(info, format_id);
}

// The rest of a sound file after its first `n` bytes.
Bytes tail_after(const Bytes& file, size_t n) { return Bytes(file.begin() + static_cast<std::ptrdiff_t>(n), file.end()); }

TEST(OpenSignature, EveryByteOfTheSignatureCounts) {
    const Bytes good = one_cell_workbook().build();
    ASSERT_EQ(open_bytes(good), kOpen);
    for (size_t i = 0; i < 12; ++i) {
        for (uint8_t replacement : {uint8_t{0}, static_cast<uint8_t>(good[i] ^ 0x20), static_cast<uint8_t>(good[i] + 1)}) {
            Bytes bad = good;
            bad[i] = replacement;
            EXPECT_EQ(open_bytes(bad), kNotWorksheet) << "byte " << i << " = " << int{replacement};
        }
    }
}

TEST(OpenSignature, ShortFilesAreNoWorksheets) {
    const Bytes good = one_cell_workbook().build();
    for (size_t length : {0u, 1u, 11u, 12u, 13u, 15u, 17u})
        EXPECT_EQ(open_bytes(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length))), kNotWorksheet)
            << length << " bytes";
}

TEST(OpenHeader, OnlyASizeRecordOfFourBytesRightAfterTheSignatureIsAccepted) {
    const Bytes rest = tail_after(one_cell_workbook().build(), 18);  // after signature and size record
    struct Case {
        const char* what;
        Bytes header;
        int32_t result;
    } cases[] = {
        {"size record", record(kSize, size_body(10, 4)), kOpen},
        {"size record, two-byte length", record(kSize, size_body(10, 4), LenForm::Long), kOpen},
        {"body of 5", record(kSize, Bytes{10, 0, 4, 0, 0}), kNotWorksheet},
        {"body of 3", record(kSize, Bytes{10, 0, 4}), kNotWorksheet},
        {"body of 0", record(kSize, {}), kNotWorksheet},
        {"options record", record(kOptions, Bytes{10, 0, 4, 0}), kNotWorksheet},
        {"size record after another record",
         [] {
             Bytes b = record(99, {});
             append(b, record(kSize, size_body(10, 4)));
             return b;
         }(),
         kNotWorksheet},
    };
    for (const Case& c : cases) {
        Bytes file = signature();
        append(file, c.header);
        // The directory's positions no longer fit the shifted sheet, which does not matter to the open.
        append(file, rest);
        EXPECT_EQ(open_bytes(file), c.result) << c.what;
    }
}

// A file with a directory record of `body` and a sheet that is just a sheet-end record.
Bytes file_with_directory(const Bytes& body) {
    Bytes file = file_start(10, 4);
    append(file, record(kDirectory, body));
    append(file, sheet_end_record());
    return file;
}

TEST(OpenDirectory, LengthMustBeAMultipleOfFourFromFourTo1020) {
    struct Case {
        size_t length;
        int32_t result;
    } cases[] = {{0, kNotWorksheet}, {2, kNotWorksheet}, {4, kOpen},  {6, kNotWorksheet}, {8, kOpen},
                 {1018, kNotWorksheet}, {1020, kOpen}, {1024, kNotWorksheet}, {4096, kNotWorksheet}};
    for (const Case& c : cases) {
        // Every entry names the sheet-end record right after the directory.
        const int32_t sheet = static_cast<int32_t>(18 + (c.length < 128 ? 2 : 3) + c.length);
        Bytes body;
        for (size_t i = 0; i + 4 <= c.length; i += 4) put_long(body, sheet);
        body.resize(c.length, 0);
        EXPECT_EQ(open_bytes(file_with_directory(body)), c.result) << c.length << " bytes";
    }
}

// A directory whose body the end of the file cuts (a cut or damaged file) is refused; a whole directory
// with nothing after it is not. Short and long length forms, and the bundled example cut at 30 bytes.
TEST(OpenDirectory, ABodyCutByTheEndOfTheFileIsNoWorksheet) {
    for (size_t sheets : {size_t{3}, size_t{40}}) {
        Workbook wb;
        wb.sheets.resize(sheets);
        const Bytes file = wb.build();
        const size_t body_start = 18 + (sheets * 4 < 128 ? 2 : 3);
        const size_t body_end = body_start + sheets * 4;
        for (size_t cut = body_start; cut < body_end; ++cut)
            EXPECT_EQ(open_bytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut))), kNotWorksheet)
                << sheets << " sheets, cut at " << cut;
        EXPECT_EQ(open_bytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(body_end))), kOpen)
            << sheets << " sheets";
    }
    std::ifstream in(std::string(SC5_SOURCE_DIR) + "/examples/showcase.cal", std::ios::binary);
    Bytes cut((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(cut.size(), 30u);
    cut.resize(30);
    EXPECT_EQ(open_bytes(cut), kNotWorksheet);
}

TEST(OpenDirectory, MissingDirectoryIsNoWorksheet) {
    Bytes file = file_start(10, 4);
    append(file, record(kDefaults, defaults_body(20, 1, 3)));
    append(file, record(kRow, row_body(0)));
    EXPECT_EQ(open_bytes(file), kNotWorksheet);
    EXPECT_EQ(open_bytes(file_start(10, 4)), kNotWorksheet);
}

// Streams the whole workbook and returns the sheets read and the calls.
struct Streamed {
    int32_t opened = 0;
    int sheets = 0;
    Recorder rec;
};

Streamed stream_all(const Bytes& bytes) {
    Streamed out;
    TestFile file(bytes);
    Instance inst(filter(), file.handle(), out.rec);
    out.opened = inst.open();
    if (out.opened == kOpen) out.sheets = read_workbook(inst, 10000);
    return out;
}

TEST(OpenDirectory, SheetCountComesFromTheFirstDirectoryOnly) {
    Workbook wb;
    for (int s = 0; s < 255; ++s) wb.sheets.push_back(SheetSpec{});
    EXPECT_EQ(stream_all(wb.build()).sheets, 255);
    wb.sheets.push_back(SheetSpec{});
    EXPECT_EQ(stream_all(wb.build()).opened, kNotWorksheet) << "256 sheets";

    // A second directory, of three sheets, inside sheet 0 is just another record.
    Workbook two;
    two.sheets.resize(2);
    two.sheets[0].settings = record(kDirectory, directory_body({0, 0, 0}));
    EXPECT_EQ(stream_all(two.build()).sheets, 2);
}

TEST(OpenDirectory, PositionsAreTakenAsTheyStand) {
    // Before the start, past the end, or inside the signature: the open succeeds and the sheet ends.
    for (int32_t pos : {int32_t{-1}, int32_t{1} << 30, int32_t{5}}) {
        Bytes file = file_start(10, 4);
        append(file, record(kDirectory, directory_body({pos})));
        append(file, record(kRow, row_body(0)));
        append(file, cell_record(0, number_body(1.0)));
        append(file, sheet_end_record());
        const Streamed s = stream_all(file);
        EXPECT_EQ(s.opened, kOpen) << "position " << pos;
        EXPECT_EQ(s.sheets, 1) << "position " << pos;
    }
}

TEST(OpenHeader, RecordsBeforeTheDirectoryAreSkippedWithoutEffect) {
    Workbook wb = one_cell_workbook();
    const Workbook plain = wb;
    for (const Bytes& r : {record(kSize, size_body(3, 30)), record(kDefaults, defaults_body(20, 1, 0x27)),
                           record(kColumn, column_body(1, 40, 0x13, 9)), record(kOptions, options_body(9)),
                           record(kRow, row_body(0, 0x27)), cell_record(0, label_body('\'', "early")),
                           next_cell_record(number_body(2.0)), record(kSheetEnd, {}), record(200, Bytes(300, 0xFF))})
        append(wb.before_directory, r);
    const Streamed with = stream_all(wb.build());
    const Streamed without = stream_all(plain.build());
    ASSERT_EQ(with.opened, kOpen);
    EXPECT_EQ(with.rec.trace(), without.rec.trace());
}

TEST(OpenHeader, CountsBecomeLastIndexes) {
    // The column count shows in the description; the row count in the row marker that the end of the
    // sheet leaves in the save block (one past the last row).
    struct Case {
        int16_t rows, cols;
        size_t described;
        int16_t end_marker;
    } cases[] = {{10, 4, 4, 10}, {0, 0, 1, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}, {-5, 3, 3, -4}, {32767, 256, 256, 32767}};
    for (const Case& c : cases) {
        Workbook wb;
        wb.rows = c.rows;
        wb.cols = c.cols;
        wb.sheets.push_back(SheetSpec{});
        Session s(wb.build());
        ASSERT_EQ(s.inst.open(), kOpen);
        s.inst.section();
        EXPECT_EQ(columns_of(s.rec).size(), c.described) << c.rows << " x " << c.cols;
        s.inst.read();
        ASSERT_EQ(s.inst.last_end_break(), SC5_BREAK_LAST_SHEET);
        EXPECT_EQ(s.inst.save().rec_row, c.end_marker) << c.rows << " x " << c.cols;
    }
}

TEST(OpenResult, SaveBlockStartsAtTheFirstRowOfSheetZero) {
    Workbook wb = one_cell_workbook();
    wb.sheets[0].settings = record(kDefaults, defaults_body(12, 1, 0));
    append(wb.sheets[0].settings, record(kColumn, column_body(2, 7)));
    const int32_t rows_start = wb.sheet_positions()[0] + static_cast<int32_t>(wb.sheets[0].settings.size());

    Session s(wb.build());
    ASSERT_EQ(s.inst.open(), kOpen);
    const Sc5Save save = s.inst.save();
    EXPECT_EQ(save.save_pos, rows_start);
    EXPECT_EQ(save.sheet, 0);
    EXPECT_EQ(save.row, 0);
    EXPECT_EQ(save.col, 0);
    EXPECT_EQ(save.rec_col, 0);
    EXPECT_EQ(save.rec_row, -1);

    // Without rows the position is the sheet-end record; without that too, the end of the file.
    Workbook no_rows = wb;
    no_rows.sheets[0].rows.clear();
    Session ends(no_rows.build());
    ASSERT_EQ(ends.inst.open(), kOpen);
    EXPECT_EQ(ends.inst.save().save_pos, rows_start);

    no_rows.sheets[0].end_record = false;
    const Bytes truncated = no_rows.build();
    Session eof(truncated);
    ASSERT_EQ(eof.inst.open(), kOpen);
    EXPECT_GE(eof.inst.save().save_pos, static_cast<int32_t>(truncated.size()));
}

TEST(OpenResult, FileInformationIsWrittenEvenForAFileThatIsRefused) {
    const Bytes good = one_cell_workbook().build();
    const Bytes bad(good.begin(), good.begin() + 5);
    for (const Bytes* file : {&good, &bad}) {
        uint8_t info[24];
        std::memset(info, 0xAA, sizeof info);
        const int32_t result = open_bytes(*file, info);
        EXPECT_EQ(result, file == &good ? kOpen : kNotWorksheet);
        uint16_t one = 0;
        std::memcpy(&one, info + 2, sizeof one);  // a 16-bit number in the machine's order
        EXPECT_EQ(one, 1);
        EXPECT_EQ(std::memcmp(info + 4, "SuperCalc 5", 12), 0);
        for (size_t i : {0u, 1u, 16u, 17u, 23u}) EXPECT_EQ(info[i], 0xAA) << "byte " << i << " is not the filter's";
    }
    EXPECT_EQ(open_bytes(good, nullptr), kOpen);
}

TEST(OpenResult, FormatIdentifierDoesNotMatter) {
    const Bytes good = one_cell_workbook().build();
    const Bytes bad = Bytes(good.begin(), good.begin() + 15);  // cut inside the size record
    for (uint16_t id : {uint16_t{0x0582}, uint16_t{0}, uint16_t{0xFFFF}}) {
        EXPECT_EQ(open_bytes(good, nullptr, id), kOpen) << id;
        EXPECT_EQ(open_bytes(bad, nullptr, id), kNotWorksheet) << id;
    }
}

}  // namespace
}  // namespace sc5::test
