// test_builder.cpp - the worksheet builder writes the bytes it promises: record framing in both length
// forms, little-endian numbers, directories that point at their sheets, and generated workbooks that are
// well formed, cover every cell kind and come out the same on every machine.
#include <worksheet_builder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace sc5::build {
namespace {

TEST(BuilderRecords, LengthFormsAndNumbersAreWrittenInFileOrder) {
    // Lengths up to 127 take one byte. From 128 on the first byte is 0x80 plus the high bits and
    // the second holds the low eight: 256 gives 0x81 0x00, and 32767 is the largest that fits. A
    // length of 5 may be forced into the long form as 0x80 0x05.
    EXPECT_EQ(header(kRow, 127), (Bytes{kRow, 0x7F}));
    EXPECT_EQ(header(kRow, 128), (Bytes{kRow, 0x80, 0x80}));
    EXPECT_EQ(header(kRow, 256), (Bytes{kRow, 0x81, 0x00}));
    EXPECT_EQ(header(kRow, 32767), (Bytes{kRow, 0xFF, 0xFF}));
    EXPECT_EQ(header(kRow, 5, LenForm::Long), (Bytes{kRow, 0x80, 0x05}));
    EXPECT_EQ(record(kSheetEnd, {1, 2}), (Bytes{kSheetEnd, 2, 1, 2}));

    Bytes n;
    // Negative numbers go out in two's complement, so -2 becomes FE FF. The double 1.5 has the
    // pattern 0x3FF8000000000000, of which only the last two bytes in file order are not zero.
    put_int(n, 0x1234);
    put_int(n, -2);
    put_long(n, 1 << 24);
    put_double(n, 1.5);
    EXPECT_EQ(n, (Bytes{0x34, 0x12, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
}

TEST(BuilderRecords, CellBodiesPlaceEveryField) {
    // A cell body starts with the three format bytes and a zero, so its content begins at byte 4.
    // In a value body the ten-byte value area fills bytes 4 to 13, and its last byte is the kind.
    const CellFormat fmt{0x41, 0x72, 16};
    EXPECT_EQ(label_body('^', "ab", {0x20, 3, 0}), (Bytes{0x20, 3, 0, 0, '^', 'a', 'b', 0}));
    EXPECT_EQ(display_text_body("1`5", {0x10, 0, 0}, false), (Bytes{0x10, 0, 0, 0, '1', '`', '5'}));
    EXPECT_EQ(string_result_body("abc", fmt), (Bytes{0x41, 0x72, 16, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(short_text_body("123456789", fmt),
              (Bytes{0x41, 0x72, 16, 0, '1', '2', '3', '4', '5', '6', '7', '8', '9', 4}));
    // The long form puts 1 in byte 4, the first five characters in bytes 5 to 9 and the count of
    // further characters, here 6, in byte 11. Those characters follow the kind, from byte 14.
    EXPECT_EQ(long_string_body("Hello", "World!", fmt),
              (Bytes{0x41, 0x72, 16, 0, 1, 'H', 'e', 'l', 'l', 'o', 0, 6, 0, 1, 'W', 'o', 'r', 'l', 'd', '!'}));
    EXPECT_EQ(number_class11_body(1.5), (Bytes{0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 2}));
    EXPECT_EQ(error_body(22), (Bytes{0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 22}));
    EXPECT_EQ(cell_record(7, {1, 2}), (Bytes{kCell, 3, 7, 1, 2}));
    EXPECT_EQ(next_cell_record({1, 2}, LenForm::Long), (Bytes{kNextCell, 0x80, 2, 1, 2}));
    EXPECT_EQ(column_body(300, 12, 0x13, 9), (Bytes{0x2C, 0x01, 12, 0x13, 9}));
    EXPECT_EQ(row_body(-1, 5), (Bytes{0xFF, 0xFF, 5}));
    EXPECT_EQ(defaults_body(20, 1, 7).size(), 42u);
    EXPECT_EQ(defaults_body(20, 1, 7)[36], 20);
}

// Reads the record at `at` and returns the body length, moving `at` past the header.
size_t read_header(const Bytes& file, size_t& at, uint8_t& type) {
    // The checked at() makes a truncated file throw instead of being read past its end. In the
    // long form the bytes 0x81 0x00 give (0x81 - 0x80) * 256 + 0 = 256.
    type = file.at(at++);
    size_t len = file.at(at++);
    if (len >= 0x80) len = (len - 0x80) * 256 + file.at(at++);
    return len;
}

int32_t long_at(const Bytes& file, size_t at) {
    // The bytes are joined as unsigned numbers, because shifting a large top byte into the sign
    // bit of a signed int would not be portable. The sign comes in with the final cast.
    return static_cast<int32_t>(uint32_t{file.at(at)} | uint32_t{file.at(at + 1)} << 8 |
                                uint32_t{file.at(at + 2)} << 16 | uint32_t{file.at(at + 3)} << 24);
}

// The directory of a built file, found the way a reader finds it.
std::vector<int32_t> directory_of(const Bytes& file) {
    // The records begin after the twelve signature bytes. The loop has no end test of its own: in
    // a file without a directory it runs on until at() throws.
    size_t at = 12;
    for (;;) {
        uint8_t type = 0;
        const size_t len = read_header(file, at, type);
        if (type == kDirectory) {
            std::vector<int32_t> positions;
            for (size_t i = 0; i < len; i += 4) positions.push_back(long_at(file, at + i));
            return positions;
        }
        at += len;
    }
}

TEST(BuilderWorkbook, DirectoryPointsAtEachSheetInBothLengthForms) {
    // A directory entry takes four bytes, so 31 sheets give a body of 124 bytes with a short
    // header and 32 sheets one of 128 bytes, the first that needs the long form.
    for (size_t sheets : {1u, 3u, 31u, 32u, 255u}) {
        Workbook wb;
        // A record with a 200-byte body ahead of the directory moves it away from offset 12, so
        // the positions must take what precedes them into account.
        wb.before_directory = record(99, Bytes(200, 7));
        for (size_t s = 0; s < sheets; ++s) {
            SheetSpec sheet;
            // Sheets differ in their size record, row number and cell value, so a directory entry
            // that points at the wrong sheet fails the byte comparison.
            sheet.settings = record(kSize, size_body(5, static_cast<int16_t>(s + 1)));
            sheet.rows.push_back(RowSpec{static_cast<int16_t>(s), 3, std::nullopt,
                                         {CellSpec{0, false, number_body(static_cast<double>(s))}}, {}});
            wb.sheets.push_back(sheet);
        }
        const Bytes file = wb.build();
        ASSERT_EQ(Bytes(file.begin(), file.begin() + 12), signature());
        const std::vector<int32_t> positions = directory_of(file);
        EXPECT_EQ(positions, wb.sheet_positions());
        ASSERT_EQ(positions.size(), sheets);
        for (size_t s = 0; s < sheets; ++s) {
            const Bytes expected = sheet_bytes(wb.sheets[s]);
            const auto begin = file.begin() + positions[s];
            // This must come before std::equal, which is given no end for the file's side and
            // would read past it if the sheet did not fit.
            ASSERT_LE(positions[s] + expected.size(), file.size());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), begin)) << "sheet " << s << " of " << sheets;
        }
        // The last sheet must end where the file ends, with nothing behind it.
        EXPECT_EQ(static_cast<size_t>(positions.back()) + sheet_bytes(wb.sheets.back()).size(), file.size());
    }
}

// FNV-1a over the bytes: a fingerprint to pin the generator's output.
uint64_t fingerprint(const Bytes& bytes) {
    // The multiplication is meant to wrap at 64 bits. Going byte by byte keeps the result
    // independent of the machine's byte order.
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
    return h;
}

TEST(BuilderRandom, SameSeedSameBytesOnEveryMachine) {
    EXPECT_EQ(random_workbook(7).build(), random_workbook(7).build());
    // A second seed must give other bytes, or a generator that ignored its seed would pass.
    EXPECT_NE(random_workbook(7).build(), random_workbook(8).build());
    // Fingerprints of the bytes that x86_64 (g++ and clang) and 32-bit big-endian MIPS builds write.
    // Any machine, byte order, compiler or standard library must write the very same bytes; a build that
    // differs here draws its numbers or orders its bytes differently.
    EXPECT_EQ(fingerprint(random_workbook(1).build()), 0x93cadbd5220333a0ull);
    EXPECT_EQ(fingerprint(random_workbook(2).build()), 0xd4da47557019b733ull);
    EXPECT_EQ(fingerprint(dense_workbook(5000, 40, 3).build()), 0xc5bbc12041abe030ull);
}

// The varied workbooks draw values and texts of their own (days, ties, 17 digits, every byte); twelve
// seeds give every shape: one column, 256 columns and a few, with and without a cell in the last row.
TEST(BuilderRandom, VariedSeedsSameBytesOnEveryMachine) {
    const uint64_t pinned[][2] = {
        {20, 0x99aee9bfc2eb2e10ull}, {21, 0x891ab2238b900bf5ull}, {22, 0x63859683d76001fcull},
        {23, 0xb4def98c306245beull}, {24, 0x0d063b4049597d73ull}, {25, 0xff77589568d8a2dbull},
        {26, 0x71ba26a0e02fc35eull}, {27, 0xe2c0fde03e15df1aull}, {28, 0x7eb2a94144e25523ull},
        {29, 0xca70cec144af7b24ull}, {30, 0xadb8f2fd886bab02ull}, {31, 0xdf369af0020b09c5ull},
    };
    // The seed picks the shape as well as the contents, so each fingerprint also pins what
    // varied_shape returns for that seed.
    for (const auto& [seed, expected] : pinned)
        EXPECT_EQ(fingerprint(random_workbook(seed, varied_shape(seed)).build()), expected) << "seed " << seed;
}

// What a cell body holds, by the rules a reader applies to it.
struct CellTraits {
    // One of these three is set for a body; the fields below keep their defaults where they do not
    // apply to it.
    bool label = false, display = false, value = false;
    uint8_t kind = 0;
    char prefix = 0;
    size_t text_length = 0;
    bool grave = false, non_finite = false, long_string = false;
};

CellTraits traits_of(const Bytes& body) {
    CellTraits t;
    const uint8_t attr = body.at(0);
    // A label has none of the bits 0x80, 0x40 and 0x10, so 0x20 is a label. Bit 0x10 makes a
    // display text whatever the other bits say, and what remains is a value, such as 0x40.
    if ((attr & 0xD0) == 0) {
        t.label = true;
        t.prefix = static_cast<char>(body.at(4));
        // The text starts behind the prefix in byte 5. The bound matters because a text may run to
        // the end of its record without a NUL.
        t.text_length = strnlen(reinterpret_cast<const char*>(body.data()) + 5, body.size() - 5);
    } else if (attr & 0x10) {
        t.display = true;
        const char* text = reinterpret_cast<const char*>(body.data()) + 4;
        t.grave = std::memchr(text, '`', strnlen(text, body.size() - 4)) != nullptr;
    } else {
        t.value = true;
        t.kind = body.at(13);
        // The eleven exponent bits are the low seven of byte 11 and the high four of byte 10: 3F
        // and F8 give 0x3FF, a finite number, while 7F and F0 give 0x7FF, an infinity or NaN. Only
        // kinds 0 and 2 hold a double, so the pattern means nothing in the others.
        const unsigned exponent = (body.at(11) & 0x7Fu) << 4 | body.at(10) >> 4;
        t.non_finite = (t.kind == 0 || t.kind == 2) && exponent == 0x7FF;
        t.long_string = t.kind == 1 && body.at(4) == 1;
    }
    return t;
}

TEST(BuilderRandom, WorkbooksAreWellFormedAndCoverEveryCellKind) {
    bool next_after_row = false, next_after_cell = false;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        const Workbook wb = random_workbook(seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_GE(wb.sheets.size(), 1u);
        std::set<char> prefixes;
        std::set<uint8_t> kinds;
        bool grave = false, non_finite = false, long_string = false, alt = false, first = false;
        bool over128 = false, over256 = false, row_code = false;
        for (const SheetSpec& sheet : wb.sheets) {
            int previous_row = -1;
            for (const RowSpec& row : sheet.rows) {
                EXPECT_GT(row.row, previous_row);
                EXPECT_LT(row.row, wb.rows);
                previous_row = row.row;
                row_code |= row.code.has_value();
                int previous_col = -1;
                for (const CellSpec& cell : row.cells) {
                    EXPECT_GT(cell.column, previous_col);
                    // A next-cell record carries no column of its own, so its cell must stand
                    // right after the previous one. At the start of a row, where the previous
                    // column is -1, that means column 0.
                    if (cell.next) {
                        EXPECT_EQ(cell.column, previous_col + 1);
                        (previous_col < 0 ? next_after_row : next_after_cell) = true;
                    }
                    previous_col = cell.column;
                    const CellTraits t = traits_of(cell.body);
                    (cell.body.at(2) == 16 ? alt : first) = true;
                    if (t.label) {
                        prefixes.insert(t.prefix);
                        over128 |= t.text_length > 128;
                        over256 |= t.text_length > 256;
                    }
                    grave |= t.grave;
                    if (t.value) kinds.insert(t.kind);
                    non_finite |= t.non_finite;
                    long_string |= t.long_string;
                }
            }
        }
        for (char p : {'\'', '"', '^', ' '}) EXPECT_TRUE(prefixes.count(p)) << "prefix " << p;
        // The four prefixes checked above account for four entries, so a fifth proves that another
        // one occurs. The kinds below work the same way, with six known ones.
        EXPECT_GT(prefixes.size(), 4u) << "a prefix other than ' \" ^ and space";
        for (int k : {0, 1, 2, 4, 8, 22}) EXPECT_TRUE(kinds.count(static_cast<uint8_t>(k))) << "kind " << k;
        EXPECT_GT(kinds.size(), 6u) << "a kind with nothing to show";
        EXPECT_TRUE(grave && non_finite && long_string && alt && first && over128 && over256 && row_code);
    }
    // Where next-cell records stand is left to chance; over forty seeds both places occur.
    EXPECT_TRUE(next_after_row && next_after_cell);
}

TEST(BuilderRandom, WorkbookBytesFrameIntoRecordsToTheEnd) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        const Bytes file = random_workbook(seed).build();
        size_t at = 12;
        // A long header is three bytes, the type and two for the length. Finding one on a body
        // under 128 bytes shows that the generator also uses the long form where the short one
        // would do.
        bool long_form_below_128 = false;
        while (at < file.size()) {
            const size_t start = at;
            uint8_t type = 0;
            const size_t len = read_header(file, at, type);
            long_form_below_128 |= at - start == 3 && len < 128;
            at += len;
        }
        // A last body that claimed more bytes than are left would carry the position past the end,
        // so equality is required and not just the end of the loop.
        EXPECT_EQ(at, file.size()) << "seed " << seed;
        EXPECT_TRUE(long_form_below_128) << "seed " << seed;
    }
}

TEST(BuilderDense, MillionCellsSpreadOverSheetsOfAtMost32767Rows) {
    const Workbook wb = dense_workbook(1000000);
    EXPECT_EQ(wb.cell_count(), 1000000u);
    // At 20 columns a million cells need 50000 rows: 32767 on the first sheet and the other 17233
    // on the second.
    ASSERT_EQ(wb.sheets.size(), 2u);
    EXPECT_EQ(wb.sheets[0].rows.size(), 32767u);
    EXPECT_EQ(wb.sheets[1].rows.size(), 50000u - 32767u);
    EXPECT_EQ(wb.rows, 32767);
    EXPECT_EQ(wb.cols, 20);
    for (const SheetSpec& sheet : wb.sheets) {
        EXPECT_EQ(sheet.rows.front().row, 0);
        // Rows are numbered from 0 again on each sheet, so the highest number is 32766 and fits
        // the signed 16-bit field.
        EXPECT_EQ(sheet.rows.back().row, static_cast<int16_t>(sheet.rows.size() - 1));
        for (const RowSpec& row : sheet.rows) {
            ASSERT_EQ(row.cells.size(), 20u);
            EXPECT_FALSE(row.cells.front().next);
            for (size_t c = 1; c < row.cells.size(); ++c) ASSERT_TRUE(row.cells[c].next);
        }
    }
    // Rows are always filled: 1001 cells at 40 columns need 26 rows, which hold 1040 cells.
    EXPECT_EQ(dense_workbook(1001, 40).cell_count(), 1040u);
}

}  // namespace
}  // namespace sc5::build
