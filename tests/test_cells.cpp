// test_cells.cpp - decoding of single cell records as the host receives them: labels and their
// prefixes, display texts, numbers, kind 2, string results, short texts, errors, non-finite doubles,
// kinds with nothing to show, and long texts in pieces. Each case streams a one-row sheet whose cell
// under test is followed by a marker cell, so every case also shows that the reader ends up exactly
// after the record (a text cut at its limit, a long string, an error with bytes left over).
#include <gtest/gtest.h>

#include <filter_session.h>
#include <sc5host.h>
#include <worksheet_builder.h>

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using sc5::OutputCall;
using sc5::build::Bytes;
using sc5::build::CellFormat;
using sc5::build::kDisplayTextAttr;
using sc5::build::kLabelAttr;
using sc5::build::kValueAttr;

using sc5::test::filter;

// A whole number that a double holds exactly, so the marker can be compared with ==.
constexpr double kMarker = 7.0;

using sc5::test::value_of;

// A one-sheet workbook whose row 0 holds `body` in column 0 and the marker number in column 1.
sc5::build::Workbook cell_then_marker(const Bytes& body, std::optional<uint8_t> row_code = std::nullopt) {
    sc5::build::RowSpec row;
    row.row = 0;
    row.code = row_code;
    row.cells.push_back({0, false, body});
    // The marker is a cell record with its own column, not a next-cell record, so its position
    // does not depend on the cell under test.
    row.cells.push_back({1, false, sc5::build::number_body(kMarker)});
    sc5::build::SheetSpec sheet;
    sheet.rows.push_back(row);
    sc5::build::Workbook wb;
    wb.rows = 1;
    wb.cols = 2;
    wb.sheets.push_back(sheet);
    return wb;
}

// The calls of each cell the first read delivers, each group being a data cell or a text cell with its
// further pieces. Fails the test when a cell is not closed by break 4 or the read does not end the sheet.
std::vector<std::vector<OutputCall>> read_cells(const sc5::build::Workbook& wb) {
    // The file and the recorder are declared before the instance that uses them, so they are
    // destroyed after it.
    sc5::TestFile file(wb.build());
    sc5::Recorder rec;
    sc5::Instance inst(filter(), file.handle(), rec);
    EXPECT_EQ(inst.open(), 0);
    // One read is enough for the sheet: the recorder has no on_break and so answers 0 to each
    // break 4, which lets the reader go on.
    inst.read();
    std::vector<std::vector<OutputCall>> cells;
    std::vector<OutputCall> current;
    bool ended = false;
    for (const OutputCall& call : rec.calls) {
        // The query belongs to no cell, so it is left out of the grouping.
        if (call.routine == SC5_SO_QUERY) continue;
        EXPECT_FALSE(ended) << "call after the end break: " << call.describe();
        if (call.routine == SC5_SO_BREAK) {
            if (call.arg == SC5_BREAK_CELL) {
                EXPECT_FALSE(current.empty()) << "break 4 without a cell";
                cells.push_back(current);
                current.clear();
            } else {
                // Each break other than 4 counts as the end of the sheet. Calls still waiting at
                // that point would be a cell that was never closed.
                EXPECT_TRUE(current.empty()) << "a cell without its break 4";
                ended = true;
            }
            continue;
        }
        current.push_back(call);
    }
    EXPECT_TRUE(ended) << "the read did not end the sheet";
    return cells;
}

// The calls of the cell in column 0, after checking that the marker in column 1 arrived intact.
std::vector<OutputCall> decode(const Bytes& body, std::optional<uint8_t> row_code = std::nullopt) {
    const auto cells = read_cells(cell_then_marker(body, row_code));
    if (cells.size() != 2) {
        ADD_FAILURE() << "expected the cell and the marker, got " << cells.size() << " cells";
        // ADD_FAILURE does not leave the function, so something must be returned. The first cell,
        // if there is one, lets the caller's own checks report what was wrong with it.
        return cells.empty() ? std::vector<OutputCall>{} : cells.front();
    }
    const auto& marker = cells[1];
    // The size is tested first, since the other conditions look into the first call. A reader that
    // stopped short of the record's end or ran past it would not find this number.
    const bool intact = marker.size() == 1 && marker[0].routine == SC5_SO_DATA_CELL &&
                        marker[0].data.cell_kind == SC5_CELL_NUMBER && value_of(marker[0].data) == kMarker;
    EXPECT_TRUE(intact) << "the record after the cell was not read from its start: "
                        << (marker.empty() ? std::string("no call") : marker.front().describe());
    return cells.front();
}

DataCell data_record(uint16_t kind) {
    DataCell d;
    // Clearing the whole structure, not just its named fields, matters because the expected record
    // is compared with the delivered one down to the padding.
    std::memset(&d, 0, sizeof d);
    d.rec_size = sizeof d;
    d.cell_kind = kind;
    return d;
}

// Compares whole records, the bytes no field names included: they must be 0.
void expect_data_cell(const std::vector<OutputCall>& calls, const DataCell& want) {
    ASSERT_EQ(calls.size(), 1u);
    OutputCall expected;
    expected.routine = SC5_SO_DATA_CELL;
    expected.data = want;
    EXPECT_TRUE(calls[0] == expected) << "got    " << calls[0].describe() << "\nwanted " << expected.describe();
}

// One piece of a text: the routine (15 or 16), its count and its more flag.
struct Piece {
    int routine;
    uint32_t count;
    uint32_t more;
};

// Checks a text cell: its record, its pieces, and the text they carry.
void expect_text_cell(const std::vector<OutputCall>& calls, const std::string& text, uint16_t alignment,
                      const std::vector<Piece>& pieces) {
    // Equal sizes are required before the loop below indexes both lists. A fatal failure leaves
    // only this helper, and the calling test goes on with its next case.
    ASSERT_EQ(calls.size(), pieces.size());
    ASSERT_EQ(calls[0].routine, SC5_SO_TEXT_CELL);
    EXPECT_EQ(calls[0].text_cell.rec_size, 6);
    EXPECT_EQ(calls[0].text_cell.alignment, alignment);
    EXPECT_EQ(calls[0].text_cell.reserved, 0);
    std::string joined;
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].routine, pieces[i].routine) << "piece " << i;
        EXPECT_EQ(calls[i].arg, pieces[i].count) << "piece " << i;
        EXPECT_EQ(calls[i].arg2, pieces[i].more) << "piece " << i;
        // The counts alone would not show a piece that repeats or skips characters; the joined
        // text does.
        joined += calls[i].text;
    }
    EXPECT_EQ(joined, text);
}

void expect_single_piece(const std::vector<OutputCall>& calls, const std::string& text, uint16_t alignment) {
    // Fits only texts of up to 128 characters, which go out in one call with the more flag at 0.
    expect_text_cell(calls, text, alignment, {{SC5_SO_TEXT_CELL, static_cast<uint32_t>(text.size()), 0}});
}

std::string letters(size_t n) {
    std::string s(n, ' ');
    // The alphabet's 26 letters do not divide 128, so the second piece of a long text starts with
    // y and not with a. A piece sent twice or from the wrong place therefore changes the joined
    // text.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// Format codes of the first coding that set only an alignment: text alignment 0x10, 0x20, 0x30 and
// number alignment 0x40, 0x80, 0xC0 of the cell's pair.
constexpr uint8_t kText10 = 0x08, kText20 = 0x10, kText30 = 0x18;
// The number bits lie apart from the text bits, so one code can carry both: kNum80 | kText30 is
// 0x98, which the tests use to show which of the two a cell obeys.
constexpr uint8_t kNum40 = 0x40, kNum80 = 0x80, kNumC0 = 0xC0;

// The third byte, 0 here, selects the first coding for which the constants above are made; 16
// would select the alternative one.
CellFormat label_format(uint8_t code) { return {kLabelAttr, code, 0}; }
CellFormat value_format(uint8_t code) { return {kValueAttr, code, 0}; }

// ---- labels and display texts --------------------------------------------------------------------

TEST(CellLabel, PrefixAndTextAlignmentGiveTheAlignmentCode) {
    // Under text alignment 0x10 an apostrophe gives code 3 and the other prefixes here give 0.
    // Alignment 0x30 gives 2 for the apostrophe and the quotation mark alike. A cell code of 0
    // leaves the choice to the row, and without a row code 0x10 applies.
    const struct {
        char prefix;
        uint8_t code;                // the cell's own format code
        std::optional<uint8_t> row;  // the row's format code
        uint16_t alignment;
    } cases[] = {
        {'\'', kText10, {}, 3},
        {'\'', 0, {}, 3},  // no level sets a text alignment: 0x10
        {'\'', kText20, {}, 1},
        {'\'', kText30, {}, 2},
        {'\'', 0, kText20, 1},  // taken from the row
        {'"', kText10, {}, 0},
        {' ', kText10, {}, 0},
        {'^', 0, {}, 0},
        {'"', kText30, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("prefix ") + c.prefix + ", code " + std::to_string(c.code));
        expect_single_piece(decode(sc5::build::label_body(c.prefix, "abc", label_format(c.code)), c.row), "abc",
                            c.alignment);
    }
}

TEST(CellLabel, TextEndsAtItsFirstNulOrAtTheReadLimit) {
    // The prefix counts towards the 255 characters read, so 254 letters of the 295 arrive, in
    // pieces of 128 and 126. The 41 letters left over must be skipped, or the marker check in
    // decode fails.
    const std::string long_text = letters(295);  // with the four leading bytes and the prefix: 300 bytes
    const struct {
        const char* what;
        Bytes body;
        std::string text;
        std::vector<Piece> pieces;
    } cases[] = {
        {"NUL prefix", sc5::build::label_body('\0', "abc"), "", {{SC5_SO_TEXT_CELL, 0, 0}}},
        {"NUL inside", sc5::build::label_body('\'', std::string("ab\0xyz", 6)), "ab", {{SC5_SO_TEXT_CELL, 2, 0}}},
        {"300-byte body without NUL", sc5::build::label_body('\'', long_text, label_format(0), false),
         long_text.substr(0, 254), {{SC5_SO_TEXT_CELL, 128, 1}, {SC5_SO_MORE_TEXT, 126, 0}}},
        {"unterminated at the record end", sc5::build::label_body('\'', "abcd", label_format(0), false), "abcd",
         {{SC5_SO_TEXT_CELL, 4, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Byte 4 of the body is the prefix. A NUL there ends the text before it starts, and the
        // cell then aligns like one without an apostrophe.
        const uint16_t alignment = c.body[4] == '\'' ? 3 : 0;
        expect_text_cell(decode(c.body), c.text, alignment, c.pieces);
    }
}

TEST(CellDisplayText, GraveAccentsBecomeFullStopsAndTheTextAlignsLikeANumber) {
    // Number alignment 0x40, which is also the result when no code is set, gives 1; 0x80 gives 0
    // and 0xC0 gives 2.
    const struct {
        uint8_t code;
        uint16_t alignment;
    } cases[] = {
        {0, 1},
        {kNum40, 1},
        {kNum80, 0},
        {kNumC0, 2},
        {static_cast<uint8_t>(kNum80 | kText30), 0},  // the text alignment bits do not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        // Each accent is replaced one for one, also where two stand together, so the text keeps
        // its length of six.
        const Bytes body = sc5::build::display_text_body("1`5``x", {kDisplayTextAttr, c.code, 0});
        expect_single_piece(decode(body), "1.5..x", c.alignment);
    }
}

TEST(CellDisplayText, ReadsAtMost255Characters) {
    // A display text has no prefix, so all 255 characters read belong to it: 128 in the first
    // piece and 127 in the second.
    const std::string text = letters(296);  // with the four leading bytes: 300 bytes
    const Bytes body = sc5::build::display_text_body(text, {kDisplayTextAttr, 0, 0}, false);
    expect_text_cell(decode(body), text.substr(0, 255), 1, {{SC5_SO_TEXT_CELL, 128, 1}, {SC5_SO_MORE_TEXT, 127, 0}});
}

TEST(CellText, LongTextsGoInPiecesOf128Characters) {
    // At exactly 128 characters the more flag is 0 and no empty piece follows; one character more
    // starts a second piece. The 256 characters come from a long string because a label ends at
    // 254, and they fill two pieces with nothing behind them.
    const std::string t256 = letters(256);
    const struct {
        const char* what;
        Bytes body;
        std::string text;
        uint16_t alignment;
        std::vector<Piece> pieces;
    } cases[] = {
        {"128", sc5::build::label_body('\'', letters(128)), letters(128), 3, {{SC5_SO_TEXT_CELL, 128, 0}}},
        {"129", sc5::build::label_body('\'', letters(129)), letters(129), 3,
         {{SC5_SO_TEXT_CELL, 128, 1}, {SC5_SO_MORE_TEXT, 1, 0}}},
        {"256", sc5::build::long_string_body(t256.substr(0, 5), t256.substr(5)), t256, 0,
         {{SC5_SO_TEXT_CELL, 128, 1}, {SC5_SO_MORE_TEXT, 128, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_text_cell(decode(c.body), c.text, c.alignment, c.pieces);
    }
}

// ---- values --------------------------------------------------------------------------------------

using ValueBytes = std::array<uint8_t, 8>;

// A value area: the eight bytes of the double field in file order, then byte 8 and the kind.
std::array<uint8_t, 10> area_of(const ValueBytes& value, uint8_t kind, uint8_t byte8 = 0) {
    std::array<uint8_t, 10> area{};
    // The bytes are copied as they stand, without going through a double, so that NaN patterns and
    // the file's byte order are kept on each machine.
    std::memcpy(area.data(), value.data(), value.size());
    area[8] = byte8;
    area[9] = kind;
    return area;
}

const ValueBytes k1_5 = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
// The sign bit and exponent 0x400 give C0 0 and the fraction 2: -1.125 * 2 = -2.25.
const ValueBytes kMinus2_25 = {0, 0, 0, 0, 0, 0, 0x02, 0xC0};

DataCell number_record(const ValueBytes& value, uint16_t type, uint32_t flags, uint16_t detail, uint16_t alignment) {
    DataCell d = data_record(SC5_CELL_NUMBER);
    d.display_type = type;
    d.display_flags = flags;
    d.display_detail = detail;
    d.alignment = alignment;
    std::memcpy(d.value, value.data(), sizeof d.value);
    return d;
}

TEST(CellNumber, CarriesItsDisplayAndTheDoubleInFileOrder) {
    // The code 0xC5 has the alignment bits 0xC0, which give 2 elsewhere, yet class 5 yields 0. The
    // last case has the exponent 0x7FE, one below the value that marks infinities and NaNs, and
    // must still arrive as a number.
    const struct {
        const char* what;
        ValueBytes value;
        uint8_t kind;
        CellFormat format;
        DataCell want;
    } cases[] = {
        {"no format: class 1", k1_5, 0, value_format(0), number_record(k1_5, 0, 0, 0, 1)},
        {"alternative coding 0x03: class 2, 3 decimals", kMinus2_25, 0, {kValueAttr, 0x03, 16},
         number_record(kMinus2_25, 4, 0, 3, 1)},
        {"first coding 0xD9: class 2, 2 decimals, centred", k1_5, 0, value_format(0xD9),
         number_record(k1_5, 4, 0, 2, 2)},
        {"class 5 clears the alignment", k1_5, 0, value_format(0xC5), number_record(k1_5, 0, 0, 0, 0)},
        {"kind 2: class 11 whatever the code, variant 1 from the attribute", k1_5, 2, {0x89, 0x02, 0},
         number_record(k1_5, 6, 0x212200, 1616, 1)},
        {"kind 2 without a variant", kMinus2_25, 2, {kValueAttr, 0x83, 0},
         number_record(kMinus2_25, 6, 0x214100, 1672, 0)},
        {"largest exponent below all ones is finite", {0, 0, 0, 0, 0, 0, 0xE0, 0x7F}, 0, value_format(0),
         number_record({0, 0, 0, 0, 0, 0, 0xE0, 0x7F}, 0, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Byte 8 of the area is set to 0x33 and must leave no trace, since the expected record has
        // no place for it.
        expect_data_cell(decode(sc5::build::value_body(area_of(c.value, c.kind, 0x33).data(), c.format)), c.want);
    }
}

TEST(CellNumber, NonFiniteDoublesBecomeErrorCellsWithTheirBytes) {
    // The first two rows are the infinities and the other three are NaNs. Kind 2 is treated like
    // kind 0 here.
    const struct {
        ValueBytes value;
        uint8_t kind;
        uint8_t code;
        uint16_t alignment;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0xF0, 0x7F}, 0, 0, 1},
        {{0, 0, 0, 0, 0, 0, 0xF0, 0xFF}, 0, kNum80, 0},
        {{0, 0, 0, 0, 0, 0, 0xF8, 0x7F}, 0, kNumC0, 2},
        {{1, 0, 0, 0, 0, 0, 0xF0, 0x7F}, 0, 0xD9, 2},
        {{0x12, 0x34, 0, 0, 0, 0, 0xF8, 0xFF}, 2, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("bytes 6, 7: " + std::to_string(c.value[6]) + " " + std::to_string(c.value[7]) + ", kind " +
                     std::to_string(c.kind));
        // The display fields stay 0 even for the code 0xD9, which gives a finite number a display
        // type and decimals; of the format only the alignment remains. Comparing bytes is needed
        // because a NaN never equals itself.
        DataCell want = data_record(SC5_CELL_ERROR);
        want.alignment = c.alignment;
        std::memcpy(want.value, c.value.data(), sizeof want.value);
        expect_data_cell(decode(sc5::build::value_body(area_of(c.value, c.kind).data(), value_format(c.code))), want);
    }
}

TEST(CellError, Kinds8And22AreErrorCellsCarryingOnlyTheirAlignment) {
    const ValueBytes noise = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        uint8_t kind;
        uint8_t code;
        uint16_t alignment;
    } cases[] = {{8, 0, 1}, {8, kNum80, 0}, {22, kNumC0, 2}, {22, 0x03, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        // The value stays all zero here, unlike in the error cells made from non-finite doubles.
        // The noise in the area would show up if it were copied.
        DataCell want = data_record(SC5_CELL_ERROR);
        want.alignment = c.alignment;
        expect_data_cell(decode(sc5::build::value_body(area_of(noise, c.kind).data(), value_format(c.code))), want);
    }
}

// ---- texts from values ---------------------------------------------------------------------------

// A kind-1 value area in its short form: byte 0 not 1, characters from byte 1.
Bytes short_string(uint8_t byte0, const std::string& chars, CellFormat format = value_format(0)) {
    std::array<uint8_t, 10> area{};
    // Byte 0 chooses between the short and the long form, which leaves eight of the nine bytes
    // before the kind for characters; more than eight are dropped here.
    area[0] = byte0;
    for (size_t i = 0; i < chars.size() && i < 8; ++i) area[1 + i] = static_cast<uint8_t>(chars[i]);
    area[9] = 1;
    return sc5::build::value_body(area.data(), format);
}

Bytes long_string(const std::string& head, const std::string& tail, std::optional<uint8_t> more = std::nullopt,
                  const std::string& after = {}) {
    // A given `more` replaces the count stored in the body, so a case can claim more characters
    // than the record has. The bytes of `after` come behind the counted ones and belong to no
    // text.
    Bytes body = sc5::build::long_string_body(head, tail, value_format(0), more);
    body.insert(body.end(), after.begin(), after.end());
    return body;
}

TEST(CellString, ShortAndLongStringResults) {
    const std::string t251 = letters(251);
    const std::string t260 = letters(260);
    // The further characters end at the stored count, at the end of the record, at a NUL or at 256
    // characters in all, whichever comes first. With 260 available and a count of 255, only 251
    // follow the first five. A NUL among the first five ends the text there, and the further
    // characters are not added.
    const struct {
        const char* what;
        Bytes body;
        std::string text;
    } cases[] = {
        {"eight characters", short_string(0, "ABCDEFGH"), "ABCDEFGH"},
        {"ended by a NUL", short_string(0, "abc"), "abc"},
        {"byte 0 other than 1 is still short", short_string(2, "xyz"), "xyz"},
        {"long: five and six", long_string("abcde", "fghijk"), "abcdefghijk"},
        {"long, with bytes after the further characters", long_string("abcde", "fghijk", {}, "ZZZZ"), "abcdefghijk"},
        {"long, no further characters", long_string("abcde", "", 0, "ZZ"), "abcde"},
        {"long, a NUL among the further characters", long_string("abcde", std::string("fg\0hi", 5)), "abcdefg"},
        {"long, 256 characters", long_string(t251.substr(0, 5), t251.substr(5) + "vwxyz"),
         t251.substr(0, 5) + t251.substr(5) + "vwxyz"},
        {"long, count beyond the record", long_string("abcde", "fghijk", 255), "abcdefghijk"},
        {"long, count beyond the 256 characters", long_string("abcde", t260, 255), "abcde" + t260.substr(0, 251)},
        {"long, a NUL among the first five", long_string(std::string("ab\0de", 5), "XYZ"), "ab"},
        {"long, a NUL first", long_string(std::string("\0bcde", 5), "XYZ"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto calls = decode(c.body);
        ASSERT_FALSE(calls.empty());
        std::string joined;
        // A text of 256 characters comes in two calls, so the pieces are joined before the
        // comparison.
        for (const OutputCall& call : calls) joined += call.text;
        EXPECT_EQ(joined, c.text);
        EXPECT_EQ(calls[0].routine, SC5_SO_TEXT_CELL);
        EXPECT_EQ(calls[0].text_cell.alignment, 0);
    }
}

TEST(CellString, ALongStringWithANulAmongItsFirstFiveEndsThereWhateverTheTextBeforeHeld) {
    // The label before it leaves its characters in the text buffer.
    sc5::build::Workbook wb = cell_then_marker(sc5::build::label_body('\'', "QRSTUVWXYZ"));
    auto& cells = wb.sheets[0].rows[0].cells;
    // The long string goes between the label and the marker. The marker then moves to column 2,
    // since it would otherwise share column 1 with the new cell.
    cells.insert(cells.begin() + 1, {1, false, long_string(std::string("ab\0de", 5), "XYZ")});
    cells.back().column = 2;
    wb.cols = 3;
    const auto got = read_cells(wb);
    ASSERT_EQ(got.size(), 3u);
    expect_single_piece(got[0], "QRSTUVWXYZ", 3);
    // The label is eight characters longer than this text, so leftovers in the buffer would show
    // up behind the ab.
    expect_single_piece(got[1], "ab", 0);
    ASSERT_FALSE(got[2].empty());
    EXPECT_EQ(value_of(got[2].front().data), kMarker) << "the record after the long string was not read from its start";
}

TEST(CellString, AlignsAsAQuotedText) {
    // The results are those of a label with a quotation mark: 0x10 gives 0, 0x20 gives 1 and 0x30
    // gives 2. The last case adds number bits that must not count, the reverse of a display text.
    const struct {
        uint8_t code;
        uint16_t alignment;
    } cases[] = {{0, 0}, {kText10, 0}, {kText20, 1}, {static_cast<uint8_t>(kText30 | kNum80), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        expect_single_piece(decode(short_string(0, "abc", value_format(c.code))), "abc", c.alignment);
        expect_single_piece(decode(sc5::build::short_text_body("xyz", value_format(c.code))), "xyz", c.alignment);
    }
}

TEST(CellShortText, HoldsUpToNineCharacters) {
    // This kind has no form byte in front, so all nine bytes before the kind hold characters, one
    // more than a short string result. With nine there is no room for a NUL, and the length has to
    // end the text.
    expect_single_piece(decode(sc5::build::short_text_body("ABCDEFGHI")), "ABCDEFGHI", 0);
    expect_single_piece(decode(sc5::build::short_text_body("abc")), "abc", 0);
    expect_single_piece(decode(sc5::build::short_text_body("")), "", 0);
}

TEST(CellValue, KindsWithNothingToShowGiveAnEmptyText) {
    // The area is filled with letters, and byte 8 gets one too, so a reader that took these kinds
    // for text would deliver them. The alignment is 0 although the format's text bits would give a
    // string result 2.
    const ValueBytes noise = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    for (int kind : {3, 5, 7, 9, 21, 23, 255}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const auto area = area_of(noise, static_cast<uint8_t>(kind), 'i');
        expect_single_piece(decode(sc5::build::value_body(area.data(), value_format(kText30))), "", 0);
    }
}

// ---- process_cell called on its own --------------------------------------------------------------

TEST(ProcessCell, ARecordThatIsNoCellGivesAnEmptyCellAndStaysUnread) {
    const sc5::build::Workbook wb = cell_then_marker(sc5::build::label_body('\'', "abc"));
    sc5::TestFile file(wb.build());
    sc5::Recorder rec;
    sc5::Instance inst(filter(), file.handle(), rec);
    ASSERT_EQ(inst.open(), 0);
    const auto process_cell = sc5::test::exported<int32_t (*)(Sc5Proc*)>("process_cell");
    ASSERT_NE(process_cell, nullptr);

    // After the open the reader stands on the sheet's row record.
    EXPECT_EQ(process_cell(inst.proc()), 0);
    // The list must hold this one call, so neither the open nor process_cell itself sends a query
    // or a break.
    expect_data_cell(rec.calls, data_record(SC5_CELL_EMPTY));

    // The read starts where process_cell left the reader. Both cells can arrive only if the row
    // record before them is still there to be read.
    rec.calls.clear();
    inst.read();
    std::vector<OutputCall> cells;
    for (const OutputCall& call : rec.calls)
        if (call.routine == SC5_SO_TEXT_CELL || call.routine == SC5_SO_DATA_CELL) cells.push_back(call);
    ASSERT_EQ(cells.size(), 2u) << "the row record was not left for the walk";
    EXPECT_EQ(cells[0].text, "abc") << cells[0].describe();
    EXPECT_EQ(value_of(cells[1].data), kMarker) << cells[1].describe();
}

TEST(ProcessCell, ACellRecordSetsTheColumnAndANextCellRecordKeepsIt) {
    sc5::build::RowSpec row;
    row.row = 0;
    row.cells.push_back({3, false, sc5::build::number_body(1.0)});
    row.cells.push_back({4, true, sc5::build::number_body(2.0)});
    sc5::build::SheetSpec sheet;
    sheet.rows.push_back(row);
    sc5::build::Workbook wb;
    wb.cols = 8;
    wb.sheets.push_back(sheet);
    // Positions of the two cell records: after the 4-byte row record.
    const int32_t cell_at = wb.sheet_positions()[0] + 4;
    const int32_t next_at = cell_at + static_cast<int32_t>(sc5::build::cell_record(3, row.cells[0].body).size());

    sc5::TestFile file(wb.build());
    sc5::Recorder rec;
    sc5::Instance inst(filter(), file.handle(), rec);
    ASSERT_EQ(inst.open(), 0);
    const auto process_cell = sc5::test::exported<int32_t (*)(Sc5Proc*)>("process_cell");
    const auto xbseek = sc5::test::exported<int32_t (*)(int32_t, int16_t, Sc5Proc*)>("xbseek");
    ASSERT_NE(process_cell, nullptr);
    ASSERT_NE(xbseek, nullptr);

    Sc5Save save = inst.save();
    // Column 7 belongs to neither record, so finding it unchanged shows that process_cell neither
    // sets nor advances the column for a next-cell record.
    save.rec_col = 7;
    inst.restore(save);
    // The second record is processed first. In file order the column would already be 3 from the
    // cell record, and the two effects would be harder to tell apart.
    xbseek(next_at, 0, inst.proc());
    process_cell(inst.proc());
    EXPECT_EQ(inst.save().rec_col, 7);

    xbseek(cell_at, 0, inst.proc());
    process_cell(inst.proc());
    EXPECT_EQ(inst.save().rec_col, 3);

    ASSERT_EQ(rec.calls.size(), 2u);
    // The values arrive in the order of the seeks, not of the file, which shows that each call
    // decoded the record it was sent to.
    EXPECT_EQ(value_of(rec.calls[0].data), 2.0);
    EXPECT_EQ(value_of(rec.calls[1].data), 1.0);
}

}  // namespace
