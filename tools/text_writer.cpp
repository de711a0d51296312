// text_writer.cpp - the grid a person reads: a heading per sheet, the column names centred over their
// widths, then one line per row with its number. Cells are laid out by their alignment codes
// (0 left, 1 right, 2 centre, 3 repeated to fill the cell); a left-aligned text runs on over the
// empty cells to its right and past the last column, other texts are cut at their width, and a
// number that cannot be shown in its width fills it with '#'. Widths count characters of the
// worksheet's code page, which are converted to UTF-8 only once a line is laid out; control
// characters are shown as '?'.
#include "number_text.h"
#include "text_codec.h"
#include "writers.h"

#include <algorithm>

namespace sc5view {

namespace {

constexpr int kRowNumberWidth = 5;  // rows run to 32768
const char kColumnGap = ' ';

std::string aligned(const std::string& s, unsigned width, uint16_t alignment) {
    if (s.size() >= width) return s.substr(0, width);
    const size_t room = width - s.size();
    switch (alignment) {
    case kAlignRight: return std::string(room, ' ') + s;
    case kAlignCentre: return std::string(room / 2, ' ') + s + std::string(room - room / 2, ' ');
    default: return s + std::string(room, ' ');
    }
}

std::string repeated(const std::string& s, unsigned width) {
    if (s.empty()) return std::string(width, ' ');
    std::string out;
    while (out.size() < width) out += s;
    out.resize(width);
    return out;
}

std::string printable(std::string s) {
    for (char& c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return s;
}

class TextWriter : public SheetWriter {
public:
    TextWriter(FILE* out, std::string title, bool follows_output)
        : out_(out), title_(std::move(title)), sheets_(follows_output ? 1 : 0) {}

    void begin_sheet(const SheetLayout& layout) override {
        layout_ = layout;
        if (sheets_++) put("\n");
        put("== " + title_ + ": sheet " + std::to_string(layout.index + 1) + " ==\n\n");
        if (!layout.has_columns()) {
            put("(no columns of the sheet lie in the range asked for)\n");
            return;
        }
        std::string line(kRowNumberWidth + 1, ' ');
        for (unsigned c = layout.first; c <= layout.last; ++c) {
            if (c > layout.first) line += kColumnGap;
            line += aligned(layout.columns[c].name, layout.columns[c].width, kAlignCentre);
        }
        put_line(line);
    }

    void row(int row, std::span<const Cell> cells) override {
        char number[16];
        std::snprintf(number, sizeof number, "%*d ", kRowNumberWidth, row + 1);
        std::string line = number;
        gap_filled_ = false;
        for (size_t i = 0; i < cells.size();) {
            if (i > 0 && !gap_filled_) line += kColumnGap;
            gap_filled_ = false;
            i = lay_out(cells, i, line);
        }
        put_line(line);
    }

    void end_sheet() override {}
    void finish() override {}

private:
    unsigned width_of(size_t i) const { return layout_.columns[layout_.first + i].width; }

    // Appends cell i (and the empty cells a long text runs over) and returns the index after them.
    size_t lay_out(std::span<const Cell> cells, size_t i, std::string& line) {
        const Cell& cell = cells[i];
        const unsigned width = width_of(i);
        switch (cell.kind) {
        case CellKind::Empty: line += std::string(width, ' '); return i + 1;
        case CellKind::Error: line += aligned("ERROR", width, cell.alignment); return i + 1;
        case CellKind::Number:
            line += aligned(number_text(cell.value(), read_number_format(cell.data), layout_.date_base, width), width,
                            cell.alignment);
            return i + 1;
        case CellKind::Text: break;
        }
        const std::string text = printable(cell.text);
        if (cell.alignment == kAlignRepeat) {
            // A repeated text also fills the gap after it, so that a rule of such cells runs unbroken.
            const bool gap_follows = i + 1 < cells.size();
            line += repeated(text, width + (gap_follows ? 1 : 0));
            gap_filled_ = gap_follows;
            return i + 1;
        }
        if (cell.alignment != kAlignLeft || text.size() <= width) {
            line += aligned(text, width, cell.alignment);
            return i + 1;
        }
        size_t room = width;
        size_t next = i + 1;
        while (room < text.size() && next < cells.size() && cells[next].kind == CellKind::Empty)
            room += 1 + width_of(next++);
        // Past the last column nothing can stand in the text's way: it runs on to its end.
        if (next == cells.size()) room = std::max(room, text.size());
        line += aligned(text, static_cast<unsigned>(room), kAlignLeft);
        return next;
    }

    void put_line(std::string line) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        line += '\n';
        put(codec_.to_utf8(line));
    }

    void put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), out_); }

    FILE* out_;
    std::string title_;
    SheetLayout layout_;
    int sheets_;  // sheets written to the stream so far, counting what stood before this workbook as one
    bool gap_filled_ = false;  // the last cell laid out took the gap after it
    TextCodec codec_;
};

}  // namespace

std::unique_ptr<SheetWriter> make_text_writer(FILE* out, std::string title, bool follows_output) {
    return std::make_unique<TextWriter>(out, std::move(title), follows_output);
}

}  // namespace sc5view
