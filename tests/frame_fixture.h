// frame_fixture.h - what the frame, file access and binding tests share: the filter loaded once by path,
// the raw view of an instance record the way a host sees it (only the output table's offset is known
// from the filter), the byte fetch a host makes on a character stream, and small workbooks.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filter_session.h"
#include "sc5host.h"
#include "worksheet_builder.h"

namespace sc5::testing {

using sc5::test::calls_of;
using sc5::test::filter;

inline const FilterApi& api() { return filter()->api(); }

// The offset of the output table that the filter itself reports.
inline size_t routine_table_offset() {
    uint8_t buf[2];
    EXPECT_EQ(api().GetInfo(buf, 2, 0), 1);
    uint16_t offset;
    std::memcpy(&offset, buf, sizeof offset);
    return offset;
}

// The 65 routines of an instance, read where the filter says the table lies, in slot order.
inline std::vector<SoRoutine> routine_slots(const Sc5Proc* proc) {
    std::vector<SoRoutine> slots(SC5_SO_COUNT);
    std::memcpy(slots.data(), reinterpret_cast<const uint8_t*>(proc) + routine_table_offset(),
                SC5_SO_COUNT * sizeof(SoRoutine));
    return slots;
}

// The two user words that follow the table.
inline std::pair<SoWord, SoWord> user_words(const Sc5Proc* proc) {
    SoWord words[2];
    std::memcpy(words, reinterpret_cast<const uint8_t*>(proc) + routine_table_offset() + SC5_SO_COUNT * sizeof(SoRoutine),
                sizeof words);
    return {words[0], words[1]};
}

// Bytes of the instance record up to the end of the user words.
inline size_t record_extent() { return routine_table_offset() + SC5_SO_COUNT * sizeof(SoRoutine) + 2 * sizeof(SoWord); }

inline std::vector<uint8_t> record_bytes(const Sc5Proc* proc) {
    const auto* p = reinterpret_cast<const uint8_t*>(proc);
    return std::vector<uint8_t>(p, p + record_extent());
}

inline SoRoutine dummy() { return reinterpret_cast<SoRoutine>(api().SODummy); }

// Takes one byte from a stream exactly as a host does with the public layout.
inline int32_t fetch(CharStream* s) {
    if (--s->left >= 0) return *s->ptr++;
    return api().CharFill(s);
}

// A text of `n` characters, cycling through the lower-case letters.
inline std::string letters(size_t n) {
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// A text cell body of any length from 6 to 256: a long string, five characters in the value area and
// the rest after it.
inline build::Bytes long_text(const std::string& text) {
    return build::long_string_body(text.substr(0, 5), text.substr(5));
}

// One sheet whose row 0 holds `bodies` in columns 0, 1, 2 ...
inline build::SheetSpec sheet_of(const std::vector<build::Bytes>& bodies) {
    build::SheetSpec sheet;
    build::RowSpec row;
    row.row = 0;
    for (size_t i = 0; i < bodies.size(); ++i) row.cells.push_back({static_cast<uint8_t>(i), false, bodies[i]});
    sheet.rows.push_back(row);
    return sheet;
}

inline build::Workbook workbook_of(std::vector<build::SheetSpec> sheets, int16_t rows = 1, int16_t cols = 3) {
    build::Workbook wb;
    wb.rows = rows;
    wb.cols = cols;
    wb.sheets = std::move(sheets);
    return wb;
}

// A file, an instance over it and a recorder, opened.
struct Opened {
    explicit Opened(const build::Workbook& wb, const std::vector<int16_t>& routines = filter_routines())
        : file(wb.build()), inst(filter(), file.handle(), rec, routines) {
        open_result = inst.open();
    }
    TestFile file;
    Recorder rec;
    Instance inst;
    int32_t open_result = 0;
};

}  // namespace sc5::testing
