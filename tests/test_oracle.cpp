// test_oracle.cpp - whole generated workbooks against an independent model of what the host must receive.
// A generator of its own writes each workbook through the builder's record and body functions and keeps,
// for every stored cell, its row, its column and what its body shows (oracle_model.h). For each sheet and
// the column range the host answers there, the model lists every position the walk delivers; the filter's
// output calls, read as cells between breaks, must match it position by position in kind, text and value
// bytes, and end each sheet with break 3, the last with break 2.
//
// The workbooks hold several sheets, some with size records of their own (and malformed ones that do not
// count), rows with gaps and rows without cells, cell and next-cell records (one after column 255 lands on
// 256), cells beyond the sheet's last column, labels of up to 400 characters, display texts, every value
// kind, and foreign records between everything. The ranges are missing, whole, narrow, single columns,
// reaching past the last column, beyond it, or empty.
//
// The host reads each sheet in one call, or stops the read after every cell and calls again; either way
// the cells are the model's. A failure names the seed, the sheet, the position and both sides; the seed
// alone replays it.
#include <gtest/gtest.h>

#include "oracle_model.h"

#include <filter_session.h>
#include <sc5host.h>
#include <seeded_random.h>
#include <worksheet_builder.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace build = sc5::build;
using sc5::OutputCall;
using sc5::build::Bytes;
using sc5::build::CellFormat;
using sc5::oracle::Shape;
using sc5::oracle::Shown;

constexpr uint64_t kFirstSeed = 1;
constexpr uint64_t kSeeds = 500;

using sc5::test::filter;

using Draw = sc5::build::SeededRandom;

// ---- cell bodies and what they show ----------------------------------------------------------------

enum Origin {
    kLabel,
    kLongLabel,      // 129 to 256 characters
    kVeryLongLabel,  // 257 to 400
    kLabelAtLimit,   // 252 to 256, around the 254 a label holds
    kLabelWithNul,
    kDisplayText,
    kLongDisplayText,
    kNumber,
    kNonFinite,
    kClass11Number,
    kShortString,
    kLongString,
    kShortText,
    kError,
    kNothingToShow,
    kOriginCount
};

const char* origin_name(int origin) {
    static const char* const names[kOriginCount] = {
        "label", "label of 129..256", "label of 257..400", "label of 252..256", "label with a NUL inside",
        "display text", "display text of 200..300", "number", "non-finite double", "value kind 2",
        "short string", "long string", "short text", "error kind", "value kind with nothing to show"};
    return origin >= 0 && origin < kOriginCount ? names[origin] : "?";
}

// Characters of generated texts: printable ones, the grave accent and a few bytes above 0x7F; never NUL.
std::string text_of(Draw& d, size_t length) {
    static const std::string chars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,;:-+*/()$%&=?!'\"`^\\\x80\xa0\xe9\xff";
    std::string s;
    for (size_t i = 0; i < length; ++i) s.push_back(chars[static_cast<size_t>(d.next() % chars.size())]);
    return s;
}

Bytes junk(Draw& d, int max) {
    Bytes b(static_cast<size_t>(d.between(0, max)));
    for (uint8_t& x : b) x = d.byte();
    return b;
}

CellFormat format_for(Draw& d, uint8_t attr) {
    static const std::vector<uint8_t> first_codings = {0, 1, 17, 32, 255};
    const uint8_t code = d.byte();
    const uint8_t coding = d.one_in(3) ? sc5::oracle::kAlternativeCoding : d.pick(first_codings);
    return {attr, code, coding};
}

// Attribute bytes of each body form, with any low four bits.
uint8_t attr_of(Draw& d, const std::vector<int>& highs) {
    const int high = d.pick(highs);
    const int low = d.between(0, 15);
    return static_cast<uint8_t>(high | low);
}
uint8_t label_attr(Draw& d) { return attr_of(d, {0x00, 0x00, 0x20}); }
uint8_t display_attr(Draw& d) { return attr_of(d, {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0}); }
uint8_t value_attr(Draw& d) { return attr_of(d, {0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0}); }

struct Made {
    Bytes body;
    Shown shows;
    int origin = 0;
};

Made label(Draw& d, int origin) {
    const char prefix = d.one_in(12) ? '\0' : d.pick<char>({'\'', '"', '^', ' ', '\\', 'x', '`'});
    size_t length = static_cast<size_t>(d.between(0, 40));
    if (origin == kLongLabel) length = static_cast<size_t>(d.between(129, 256));
    if (origin == kVeryLongLabel) length = static_cast<size_t>(d.between(257, 400));
    if (origin == kLabelAtLimit) length = static_cast<size_t>(d.between(252, 256));
    std::string text = text_of(d, length);
    if (origin == kLabelWithNul) text += std::string(1, '\0') + text_of(d, static_cast<size_t>(d.between(1, 20)));
    const bool terminate = !d.one_in(3);
    const CellFormat fmt = format_for(d, label_attr(d));
    Made m{build::label_body(prefix, text, fmt, terminate),
           sc5::oracle::label_shows(prefix, text, fmt.code, fmt.coding), origin};
    if (terminate) build::append(m.body, junk(d, 6));  // the rest of the body after the NUL is skipped
    return m;
}

Made display_text(Draw& d, int origin) {
    const size_t length = static_cast<size_t>(origin == kLongDisplayText ? d.between(200, 300) : d.between(0, 30));
    const std::string text = text_of(d, length);
    const bool terminate = !d.one_in(3);
    const CellFormat fmt = format_for(d, display_attr(d));
    Made m{build::display_text_body(text, fmt, terminate), sc5::oracle::display_text_shows(text), origin};
    if (terminate) build::append(m.body, junk(d, 6));
    return m;
}

// The 8 bytes of a double, least significant first: finite ones of many sorts, or non-finite ones.
void put_double_bits(std::array<uint8_t, 10>& area, Draw& d, bool finite) {
    uint64_t bits = d.next();
    switch (d.between(0, 3)) {
    case 0: bits = 0; break;                          // 0.0
    case 1: bits &= 0x800FFFFFFFFFFFFFull; break;     // a denormal, or -0.0
    default: break;
    }
    if (finite && ((bits >> 52) & 0x7FF) == 0x7FF) bits &= ~(uint64_t{1} << 62);
    if (!finite) bits |= uint64_t{0x7FF} << 52;       // any sign and fraction: infinities and NaNs
    for (int i = 0; i < 8; ++i) area[static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
}

void put_chars(std::array<uint8_t, 10>& area, size_t from, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) area[from + i] = static_cast<uint8_t>(s[i]);
}

Made value(Draw& d, int origin) {
    std::array<uint8_t, 10> area{};
    for (uint8_t& b : area) b = d.byte();
    Bytes after = junk(d, 6);  // skipped: the reader takes nothing after the value area
    switch (origin) {
    case kNumber:
    case kNonFinite:
    case kClass11Number:
        put_double_bits(area, d, origin != kNonFinite);
        area[9] = origin == kNumber ? 0 : origin == kClass11Number ? 2 : static_cast<uint8_t>(d.one_in(2) ? 2 : 0);
        break;
    case kShortString: {
        if (area[0] == 1) area[0] = 0;
        const size_t n = static_cast<size_t>(d.between(0, 8));
        put_chars(area, 1, text_of(d, n));
        if (n < 8) area[1 + n] = 0;
        area[9] = 1;
        break;
    }
    case kLongString: {
        area[0] = 1;
        put_chars(area, 1, text_of(d, 5));
        if (d.one_in(10)) area[static_cast<size_t>(d.between(1, 5))] = 0;  // a NUL among the first five
        const int length = d.between(0, 280);
        std::string tail = text_of(d, static_cast<size_t>(length));
        if (length > 0 && d.one_in(6)) tail[static_cast<size_t>(d.between(0, length - 1))] = '\0';
        // The count of further characters: the tail's length, fewer, more than the body holds, or the most.
        const int fits = std::min(length, 255);
        switch (d.between(0, 3)) {
        case 0: area[7] = static_cast<uint8_t>(fits); break;
        case 1: area[7] = static_cast<uint8_t>(d.between(0, fits)); break;
        case 2: area[7] = static_cast<uint8_t>(d.between(fits, 255)); break;
        default: area[7] = 255; break;
        }
        area[9] = 1;
        after.assign(tail.begin(), tail.end());
        break;
    }
    case kShortText: {
        const size_t n = static_cast<size_t>(d.between(0, 9));
        put_chars(area, 0, text_of(d, n));
        if (n < 9) area[n] = 0;
        area[9] = 4;
        break;
    }
    case kError: area[9] = d.one_in(2) ? 8 : 22; break;
    default:
        while (area[9] == 0 || area[9] == 1 || area[9] == 2 || area[9] == 4 || area[9] == 8 || area[9] == 22)
            area[9] = d.byte();
        break;
    }
    const CellFormat fmt = format_for(d, value_attr(d));
    Made m{build::value_body(area.data(), fmt), {}, origin};
    build::append(m.body, after);
    m.shows = sc5::oracle::value_shows(area, std::string(after.begin(), after.end()), fmt.code, fmt.coding);
    return m;
}

Made any_cell(Draw& d) {
    const int origin = d.between(0, kOriginCount - 1);
    if (origin <= kLabelWithNul) return label(d, origin);
    if (origin <= kLongDisplayText) return display_text(d, origin);
    return value(d, origin);
}

// ---- workbooks ---------------------------------------------------------------------------------------

// Records that neither the settings load nor the walk interprets. `in_rows`: also records of the settings
// types, which count only before a sheet's first row.
Bytes foreign_record(Draw& d, bool in_rows, bool before_directory = false) {
    if (in_rows && d.one_in(3)) {
        const int which = d.between(0, 2);
        const uint8_t a = d.byte();
        const uint8_t b = d.byte();
        switch (which) {
        case 0: return build::record(build::kSize, build::size_body(50, static_cast<int16_t>(a + 1)));
        case 1: return build::record(build::kDefaults, build::defaults_body(a, 1, b));
        default: return build::record(build::kColumn, build::column_body(static_cast<int16_t>(a % 10), a, b, b));
        }
    }
    std::vector<uint8_t> types = {0, 1, 5, 9, 15, 18, 24, 36, 38, 49, 51, 99, 200, 255};
    if (!before_directory) types.push_back(build::kDirectory);
    const uint8_t type = d.pick(types);
    const Bytes body = junk(d, d.one_in(8) ? 300 : 12);
    return build::record(type, body, d.one_in(4) ? build::LenForm::Long : build::LenForm::Auto);
}

build::LenForm any_form(Draw& d) { return d.one_in(5) ? build::LenForm::Long : build::LenForm::Auto; }

// A column count of a header or size record: mostly small, sometimes 0, 1, around 256 or negative.
int16_t column_count(Draw& d) {
    if (!d.one_in(4)) return static_cast<int16_t>(d.between(1, 12));
    return d.pick<int16_t>({0, 1, 26, 40, 254, 255, 256, 257, 300, -1, -7});
}

// Settings records in random order. Returns the column count that holds for the sheet: that of the last
// size record of body length 4, else the header's.
int16_t settings(Draw& d, int16_t header_cols, Bytes& out, bool& own_size) {
    struct Rec {
        Bytes bytes;
        std::optional<int16_t> cols;
    };
    std::vector<Rec> recs;
    for (int i = d.one_in(3) ? d.between(1, 2) : 0; i > 0; --i) {
        const int16_t cols = column_count(d);
        const auto rows = static_cast<int16_t>(d.between(1, 500));
        const build::LenForm form = any_form(d);
        recs.push_back({build::record(build::kSize, build::size_body(rows, cols), form), cols});
    }
    if (d.one_in(6)) {  // a size record of another length is skipped
        Bytes body = build::size_body(9, static_cast<int16_t>(d.between(1, 300)));
        if (d.one_in(2))
            body.pop_back();
        else
            body.push_back(0);
        recs.push_back({build::record(build::kSize, body), std::nullopt});
    }
    for (int i = d.between(0, 1); i > 0; --i) {
        const uint8_t format_byte = d.byte();
        recs.push_back({build::record(build::kOptions, build::options_body(format_byte)), {}});
    }
    for (int i = d.between(0, 1); i > 0; --i) {
        const uint8_t width = d.byte();
        const uint8_t coding = d.pick<uint8_t>({0, 1, 128});
        const uint8_t code = d.byte();
        recs.push_back({build::record(build::kDefaults, build::defaults_body(width, coding, code)), {}});
    }
    for (int i = d.between(0, 3); i > 0; --i) {
        const auto column = static_cast<int16_t>(d.between(0, 20));
        const uint8_t width = d.byte();
        const uint8_t code = d.byte();
        const uint8_t second = d.byte();
        const Bytes body =
            d.one_in(2) ? build::column_body(column, width) : build::column_body(column, width, code, second);
        recs.push_back({build::record(build::kColumn, body), {}});
    }
    for (int i = d.between(0, 1); i > 0; --i) recs.push_back({foreign_record(d, false), {}});
    for (size_t i = recs.size(); i > 1; --i) std::swap(recs[i - 1], recs[static_cast<size_t>(d.next() % i)]);
    int16_t cols = header_cols;
    own_size = false;
    for (const Rec& r : recs) {
        build::append(out, r.bytes);
        if (r.cols) {
            cols = *r.cols;
            own_size = true;
        }
    }
    return cols;
}

// Ascending distinct columns of one row, from 0 to `top`, spread over the row with runs of adjacent
// columns among them.
std::vector<int> row_columns(Draw& d, int top) {
    const auto want = static_cast<size_t>(d.between(1, std::min(12, top + 1)));
    const int gap = std::max(1, (top + 1) / static_cast<int>(want));
    std::vector<int> cols;
    for (int c = d.between(0, std::min(3, top)); c <= top && cols.size() < want;) {
        cols.push_back(c);
        c += d.one_in(2) ? 1 : d.between(1, 2 * gap);
    }
    if (top == 255 && d.one_in(3)) {  // the row ends with column 255 and a next-cell record after it
        while (!cols.empty() && cols.back() >= 255) cols.pop_back();
        cols.push_back(255);
        cols.push_back(256);
    }
    return cols;
}

struct Generated {
    build::Workbook book;
    std::vector<sc5::oracle::SheetModel> sheets;
    std::vector<std::optional<uint32_t>> ranges;  // the host's answer on each sheet; none: no answer
    std::vector<int> range_kinds;
    std::vector<bool> own_size;
    std::vector<std::set<std::pair<int, int>>> next_cells;  // (row, column) of each sheet's next-cell records
};

enum RangeKind { kNoAnswer, kWhole, kToLastColumn, kSingle, kNarrow, kPastLastColumn, kBeyond, kEmpty, kRangeKinds };

const char* range_kind_name(int k) {
    static const char* const names[kRangeKinds] = {"no answer", "whole", "0 to the last column", "single column",
                                                   "narrow", "reaching past the last column", "beyond the last column",
                                                   "last below first"};
    return names[k];
}

uint32_t range_of(Draw& d, int kind, uint16_t max_col) {
    const auto a = static_cast<uint16_t>(d.between(0, max_col));
    switch (kind) {
    case kWhole: return d.one_in(2) ? SC5_RANGE(0, 0xFFFF) : SC5_RANGE(0, 300);
    case kToLastColumn: return SC5_RANGE(0, max_col);
    case kSingle: return SC5_RANGE(a, a);
    case kNarrow: return SC5_RANGE(a, std::min(a + d.between(1, 6), 0xFFFF));
    case kPastLastColumn: return SC5_RANGE(a, max_col + d.between(1, 20));
    case kBeyond: {
        const int from = max_col + d.between(1, 10);
        return SC5_RANGE(from, from + d.between(0, 20));
    }
    default: return SC5_RANGE(a + d.between(1, 5), a);
    }
}

Generated generate(uint64_t seed) {
    Draw d(seed);
    Generated g;
    g.book.cols = column_count(d);
    g.book.rows = static_cast<int16_t>(d.between(1, 300));
    if (d.one_in(3)) g.book.before_directory = foreign_record(d, false, true);
    const int sheets = d.between(1, 5);
    for (int s = 0; s < sheets; ++s) {
        build::SheetSpec written;
        sc5::oracle::SheetModel model;
        std::set<std::pair<int, int>> next_cells;
        bool own_size = false;
        model.col_count = settings(d, g.book.cols, written.settings, own_size);
        const uint16_t max_col = sc5::oracle::last_column(model.col_count);
        // Cells up to three columns beyond the last one, so that some lie beyond it.
        const int top = std::min(255, max_col + 3);
        int row = d.between(0, 3);
        for (int r = d.between(0, 14); r > 0; --r, row += d.one_in(8) ? d.between(5, 20) : d.between(1, 3)) {
            build::RowSpec rs;
            rs.row = static_cast<int16_t>(row);
            rs.form = any_form(d);
            if (d.one_in(2)) rs.code = d.byte();
            if (rs.code && d.one_in(2)) rs.second = d.byte();
            int previous = -1;
            for (int col : d.one_in(8) ? std::vector<int>{} : row_columns(d, top)) {
                Made m = any_cell(d);
                build::CellSpec cs;
                cs.column = static_cast<uint8_t>(col);
                cs.next = col == 256 || (col == previous + 1 && !d.one_in(3));
                cs.body = std::move(m.body);
                cs.form = any_form(d);
                if (d.one_in(12)) cs.before = foreign_record(d, true);
                if (cs.next) next_cells.insert({row, col});
                rs.cells.push_back(std::move(cs));
                model.cells.push_back({row, col, std::move(m.shows), m.origin});
                previous = col;
            }
            if (d.one_in(12)) rs.extra = foreign_record(d, true);
            written.rows.push_back(std::move(rs));
        }
        if (d.one_in(6)) written.trailer = foreign_record(d, true);
        // The last sheet may end with the file instead of its sheet-end record.
        if (s == sheets - 1 && d.one_in(8)) written.end_record = false;
        const int range_kind = d.between(0, kRangeKinds - 1);
        g.ranges.push_back(range_kind == kNoAnswer ? std::nullopt : std::optional(range_of(d, range_kind, max_col)));
        g.range_kinds.push_back(range_kind);
        g.own_size.push_back(own_size);
        g.next_cells.push_back(std::move(next_cells));
        g.book.sheets.push_back(std::move(written));
        g.sheets.push_back(std::move(model));
    }
    return g;
}

// ---- the host ------------------------------------------------------------------------------------

// Answers each sheet's query with that sheet's range, and every cell break with `answer`; keeps every
// output call.
class Host : public sc5::OutputSink {
public:
    Host(const std::vector<std::optional<uint32_t>>& ranges, int32_t answer) : ranges_(ranges), answer_(answer) {}
    std::vector<OutputCall> calls;

    int32_t on_call(const OutputCall& call) override {
        calls.push_back(call);
        if (call.routine != SC5_SO_BREAK) return 0;
        if (call.arg == SC5_BREAK_CELL) return answer_;
        ++sheet_;
        return 0;
    }
    void on_query(const OutputCall&) override { ++reads_; }
    // Every read asks for the range once.
    uint64_t reads() const { return reads_; }
    bool answer_range(uint32_t* range) override {
        if (sheet_ >= ranges_.size() || !ranges_[sheet_]) return false;
        *range = *ranges_[sheet_];
        return true;
    }

private:
    const std::vector<std::optional<uint32_t>>& ranges_;
    int32_t answer_;
    size_t sheet_ = 0;
    uint64_t reads_ = 0;
};

// The filter's output read as cells: one per break 4, sheets ended by breaks 3 and 2.
struct Delivered {
    std::vector<std::vector<Shown>> sheets{{}};
    std::vector<uint32_t> end_breaks;
    std::string fault;  // a call that does not fit the pattern: cell, pieces of its text, break 4
};

Delivered read_cells(const std::vector<OutputCall>& calls) {
    Delivered out;
    std::optional<Shown> pending;
    for (size_t i = 0; i < calls.size() && out.fault.empty(); ++i) {
        const OutputCall& c = calls[i];
        const std::string at = "call " + std::to_string(i) + " (" + c.describe() + ")";
        switch (c.routine) {
        case SC5_SO_DATA_CELL: {
            if (pending) out.fault = at + ": a second cell before the break";
            Shown s;
            s.shape = c.data.cell_kind == SC5_CELL_NUMBER  ? Shape::Number
                      : c.data.cell_kind == SC5_CELL_ERROR ? Shape::Error
                                                           : Shape::Empty;
            if (c.data.cell_kind != SC5_CELL_NUMBER && c.data.cell_kind != SC5_CELL_ERROR &&
                c.data.cell_kind != SC5_CELL_EMPTY)
                out.fault = at + ": unknown cell kind";
            std::memcpy(s.value.data(), c.data.value, 8);
            pending = s;
            break;
        }
        case SC5_SO_TEXT_CELL: {
            if (pending) out.fault = at + ": a second cell before the break";
            Shown s;
            s.shape = Shape::Text;
            s.text = c.text;
            s.alignment = c.text_cell.alignment;
            pending = s;
            break;
        }
        case SC5_SO_MORE_TEXT:
            if (!pending || pending->shape != Shape::Text) out.fault = at + ": a piece of text without a text cell";
            else pending->text += c.text;
            break;
        case SC5_SO_BREAK:
            if (c.arg == SC5_BREAK_CELL) {
                if (!pending) out.fault = at + ": a cell break without a cell";
                else out.sheets.back().push_back(*pending);
            } else {
                if (pending) out.fault = at + ": a cell without its cell break";
                out.end_breaks.push_back(c.arg);
                out.sheets.emplace_back();
            }
            pending.reset();
            break;
        default: break;
        }
    }
    out.sheets.pop_back();  // the one opened by the last end break
    return out;
}

// ---- what is measured over the run -----------------------------------------------------------------

struct Tally {
    uint64_t workbooks = 0, sheets = 0, bytes = 0, positions = 0, cells = 0, empties = 0;
    uint64_t stored[kOriginCount] = {}, shown[kOriginCount] = {};
    uint64_t ranges[kRangeKinds] = {};
    uint64_t own_size = 0, beyond_last_column = 0, outside_range = 0, next_cells_shown = 0, at_256 = 0;
};

void count(Tally& t, const sc5::oracle::SheetModel& sheet, const std::set<std::pair<int, int>>& next_cells,
           const std::vector<sc5::oracle::Position>& want, uint16_t first, uint16_t last) {
    const uint16_t max_col = sc5::oracle::last_column(sheet.col_count);
    for (const sc5::oracle::StoredCell& c : sheet.cells) {
        ++t.stored[c.origin];
        t.at_256 += c.col == 256;
        if (c.col < first || c.col > last) ++t.outside_range;
        else if (c.col > max_col) ++t.beyond_last_column;
    }
    for (const sc5::oracle::Position& p : want) {
        ++t.positions;
        if (!p.stored) {
            ++t.empties;
            continue;
        }
        ++t.cells;
        ++t.shown[p.stored->origin];
        t.next_cells_shown += next_cells.count({p.row, p.col});
    }
}

std::string range_text(uint32_t range) { return std::to_string(range & 0xFFFF) + ".." + std::to_string(range >> 16); }

std::string model_side(const std::vector<sc5::oracle::Position>& want, size_t i) {
    if (i >= want.size()) return "nothing";
    const sc5::oracle::StoredCell* stored = want[i].stored;
    if (!stored) return "empty";
    return sc5::oracle::describe(stored->shows) + " [" + origin_name(stored->origin) + "]";
}

std::string position_text(const std::vector<sc5::oracle::Position>& want, size_t i) {
    const std::string n = "position " + std::to_string(i);
    if (i >= want.size()) return n + " (after the last one the model delivers)";
    return n + " (row " + std::to_string(want[i].row) + ", column " + std::to_string(want[i].col) + ")";
}

// The first difference on sheet `s` between the model and the cells delivered there, or "".
std::string compare_sheet(const Generated& g, size_t s, const std::vector<Shown>& cells, uint32_t end_break,
                          Tally& tally) {
    const sc5::oracle::SheetModel& sheet = g.sheets[s];
    const uint32_t range = g.ranges[s].value_or(SC5_RANGE(0, 0xFFFF));
    const auto first = static_cast<uint16_t>(range & 0xFFFF);
    const auto last = static_cast<uint16_t>(range >> 16);
    const std::vector<sc5::oracle::Position> want = sc5::oracle::expected_positions(sheet, first, last);
    count(tally, sheet, g.next_cells[s], want, first, last);
    ++tally.ranges[g.range_kinds[s]];
    tally.own_size += g.own_size[s];

    const std::string where = "sheet " + std::to_string(s) + " of " + std::to_string(g.sheets.size()) +
                              " (column count " + std::to_string(sheet.col_count) + ", last column " +
                              std::to_string(sc5::oracle::last_column(sheet.col_count)) + ", range " +
                              range_text(range) + ", " + range_kind_name(g.range_kinds[s]) + ")";
    for (size_t i = 0; i < want.size() || i < cells.size(); ++i) {
        const Shown model = i < want.size() && want[i].stored ? want[i].stored->shows : Shown{};
        if (i < want.size() && i < cells.size() && sc5::oracle::matches(model, cells[i])) continue;
        return where + ", " + position_text(want, i) + ":\n  model:  " + model_side(want, i) +
               "\n  filter: " + (i < cells.size() ? sc5::oracle::describe(cells[i]) : "nothing");
    }
    const uint32_t want_end = s + 1 < g.sheets.size() ? SC5_BREAK_SHEET : SC5_BREAK_LAST_SHEET;
    if (end_break != want_end)
        return where + ": ended with break " + std::to_string(end_break) + ", the model ends it with " +
               std::to_string(want_end);
    return {};
}

// The first difference between the model and the filter's output on one workbook, or "".
std::string compare(const Generated& g, const Delivered& got, Tally& tally) {
    if (!got.fault.empty()) return got.fault;
    if (got.sheets.size() != g.sheets.size())
        return std::to_string(got.sheets.size()) + " sheets delivered, the workbook has " +
               std::to_string(g.sheets.size());
    for (size_t s = 0; s < g.sheets.size(); ++s) {
        const std::string diff = compare_sheet(g, s, got.sheets[s], got.end_breaks[s], tally);
        if (!diff.empty()) return diff;
    }
    return {};
}

std::string summary(const Tally& t, long long ms) {
    auto n = [](uint64_t v) { return std::to_string(v); };
    std::string out = "[ oracle   ] seeds " + n(kFirstSeed) + ".." + n(kFirstSeed + kSeeds - 1) + ": " +
                      n(t.workbooks) + " workbooks, " + n(t.sheets) + " sheets (" + n(t.own_size) +
                      " with a size record of their own), " + n(t.bytes) + " bytes; " + n(t.positions) +
                      " positions delivered (" + n(t.cells) + " cells, " + n(t.empties) + " empty), " +
                      n(t.next_cells_shown) + " of them next-cell records; " + n(t.beyond_last_column) +
                      " cells beyond the last column inside the range, " + n(t.outside_range) +
                      " outside the range, " + n(t.at_256) + " at column 256; " + std::to_string(ms) + " ms\n";
    for (int o = 0; o < kOriginCount; ++o) {
        char line[128];
        std::snprintf(line, sizeof line, "[ oracle   ]   %-32s %6llu stored, %6llu shown\n", origin_name(o),
                      static_cast<unsigned long long>(t.stored[o]), static_cast<unsigned long long>(t.shown[o]));
        out += line;
    }
    return out;
}

// Reads every generated workbook with a host that answers each cell break with `answer`, and holds the
// cells against the model.
void check_generated_workbooks(int32_t answer) {
    const auto start = std::chrono::steady_clock::now();
    Tally tally;
    int failures = 0;
    for (uint64_t seed = kFirstSeed; seed < kFirstSeed + kSeeds && failures < 5; ++seed) {
        const Generated g = generate(seed);
        const Bytes bytes = g.book.build();
        sc5::TestFile file(bytes);
        Host host(g.ranges, answer);
        sc5::Instance inst(filter(), file.handle(), host);
        ASSERT_EQ(inst.open(), 0) << "seed " << seed;
        std::string diff;
        try {
            // A read that nobody stops ends its sheet; one stopped after every cell needs a read per cell.
            sc5::read_workbook(inst, answer == SC5_STOP ? 70000 : 1);
            const uint64_t positions_before = tally.positions;
            diff = compare(g, read_cells(host.calls), tally);
            // A stopped read returns right after its cell, and one more read ends the sheet.
            const uint64_t reads = (answer == SC5_STOP ? tally.positions - positions_before : 0) + g.sheets.size();
            if (diff.empty() && host.reads() != reads)
                diff = std::to_string(host.reads()) + " reads, the model needs " + std::to_string(reads);
        } catch (const std::runtime_error& e) {
            diff = e.what();
        }
        if (!diff.empty()) {
            ADD_FAILURE() << "seed " << seed << ", " << diff;
            ++failures;
        }
        ++tally.workbooks;
        tally.sheets += g.sheets.size();
        tally.bytes += bytes.size();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    std::fputs(summary(tally, std::chrono::duration_cast<std::chrono::milliseconds>(took).count()).c_str(), stdout);
    if (failures > 0) return;
    // The generator reached every case it is meant to cover.
    for (int o = 0; o < kOriginCount; ++o) EXPECT_GT(tally.shown[o], 0u) << "no " << origin_name(o) << " was shown";
    for (int k = 0; k < kRangeKinds; ++k) EXPECT_GT(tally.ranges[k], 0u) << "no range " << range_kind_name(k);
    EXPECT_GT(tally.own_size, 0u) << "no sheet had a size record of its own";
    EXPECT_GT(tally.beyond_last_column, 0u) << "no cell lay beyond the last column inside the range";
    EXPECT_GT(tally.outside_range, 0u) << "no cell lay outside the range";
    EXPECT_GT(tally.next_cells_shown, 0u) << "no next-cell record was shown";
    EXPECT_GT(tally.at_256, 0u) << "no next-cell record followed column 255";
}

TEST(Oracle, GeneratedWorkbooksDeliverTheModelledCellsAtEveryPosition) { check_generated_workbooks(0); }

TEST(Oracle, StoppingAfterEveryCellStillDeliversTheModelledCells) { check_generated_workbooks(SC5_STOP); }

}  // namespace
