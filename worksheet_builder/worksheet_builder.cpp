// worksheet_builder.cpp - worksheet bytes for tests, fuzz seeds, benchmarks and examples. Every number
// is written byte by byte in the file's order, so the output is the same on machines of either byte
// order; the generators draw from a splitmix64 sequence of their own for the same reason.
#include "worksheet_builder.h"

#include "seeded_random.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <limits>
#include <string_view>

namespace sc5::build {

namespace {
// A double's bits and back by memcpy: the WebAssembly toolchain's library has no std::bit_cast.
uint64_t bits_of(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
double double_of(uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
}  // namespace

// ---- records -------------------------------------------------------------------------------------

Bytes header(uint8_t type, uint16_t length, LenForm form) {
    if (form == LenForm::Auto && length < 0x80) return {type, static_cast<uint8_t>(length)};
    return {type, static_cast<uint8_t>(0x80 + ((length >> 8) & 0x7F)), static_cast<uint8_t>(length & 0xFF)};
}

Bytes record(uint8_t type, const Bytes& body, LenForm form) {
    Bytes out = header(type, static_cast<uint16_t>(body.size()), form);
    append(out, body);
    return out;
}

void put_int(Bytes& out, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

void put_long(Bytes& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>((u >> shift) & 0xFF));
}

void put_double(Bytes& out, double v) {
    // The value's bit pattern as a number, whatever the memory order; the bytes are then taken from that
    // number least significant first.
    const uint64_t bits = bits_of(v);
    for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<uint8_t>((bits >> shift) & 0xFF));
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

Bytes signature() {
    const std::string_view sig(kSignature);
    return Bytes(sig.begin(), sig.end());
}

Bytes file_start(int16_t rows, int16_t cols) {
    Bytes out = signature();
    append(out, record(kSize, size_body(rows, cols)));
    return out;
}

Bytes sheet_end_record(LenForm form) { return record(kSheetEnd, {}, form); }

// ---- bodies --------------------------------------------------------------------------------------

Bytes size_body(int16_t rows, int16_t cols) {
    Bytes out;
    put_int(out, rows);
    put_int(out, cols);
    return out;
}

Bytes options_body(uint8_t format_byte) {
    Bytes out(6, 0);
    out[2] = format_byte;
    return out;
}

Bytes defaults_body(uint8_t width, uint8_t coding, uint8_t code) {
    Bytes out(42, 0);
    out[36] = width;
    out[37] = coding;
    out[38] = code;
    return out;
}

Bytes column_body(int16_t column, uint8_t width, std::optional<uint8_t> code, std::optional<uint8_t> second) {
    Bytes out;
    put_int(out, column);
    out.push_back(width);
    if (code) {
        out.push_back(*code);
        if (second) out.push_back(*second);
    }
    return out;
}

Bytes row_body(int16_t row, std::optional<uint8_t> code, std::optional<uint8_t> second) {
    Bytes out;
    put_int(out, row);
    if (code) {
        out.push_back(*code);
        if (second) out.push_back(*second);
    }
    return out;
}

Bytes directory_body(const std::vector<int32_t>& positions) {
    Bytes out;
    for (int32_t p : positions) put_long(out, p);
    return out;
}

namespace {

// The four leading bytes, with room reserved for `content` more.
Bytes cell_lead(CellFormat fmt, size_t content = 0) {
    Bytes out;
    out.reserve(4 + content);
    out.push_back(fmt.attr);
    out.push_back(fmt.code);
    out.push_back(fmt.coding);
    out.push_back(0);
    return out;
}

void put_text(Bytes& out, const std::string& text, bool terminate) {
    out.insert(out.end(), text.begin(), text.end());
    if (terminate) out.push_back(0);
}

// A value area with `kind` in byte 9 and `chars` from byte `from` on (cut to the area's room).
Bytes value_area(uint8_t kind, const std::string& chars = {}, size_t from = 0, size_t room = 0) {
    Bytes area(10, 0);
    area[9] = kind;
    for (size_t i = 0; i < chars.size() && i < room; ++i) area[from + i] = static_cast<uint8_t>(chars[i]);
    return area;
}

Bytes double_area(double v, uint8_t kind) {
    Bytes area;
    put_double(area, v);
    area.push_back(0);
    area.push_back(kind);
    return area;
}

}  // namespace

Bytes label_body(char prefix, const std::string& text, CellFormat fmt, bool terminate) {
    Bytes out = cell_lead(fmt, text.size() + 2);
    out.push_back(static_cast<uint8_t>(prefix));
    put_text(out, text, terminate);
    return out;
}

Bytes display_text_body(const std::string& text, CellFormat fmt, bool terminate) {
    Bytes out = cell_lead(fmt, text.size() + 1);
    put_text(out, text, terminate);
    return out;
}

Bytes value_body(const uint8_t area[10], CellFormat fmt) {
    Bytes out = cell_lead(fmt, 10);
    for (int i = 0; i < 10; ++i) out.push_back(area[i]);
    return out;
}

Bytes number_body(double v, CellFormat fmt) { return value_body(double_area(v, 0).data(), fmt); }

Bytes number_class11_body(double v, CellFormat fmt) { return value_body(double_area(v, 2).data(), fmt); }

Bytes string_result_body(const std::string& s, CellFormat fmt) {
    return value_body(value_area(1, s, 1, 8).data(), fmt);
}

Bytes long_string_body(const std::string& head5, const std::string& tail, CellFormat fmt,
                       std::optional<uint8_t> more_count) {
    Bytes area = value_area(1, head5, 1, 5);
    area[0] = 1;
    area[7] = more_count.value_or(static_cast<uint8_t>(tail.size()));
    Bytes out = value_body(area.data(), fmt);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

Bytes short_text_body(const std::string& s, CellFormat fmt) { return value_body(value_area(4, s, 0, 9).data(), fmt); }

Bytes error_body(uint8_t kind, CellFormat fmt) { return value_kind_body(kind, fmt); }

Bytes value_kind_body(uint8_t kind, CellFormat fmt) { return value_body(value_area(kind).data(), fmt); }

Bytes cell_record(uint8_t column, const Bytes& body, LenForm form) {
    Bytes full;
    full.reserve(body.size() + 1);
    full.push_back(column);
    append(full, body);
    return record(kCell, full, form);
}

Bytes next_cell_record(const Bytes& body, LenForm form) { return record(kNextCell, body, form); }

// ---- workbooks -----------------------------------------------------------------------------------

namespace {

void put_row(Bytes& out, const RowSpec& row) {
    append(out, record(kRow, row_body(row.row, row.code, row.second), row.form));
    for (const CellSpec& cell : row.cells) {
        append(out, cell.before);
        append(out, cell.next ? next_cell_record(cell.body, cell.form) : cell_record(cell.column, cell.body, cell.form));
    }
    append(out, row.extra);
}

size_t directory_record_size(size_t sheets) {
    const size_t body = sheets * 4;
    return (body < 0x80 ? 2 : 3) + body;
}

}  // namespace

Bytes sheet_bytes(const SheetSpec& sheet) {
    Bytes out = sheet.settings;
    for (const RowSpec& row : sheet.rows) put_row(out, row);
    if (sheet.end_record) append(out, sheet_end_record());
    append(out, sheet.trailer);
    return out;
}

namespace {

// Positions of the sheets whose bytes are `sheets`, after a header of `head` bytes and the directory.
std::vector<int32_t> positions_after(size_t head, const std::vector<Bytes>& sheets) {
    std::vector<int32_t> positions;
    size_t at = head + directory_record_size(sheets.size());
    for (const Bytes& s : sheets) {
        positions.push_back(static_cast<int32_t>(at));
        at += s.size();
    }
    return positions;
}

}  // namespace

Bytes Workbook::build() const {
    std::vector<Bytes> parts;
    parts.reserve(sheets.size());
    size_t total = 0;
    for (const SheetSpec& s : sheets) {
        parts.push_back(sheet_bytes(s));
        total += parts.back().size();
    }
    Bytes out = file_start(rows, cols);
    append(out, before_directory);
    const std::vector<int32_t> positions = positions_after(out.size(), parts);
    out.reserve(out.size() + directory_record_size(parts.size()) + total);
    append(out, record(kDirectory, directory_body(positions)));
    for (const Bytes& p : parts) append(out, p);
    return out;
}

std::vector<int32_t> Workbook::sheet_positions() const {
    std::vector<Bytes> parts;
    for (const SheetSpec& s : sheets) parts.push_back(sheet_bytes(s));
    return positions_after(file_start(rows, cols).size() + before_directory.size(), parts);
}

uint64_t Workbook::cell_count() const {
    uint64_t n = 0;
    for (const SheetSpec& s : sheets)
        for (const RowSpec& r : s.rows) n += r.cells.size();
    return n;
}

// ---- generators ----------------------------------------------------------------------------------

namespace {

using Random = SeededRandom;

// Every kind of cell body that the generators write.
enum class CellKind {
    LabelApostrophe,
    LabelQuote,
    LabelCaret,
    LabelSpace,
    LabelOther,
    DisplayText,
    Number,
    NonFinite,
    NumberClass11,
    ShortString,
    LongString,
    ShortText,
    Error8,
    Error22,
    OtherKind,
    LongLabel,      // over 128 characters
    VeryLongLabel,  // over 256 characters
    Count
};

constexpr int kKindCount = static_cast<int>(CellKind::Count);

std::string random_text(Random& rng, int length) {
    static constexpr std::string_view kChars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,;:-+*/()$%&=?!";
    std::string s;
    s.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) s.push_back(kChars[static_cast<size_t>(rng.next() % kChars.size())]);
    return s;
}

// A text of every byte but NUL (which ends a text): code page 437's letters, lines and signs from 128 up,
// the control characters 1 to 31 and 127, and runs that other formats escape or take for markup.
std::string varied_text(Random& rng, int length) {
    static const std::vector<std::string> runs = {"_x0041_", "_x005F_", "_x000D_", "_xD83D_", "_X0041_", "_x41_",
                                                  "\"", "\"\"", ",", ";", "\r\n", "\n", "\t", "=1+2", "-",
                                                  "@", "  ", "&amp;", "<b>", "]]>", "\x01", "\x7f", "\xff"};
    std::string s;
    while (static_cast<int>(s.size()) < length) {
        if (rng.chance(0.15)) {
            s += rng.pick(runs);
        } else {
            const int b = rng.between(1, 255);
            s.push_back(static_cast<char>(b));
        }
    }
    s.resize(static_cast<size_t>(length));
    return s;
}

double random_finite(Random& rng) {
    switch (rng.between(0, 7)) {
    case 0: return static_cast<double>(rng.between(-1000, 100000));
    case 1: return static_cast<double>(rng.between(-99999, 99999)) / 100.0;
    case 2: return 0.0;
    case 3: return -0.0;
    case 4: return double_of(static_cast<uint64_t>(rng.between(1, 1000)));  // a denormal
    case 5: return std::numeric_limits<double>::max() / rng.between(1, 1000);
    case 6: return 1.0 / static_cast<double>(rng.between(1, 1 << 20));
    default: {
        // Any bit pattern whose exponent is not all ones is a finite double.
        uint64_t bits = rng.next();
        if (((bits >> 52) & 0x7FF) == 0x7FF) bits &= ~(uint64_t{1} << 62);
        return double_of(bits);
    }
    }
}

// A double from its decimal text: strtod rounds correctly on every library the builder runs on.
double decimal(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Day numbers of the 1900 numbering where dates are hard to show: below day 1, the phantom 29 February
// 1900 (day 60), the last day of the year 9999 (2958465) and past it, past the year 65535 (from about
// day 23,2 million), with a time of day that falls on a half second, within a second of midnight or
// anywhere.
double varied_day(Random& rng) {
    static const std::vector<int> days = {-100000, -2, -1, 0, 1, 59, 60, 61, 366, 36526, 45292, 2958465,
                                          2958466, 23242000, 23243000, 23300000, 30000000, 2000000000};
    double day = 0;
    if (rng.chance(0.5)) {
        const int near = rng.pick(days);
        day = static_cast<double>(near + rng.between(-2, 2));
    } else {
        day = static_cast<double>(rng.between(-400, 3000000));
    }
    switch (rng.between(0, 4)) {
    case 0: return day;
    case 1: return day + (rng.between(0, 86399) + 0.5) / 86400.0;               // a half second
    case 2: return day + 1 - static_cast<double>(rng.between(1, 1000)) * 1e-9;  // just before midnight
    case 3: return day + static_cast<double>(rng.between(0, 86399)) / 86400.0;  // a whole second
    default: return day + static_cast<double>(rng.next() >> 11) / 9007199254740992.0;
    }
}

// 10^-k as the compiler rounds the literal: the nearest double, the same wherever the builder runs, where
// a library's pow need not round correctly.
constexpr double kNegativePowersOfTen[] = {1e-0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9};

// Numbers where rounding and the shortest text are hard: exact binary ties at a few decimals and at the
// 15th digit, decimal ties that are not exact, values of 15 to 17 significant digits, negatives that
// round to zero, the edges of the general format and of the double's range.
double varied_number(Random& rng) {
    static const std::vector<std::string> edges = {
        "0.30000000000000004", "1.2100000000000002", "123456789.12345678", "100000000000000.5",
        "0.125", "2.5", "-2.5", "0.005", "1.005", "-0.004", "-0.0049", "-1e-10", "9.99999999999e-06",
        "0.00000999999999999", "1e-05", "1e15", "999999999999999", "1e16", "9007199254740993",
        "1.7976931348623157e308", "-1.7976931348623157e308", "2.2250738585072014e-308", "4.9e-324",
        "0.1", "-0", "1e100", "12345678901234567890", "0.5", "-0.5", "99999.995", "1234567.5"};
    switch (rng.between(0, 5)) {
    case 0: return decimal(rng.pick(edges));
    case 1: {  // a 5 after the last digit that a fixed format of a few decimals shows: 0.5, 0.05, 12.5 ...
        const int k = rng.between(0, 99999);
        return decimal(std::to_string(k) + "5e" + std::to_string(rng.between(-9, 12)));
    }
    case 2: {  // 15 to 17 significant digits, with an exponent that takes them from 1e-8 to 1e20
        std::string digits = std::to_string(rng.between(1, 9));
        for (int i = rng.between(14, 16); i > 0; --i) digits += static_cast<char>('0' + rng.between(0, 9));
        const int exponent = rng.between(-8, 20);
        const char* const lead = rng.chance(0.3) ? "-0." : "0.";
        return decimal(lead + digits + "e" + std::to_string(exponent));
    }
    case 3: {  // a negative multiple of a small power of ten
        const int units = rng.between(1, 4999);
        const int places = rng.between(3, 9);
        return -static_cast<double>(units) * kNegativePowersOfTen[places];
    }
    case 4: {  // a neighbour of an edge
        const double toward = rng.chance(0.5) ? 0.0 : 1e300;
        return std::nextafter(decimal(rng.pick(edges)), toward);
    }
    default: return random_finite(rng);
    }
}

// Infinities and NaNs, from their bit patterns: the quiet NaN of the standard library has another
// pattern on some machines, and a NaN is never passed through a double on its way to the bytes.
void put_bits(Bytes& out, uint64_t bits) {
    for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<uint8_t>((bits >> shift) & 0xFF));
}

Bytes non_finite_area(Random& rng) {
    static const std::vector<uint64_t> patterns = {0x7FF0000000000000ull, 0xFFF0000000000000ull,
                                                   0x7FF8000000000000ull, 0xFFF8000000000000ull};
    Bytes area;
    if (rng.chance(0.25)) {
        // A NaN with a payload of the generator's choosing: exponent bits all ones, fraction non-zero.
        put_bits(area, (uint64_t{0x7FF} << 52) | (rng.next() & 0x800FFFFFFFFFFFFFull) | 1);
    } else {
        put_bits(area, rng.pick(patterns));
    }
    area.push_back(0);
    area.push_back(0);
    return area;
}

// A value kind that gives nothing to show: 3, 5 to 7, 9 to 21, 23 to 255.
uint8_t other_value_kind(Random& rng) {
    for (;;) {
        const uint8_t k = rng.byte();
        if (k != 0 && k != 1 && k != 2 && k != 4 && k != 8 && k != 22) return k;
    }
}

// Attribute bytes of each body form; the low four bits add a variant now and then.
uint8_t label_attr(Random& rng) {
    const int high = rng.chance(0.3) ? 0x20 : 0;
    const int low = rng.between(0, 15);
    return static_cast<uint8_t>(high | low);
}
uint8_t display_attr(Random& rng) {
    static const std::vector<uint8_t> highs = {0x10, 0x30, 0x50, 0x90, 0xD0};
    const uint8_t high = rng.pick(highs);
    const int low = rng.between(0, 15);
    return static_cast<uint8_t>(high | low);
}
uint8_t value_attr(Random& rng) {
    static const std::vector<uint8_t> highs = {0x40, 0x60, 0x80, 0xC0, 0xE0};
    const uint8_t high = rng.pick(highs);
    const int low = rng.between(0, 15);
    return static_cast<uint8_t>(high | low);
}

std::string display_text(Random& rng) {
    std::string s = std::to_string(rng.between(0, 99999));
    s += "`";
    s += std::to_string(rng.between(0, 99));
    if (rng.chance(0.3)) {
        s += '`';
        s += random_text(rng, rng.between(0, 6));
    }
    return s;
}

char label_prefix(CellKind kind, Random& rng) {
    static const std::vector<char> others = {'\\', '|', 'x', '<', '>', '=', '!', '\x7F'};
    switch (kind) {
    case CellKind::LabelApostrophe: return '\'';
    case CellKind::LabelQuote: return '"';
    case CellKind::LabelCaret: return '^';
    case CellKind::LabelSpace: return ' ';
    case CellKind::LabelOther: return rng.pick(others);
    default: {
        static const std::vector<char> any = {'\'', '"', '^', ' ', '\\'};
        return rng.pick(any);
    }
    }
}

std::string text_for(const RandomShape& shape, Random& rng, int length) {
    return shape.varied_texts ? varied_text(rng, length) : random_text(rng, length);
}

double number_for(const RandomShape& shape, Random& rng) {
    if (!shape.varied_values) return random_finite(rng);
    return rng.chance(0.5) ? varied_day(rng) : varied_number(rng);
}

Bytes cell_body(CellKind kind, CellFormat fmt, const RandomShape& shape, Random& rng) {
    switch (kind) {
    case CellKind::LabelApostrophe:
    case CellKind::LabelQuote:
    case CellKind::LabelCaret:
    case CellKind::LabelSpace:
    case CellKind::LabelOther:
    case CellKind::LongLabel:
    case CellKind::VeryLongLabel: {
        const char prefix = label_prefix(kind, rng);
        const int length = kind == CellKind::LongLabel       ? rng.between(129, 256)
                           : kind == CellKind::VeryLongLabel ? rng.between(257, 400)
                                                             : rng.between(0, 40);
        const std::string text = text_for(shape, rng, length);
        const bool terminate = !rng.chance(kind == CellKind::LabelOther || length <= 40 ? 0.15 : 0.5);
        return label_body(prefix, text, fmt, terminate);
    }
    case CellKind::DisplayText: {
        const std::string text = display_text(rng);
        const bool terminate = !rng.chance(0.15);
        return display_text_body(text, fmt, terminate);
    }
    case CellKind::Number: return number_body(number_for(shape, rng), fmt);
    case CellKind::NonFinite: return value_body(non_finite_area(rng).data(), fmt);
    case CellKind::NumberClass11: return number_class11_body(number_for(shape, rng), fmt);
    case CellKind::ShortString: return string_result_body(text_for(shape, rng, rng.between(0, 8)), fmt);
    case CellKind::LongString: {
        const std::string tail = text_for(shape, rng, rng.between(1, 120));
        return long_string_body(text_for(shape, rng, 5), tail, fmt);
    }
    case CellKind::ShortText: return short_text_body(text_for(shape, rng, rng.between(0, 9)), fmt);
    case CellKind::Error8: return error_body(8, fmt);
    case CellKind::Error22: return error_body(22, fmt);
    case CellKind::OtherKind:
    case CellKind::Count: break;
    }
    return value_kind_body(other_value_kind(rng), fmt);
}

bool is_label(CellKind k) {
    return k <= CellKind::LabelOther || k == CellKind::LongLabel || k == CellKind::VeryLongLabel;
}

uint8_t attr_for(CellKind kind, Random& rng) {
    if (is_label(kind)) return label_attr(rng);
    if (kind == CellKind::DisplayText) return display_attr(rng);
    return value_attr(rng);
}

// A coding byte: 16 for the alternative coding, else one of the values that select the first.
uint8_t coding_byte(bool alternative, Random& rng) {
    if (alternative) return 16;
    static const std::vector<uint8_t> first = {0, 0, 0, 1, 17, 32, 255};
    return rng.pick(first);
}

// Record types that neither the settings load nor the walk interprets. Before the directory a type-33
// record would be taken for the directory itself, so it is written as type 34 there.
Bytes foreign_record(Random& rng, bool allow_directory = true) {
    static const std::vector<uint8_t> types = {0, 1, 5, 9, 15, 18, 24, 33, 36, 38, 49, 51, 99, 200, 255};
    Bytes body(static_cast<size_t>(rng.between(0, rng.chance(0.1) ? 300 : 12)));
    for (uint8_t& b : body) b = rng.byte();
    uint8_t type = rng.pick(types);
    if (!allow_directory && type == kDirectory) type = kDirectory + 1;
    const LenForm form = rng.chance(0.2) ? LenForm::Long : LenForm::Auto;
    return record(type, body, form);
}

LenForm random_form(Random& rng) { return rng.chance(0.15) ? LenForm::Long : LenForm::Auto; }

// Sheet settings: an optional size record, options, defaults and column records of every length, and
// foreign records, in random order. Returns the column count that holds for the sheet's cells.
int random_settings(Random& rng, const RandomShape& shape, int header_cols, Bytes& out) {
    int cols = header_cols;
    std::vector<Bytes> records;
    if (rng.chance(0.3)) {
        cols = rng.between(1, std::max(1, shape.cols_max));
        const auto rows = static_cast<int16_t>(rng.between(1, 500));
        records.push_back(record(kSize, size_body(rows, static_cast<int16_t>(cols)), random_form(rng)));
    }
    for (int i = rng.between(0, 2); i > 0; --i) {
        const uint8_t format_byte = rng.byte();
        records.push_back(record(kOptions, options_body(format_byte), random_form(rng)));
    }
    static const std::vector<uint8_t> widths = {0, 255, 1, 9, 12, 20, 40};
    static const std::vector<uint8_t> codings = {1, 128, 0, 2};
    for (int i = rng.between(0, 2); i > 0; --i) {
        const uint8_t width = rng.pick(widths);
        const uint8_t coding = rng.pick(codings);
        const uint8_t code = rng.byte();
        records.push_back(record(kDefaults, defaults_body(width, coding, code), random_form(rng)));
    }
    for (int i = rng.between(0, 6); i > 0; --i) {
        static const std::vector<int> outside = {254, 255, 300, -1};
        const auto column = static_cast<int16_t>(rng.chance(0.1) ? rng.pick(outside) : rng.between(0, cols));
        const uint8_t width = rng.pick(widths);
        Bytes body;
        switch (rng.between(0, 2)) {
        case 0: body = column_body(column, width); break;
        case 1: body = column_body(column, width, rng.byte()); break;
        default: {
            const uint8_t code = rng.byte();
            body = column_body(column, width, code, rng.byte());
            break;
        }
        }
        records.push_back(record(kColumn, body, random_form(rng)));
    }
    if (shape.foreign_records)
        for (int i = rng.between(0, 2); i > 0; --i) records.push_back(foreign_record(rng));
    // Fisher-Yates with our own generator, so the order is the same everywhere.
    for (size_t i = records.size(); i > 1; --i) std::swap(records[i - 1], records[static_cast<size_t>(rng.next() % i)]);
    for (const Bytes& r : records) append(out, r);
    return cols;
}

// Hands out the kinds of the workbook's cells: every kind once, shuffled, then random ones.
class KindSchedule {
public:
    explicit KindSchedule(Random& rng) : rng_(rng) {
        for (int i = 0; i < kKindCount; ++i) pending_.push_back(static_cast<CellKind>(i));
        for (size_t i = pending_.size(); i > 1; --i) std::swap(pending_[i - 1], pending_[static_cast<size_t>(rng.next() % i)]);
    }
    // The next kind, and whether it belongs to the first round (which alternates the coding).
    CellKind next(bool& first_round, double long_text_ratio) {
        first_round = served_ < pending_.size();
        if (first_round) return pending_[served_++];
        if (rng_.chance(long_text_ratio)) return rng_.chance(0.5) ? CellKind::LongLabel : CellKind::VeryLongLabel;
        for (;;) {
            const auto k = static_cast<CellKind>(rng_.between(0, kKindCount - 1));
            if (k != CellKind::LongLabel && k != CellKind::VeryLongLabel) return k;
        }
    }
    size_t served() const { return served_; }
    bool exhausted() const { return served_ >= pending_.size(); }

private:
    Random& rng_;
    std::vector<CellKind> pending_;
    size_t served_ = 0;
};

// Ascending columns for one row: `count` distinct columns below `cols`.
std::vector<int> row_columns(Random& rng, int cols, int count) {
    std::vector<int> all(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) all[static_cast<size_t>(c)] = c;
    for (int i = 0; i < count; ++i) std::swap(all[static_cast<size_t>(i)], all[static_cast<size_t>(rng.between(i, cols - 1))]);
    all.resize(static_cast<size_t>(count));
    std::sort(all.begin(), all.end());
    return all;
}

bool takes_value_format(CellKind kind) { return !is_label(kind) && kind != CellKind::DisplayText; }

// A cell format of the alternative coding that shows a number as something: fixed, currency, comma,
// percent and scientific of 0 to 15 decimals, general, every date and every time.
CellFormat shown_format(CellFormat fmt, Random& rng) {
    static const std::vector<uint8_t> dates_and_times = {0x50, 0x70, 0x72, 0x73, 0x74, 0x75, 0x77,
                                                         0x78, 0x79, 0x7A, 0x7B, 0x7C};
    if (rng.chance(0.5)) {
        fmt.code = rng.pick(dates_and_times);
    } else {
        const int group = rng.between(0, 4);
        const int decimals = rng.chance(0.2) ? rng.between(0, 15) : rng.between(0, 4);
        fmt.code = static_cast<uint8_t>(group << 4 | decimals);
    }
    fmt.coding = 16;
    return fmt;
}

RowSpec random_row(Random& rng, const RandomShape& shape, KindSchedule& kinds, int16_t row_index, int cols) {
    RowSpec row;
    row.row = row_index;
    row.form = random_form(rng);
    if (rng.chance(0.5)) {
        row.code = rng.byte();
        if (rng.chance(0.5)) row.second = rng.byte();
    }
    const int count = rng.between(1, std::max(1, std::min(shape.cells_per_row_max, cols)));
    int previous = -1;
    for (int c : row_columns(rng, cols, count)) {
        bool first_round = false;
        const CellKind kind = kinds.next(first_round, shape.long_text_ratio);
        const bool alternative = first_round ? (kinds.served() % 2 == 0) : rng.chance(0.3);
        CellFormat fmt{attr_for(kind, rng), rng.byte(), coding_byte(alternative, rng)};
        if (shape.varied_values && takes_value_format(kind) && rng.chance(0.6)) fmt = shown_format(fmt, rng);
        CellSpec cell;
        cell.column = static_cast<uint8_t>(c);
        cell.next = c == previous + 1 && rng.chance(shape.next_cell_ratio);
        cell.body = cell_body(kind, fmt, shape, rng);
        cell.form = random_form(rng);
        if (shape.foreign_records && rng.chance(0.1)) cell.before = foreign_record(rng);
        row.cells.push_back(std::move(cell));
        previous = c;
    }
    if (shape.foreign_records && rng.chance(0.1)) row.extra = foreign_record(rng);
    return row;
}

}  // namespace

Workbook random_workbook(uint64_t seed, const RandomShape& shape) {
    Random rng(seed);
    KindSchedule kinds(rng);
    Workbook wb;
    const int cols_max = std::clamp(shape.cols_max, 1, 256);
    wb.cols = static_cast<int16_t>(rng.between(1, cols_max));
    if (shape.foreign_records && rng.chance(0.5)) wb.before_directory = foreign_record(rng, false);
    const int sheets = rng.between(std::max(1, shape.sheets_min), std::max(1, shape.sheets_max));
    int last_row = 0;
    std::vector<int> sheet_cols;
    for (int s = 0; s < sheets; ++s) {
        SheetSpec sheet;
        int cols = wb.cols;
        if (shape.settings) cols = random_settings(rng, shape, wb.cols, sheet.settings);
        cols = std::clamp(cols, 1, 256);
        const int rows = rng.between(std::max(0, shape.rows_min), std::max(0, shape.rows_max));
        int row_index = rng.between(0, 3);
        for (int r = 0; r < rows && row_index <= 32766; ++r) {
            sheet.rows.push_back(random_row(rng, shape, kinds, static_cast<int16_t>(row_index), cols));
            last_row = std::max(last_row, row_index);
            row_index += rng.between(1, 4);
        }
        if (s == 0 && !sheet.rows.empty()) {
            sheet.rows.front().code = rng.byte();
            sheet.rows.front().second = rng.byte();
        }
        if (shape.foreign_records && rng.chance(0.2)) sheet.trailer = foreign_record(rng);
        wb.sheets.push_back(std::move(sheet));
        sheet_cols.push_back(cols);
    }
    // A shape too small for every kind gets further rows on its last sheet until each kind has appeared.
    SheetSpec& last = wb.sheets.back();
    while (!kinds.exhausted()) {
        const int row_index = (last.rows.empty() ? -1 : last.rows.back().row) + 1;
        if (row_index > 32766) break;
        last.rows.push_back(random_row(rng, shape, kinds, static_cast<int16_t>(row_index), sheet_cols.back()));
        last_row = std::max(last_row, row_index);
    }
    if (shape.last_cells && (last.rows.empty() || last.rows.back().row < 32767)) {
        // The sheet's last row, ending in its last column: a cell record, since a next-cell record names
        // no column of its own.
        RowSpec row = random_row(rng, shape, kinds, 32767, sheet_cols.back());
        row.cells.back().column = static_cast<uint8_t>(sheet_cols.back() - 1);
        row.cells.back().next = false;
        last.rows.push_back(std::move(row));
        last_row = 32767;
    }
    wb.rows = static_cast<int16_t>(std::min(32767, last_row + 1 + rng.between(0, 20)));
    return wb;
}

RandomShape varied_shape(uint64_t n) {
    RandomShape shape;
    shape.varied_values = true;
    shape.varied_texts = true;
    shape.last_cells = n % 3 == 0;
    if (n % 4 == 0) {
        shape.cols_max = 1;
    } else if (n % 4 == 1) {
        shape.cols_max = 256;
        shape.cells_per_row_max = 20;
    }
    return shape;
}

namespace {

// A cell body for the dense workbook: mostly numbers, the rest labels, display texts, strings and errors.
Bytes dense_body(Random& rng) {
    const int pick = rng.between(0, 99);
    if (pick < 55) return number_body(static_cast<double>(rng.between(-100000, 100000)) / 8.0, {kValueAttr, 0x02, 0});
    if (pick < 75) return label_body('\'', random_text(rng, rng.between(1, 16)), {kLabelAttr, 0, 0});
    if (pick < 82) return display_text_body(display_text(rng), {kDisplayTextAttr, 0, 0});
    if (pick < 88) return string_result_body(random_text(rng, rng.between(1, 8)), {kValueAttr, 0x03, 16});
    if (pick < 94) return short_text_body(random_text(rng, rng.between(1, 9)), {kValueAttr, 0, 0});
    if (pick < 97) return number_class11_body(static_cast<double>(rng.between(1, 50000)), {0x49, 0x72, 16});
    return error_body(rng.chance(0.5) ? 8 : 22);
}

constexpr uint64_t kRowsPerSheet = 32767;
constexpr uint64_t kMaxSheets = 255;

}  // namespace

Workbook cycled_workbook(const std::vector<Bytes>& bodies, int16_t rows, uint8_t cols) {
    Workbook wb;
    wb.cols = cols;
    SheetSpec sheet;
    size_t next = 0;
    for (int16_t r = 0; r < rows; ++r) {
        RowSpec row;
        row.row = r;
        for (uint8_t c = 0; c < cols; ++c) row.cells.push_back({c, c > 0, bodies[next++ % bodies.size()]});
        sheet.rows.push_back(std::move(row));
    }
    wb.sheets.push_back(std::move(sheet));
    return wb;
}

Workbook dense_workbook(uint64_t cells, int cols, uint64_t seed) {
    Random rng(seed);
    const int width = std::clamp(cols, 1, 256);
    const uint64_t rows = std::min((cells + static_cast<uint64_t>(width) - 1) / static_cast<uint64_t>(width),
                                   kRowsPerSheet * kMaxSheets);
    Workbook wb;
    wb.rows = static_cast<int16_t>(std::max<uint64_t>(1, std::min(rows, kRowsPerSheet)));
    wb.cols = static_cast<int16_t>(width);
    for (uint64_t done = 0; done < rows || wb.sheets.empty(); ) {
        SheetSpec sheet;
        const uint64_t here = std::min(rows - done, kRowsPerSheet);
        sheet.rows.reserve(static_cast<size_t>(here));
        for (uint64_t r = 0; r < here; ++r) {
            RowSpec row;
            row.row = static_cast<int16_t>(r);
            row.cells.reserve(static_cast<size_t>(width));
            for (int c = 0; c < width; ++c) {
                CellSpec cell;
                cell.column = static_cast<uint8_t>(c);
                cell.next = c > 0;
                cell.body = dense_body(rng);
                row.cells.push_back(std::move(cell));
            }
            sheet.rows.push_back(std::move(row));
        }
        done += here;
        wb.sheets.push_back(std::move(sheet));
        if (here == 0) break;
    }
    return wb;
}

CellSpec at(uint8_t column, Bytes body) {
    CellSpec c;
    c.column = column;
    c.body = std::move(body);
    return c;
}

bool write_file(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace sc5::build
