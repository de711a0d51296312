// test_number_display.cpp - the four routines that turn a completed cell format pair and a value area
// into what the host receives: format_num, num_alignment, text_alignment and get_8_byte_double. Each is
// called directly through the loaded filter on an instance whose format pair or value area the test
// writes itself, so every class, variant and alignment can be reached, also those no file produces.
#include <gtest/gtest.h>

#include <filter_session.h>
#include <sc5host.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

// The filter's instance layout, only to find where the cell's format pair and value area lie.
#include "../filter/vsd_sc5.h"

namespace {

using sc5::test::filter;

using sc5::test::exported;

// An instance from VwAllocProc whose cell fields a test sets before calling a routine on it.
class CellState {
public:
    CellState() : proc_(filter()->api().AllocProc()) {
        if (!proc_) throw std::runtime_error("VwAllocProc gave no instance");
    }
    ~CellState() { filter()->api().FreeProc(proc_); }
    CellState(const CellState&) = delete;
    CellState& operator=(const CellState&) = delete;

    void set_pair(uint8_t first, uint8_t second) {
        bytes()[offsetof(Sc5Proc, cell_fmt)] = first;
        bytes()[offsetof(Sc5Proc, cell_fmt2)] = second;
    }
    void set_value_area(const std::array<uint8_t, 10>& area) {
        std::memcpy(bytes() + offsetof(Sc5Proc, cell_val), area.data(), area.size());
    }
    Sc5Proc* proc() const { return proc_; }

private:
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(proc_); }
    Sc5Proc* proc_;
};

std::string hex(uint8_t v) {
    static const char kDigits[] = "0123456789abcdef";
    return std::string("0x") + kDigits[v >> 4] + kDigits[v & 0x0F];
}

// ---- format_num ----------------------------------------------------------------------------------

struct DisplayCase {
    uint8_t first, second;  // the cell's completed format pair
    uint16_t type;
    uint32_t flags;
    uint16_t detail;
    bool clears_alignment;  // classes 5 and 6 also set the record's alignment to 0
};

const DisplayCase kDisplayCases[] = {
    // class 2: the decimals count only with the precision flag, and only the low four bits
    {0x82, 0x03, 4, 0, 3, false},
    {0x02, 0x03, 4, 0, 0, false},
    {0x82, 0xF3, 4, 0, 3, false},
    // classes 3 and 4
    {0x83, 0x05, 3, 0, 5, false},
    {0x84, 0x0F, 3, 0, 15, false},
    {0x04, 0x0F, 3, 0, 0, false},
    // classes 5 and 6 show nothing and override the number alignment
    {0x05, 0xC0, 0, 0, 0, true},
    {0x86, 0x43, 0, 0, 0, true},
    // classes 7, 8, 9
    {0x87, 0x02, 1, 9, 2, false},
    {0x88, 0x00, 4, 9, 0, false},
    {0x08, 0x07, 4, 9, 0, false},
    {0x89, 0x07, 2, 0, 7, false},
    // class 11 by its variant; the decimals never enter
    {0x0B, 0x00, 6, 0x214100, 1672, false},
    {0x1B, 0x00, 6, 0x212200, 1616, false},
    {0x9B, 0x05, 6, 0x212200, 1616, false},
    {0x2B, 0x00, 6, 0x202200, 80, false},
    {0x3B, 0x00, 6, 0x12200, 1032, false},
    {0x4B, 0x00, 6, 0x214100, 1672, false},
    {0x5B, 0x00, 6, 0x204100, 136, false},
    {0x6B, 0x00, 6, 0x214100, 1672, false},
    {0x7B, 0x00, 6, 0x214100, 1672, false},
    // class 12: variant 7 apart, every variant alike
    {0x0C, 0x00, 7, 0xC0000, 4096, false},
    {0x1C, 0x00, 7, 0xC0000, 4096, false},
    {0x3C, 0x00, 7, 0xC0000, 4096, false},
    {0x6C, 0x00, 7, 0xC0000, 4096, false},
    {0x7C, 0x00, 7, 0xA0000, 4096, false},
    {0xFC, 0x0F, 7, 0xA0000, 4096, false},
    // classes without a display of their own, with precision and decimals that must not leak
    {0x80, 0x0F, 0, 0, 0, false},
    {0x81, 0x0F, 0, 0, 0, false},
    {0x8A, 0x0F, 0, 0, 0, false},
    {0xFD, 0x0F, 0, 0, 0, false},
    {0x8E, 0x0F, 0, 0, 0, false},
    {0x8F, 0x0F, 0, 0, 0, false},
};

TEST(FormatNum, WritesTheDisplayOfEachClassAndNothingElse) {
    const auto format_num = exported<int32_t (*)(DataCell*, Sc5Proc*)>("format_num");
    for (const DisplayCase& c : kDisplayCases) {
        SCOPED_TRACE("pair " + hex(c.first) + "/" + hex(c.second));
        CellState state;
        state.set_pair(c.first, c.second);
        // Every field the routine must not write holds a marker that has to survive.
        DataCell cell;
        std::memset(&cell, 0xA5, sizeof cell);
        DataCell want = cell;
        want.display_type = c.type;
        want.display_flags = c.flags;
        want.display_detail = c.detail;
        if (c.clears_alignment) want.alignment = 0;

        EXPECT_EQ(format_num(&cell, state.proc()), 0);
        EXPECT_EQ(cell.display_type, want.display_type);
        EXPECT_EQ(cell.display_flags, want.display_flags);
        EXPECT_EQ(cell.display_detail, want.display_detail);
        EXPECT_EQ(cell.alignment, want.alignment);
        EXPECT_EQ(std::memcmp(&cell, &want, sizeof cell), 0) << "a field outside the display was written";
    }
}

// ---- alignment codes -----------------------------------------------------------------------------

TEST(NumAlignment, FollowsTheNumberAlignmentBitsOnly) {
    const auto num_alignment = exported<int32_t (*)(Sc5Proc*)>("num_alignment");
    const struct {
        uint8_t second;
        int32_t code;
    } cases[] = {
        {0x00, 1}, {0x40, 1}, {0x80, 0}, {0xC0, 2},
        // text alignment and decimals beside them change nothing
        {0x3F, 1}, {0x7F, 1}, {0xBF, 0}, {0xFF, 2},
    };
    for (const auto& c : cases) {
        CellState state;
        state.set_pair(0x8F, c.second);
        EXPECT_EQ(num_alignment(state.proc()), c.code) << "second byte " << hex(c.second);
    }
}

TEST(TextAlignment, FollowsTheTextAlignmentBitsAndTheApostrophe) {
    const auto text_alignment = exported<int32_t (*)(int32_t, Sc5Proc*)>("text_alignment");
    const struct {
        int32_t c;
        uint8_t second;
        int32_t code;
    } cases[] = {
        {'\'', 0x00, 3}, {'\'', 0x10, 3}, {'\'', 0x20, 1}, {'\'', 0x30, 2},
        {'"', 0x00, 0},  {'"', 0x10, 0},  {'"', 0x20, 1},  {'"', 0x30, 2},
        {' ', 0x10, 0},  {'^', 0x00, 0},  {0, 0x00, 0},
        // number alignment and decimals beside the text alignment change nothing
        {'\'', 0xCF, 3}, {' ', 0xEF, 1},
        // only the low eight bits of the character count
        {0x127, 0x10, 3}, {static_cast<int32_t>(0xFFFFFF27u), 0x00, 3}, {0x2722, 0x00, 0},
    };
    for (const auto& c : cases) {
        CellState state;
        state.set_pair(0x01, c.second);
        EXPECT_EQ(text_alignment(c.c, state.proc()), c.code)
            << "character " << c.c << ", second byte " << hex(c.second);
    }
}

// ---- get_8_byte_double ---------------------------------------------------------------------------

TEST(Get8ByteDouble, CopiesTheBytesInFileOrderAndFlagsAllOnesExponents) {
    const auto get_8_byte_double = exported<int32_t (*)(uint8_t*, Sc5Proc*)>("get_8_byte_double");
    // Value areas in file order, least significant byte first; bytes 8 and 9 are not part of the double.
    const struct {
        const char* what;
        std::array<uint8_t, 10> area;
        int32_t result;
    } cases[] = {
        {"+infinity", {0, 0, 0, 0, 0, 0, 0xF0, 0x7F, 0x11, 0x22}, 2},
        {"-infinity", {0, 0, 0, 0, 0, 0, 0xF0, 0xFF, 0x11, 0x22}, 2},
        {"quiet NaN", {0, 0, 0, 0, 0, 0, 0xF8, 0x7F, 0x11, 0x22}, 2},
        {"NaN with a low payload", {1, 0, 0, 0, 0, 0, 0xF0, 0x7F, 0x11, 0x22}, 2},
        {"all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 2},
        {"largest finite", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0x7F, 0x11, 0x22}, 0},
        {"largest exponent, no fraction", {0, 0, 0, 0, 0, 0, 0xE0, 0x7F, 0x11, 0x22}, 0},
        {"exponent 0x7EF", {0, 0, 0, 0, 0, 0, 0xF0, 0x7E, 0x11, 0x22}, 0},
        {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"negative zero", {0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0}, 0},
        {"smallest denormal", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"1.5", {0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0}, 0},
        {"-2.25", {0, 0, 0, 0, 0, 0, 0x02, 0xC0, 0, 4}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CellState state;
        state.set_value_area(c.area);
        std::array<uint8_t, 10> dst;
        dst.fill(0xEE);
        EXPECT_EQ(get_8_byte_double(dst.data(), state.proc()), c.result);
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(dst[i], c.area[i]) << "byte " << i;
        EXPECT_EQ(dst[8], 0xEE) << "wrote past the double";
        EXPECT_EQ(dst[9], 0xEE) << "wrote past the double";
    }
}

}  // namespace
