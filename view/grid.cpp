// grid.cpp - laying out the heading and the rows of the text grid.
#include "grid.h"

#include "number_text.h"

#include <algorithm>
#include <cstdio>

namespace sc5view {

namespace {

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

std::string without_trailing_spaces(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

class RowLayout {
public:
    // `cells[i]` is column `first_column` + i; `open_end`: nothing stands after the last of them.
    RowLayout(const SheetLayout& layout, std::span<const Cell> cells, unsigned first_column, bool open_end)
        : layout_(layout), cells_(cells), first_column_(first_column), open_end_(open_end) {}

    std::string line(int row) {
        char number[16];
        std::snprintf(number, sizeof number, "%*d ", kRowNumberWidth, row + 1);
        std::string line = number;
        for (size_t i = 0; i < cells_.size();) {
            if (i > 0 && !gap_filled_) line += kColumnGap;
            gap_filled_ = false;
            i = lay_out(i, line);
        }
        return without_trailing_spaces(std::move(line));
    }

private:
    unsigned width_of(size_t i) const { return layout_.columns[first_column_ + i].width; }

    // Appends cell i (and the empty cells a long text runs over) and returns the index after them.
    size_t lay_out(size_t i, std::string& line) {
        const Cell& cell = cells_[i];
        const unsigned width = width_of(i);
        switch (cell.kind) {
        case CellKind::Empty: line += std::string(width, ' '); return i + 1;
        case CellKind::Error: line += aligned(kErrorText, width, cell.alignment); return i + 1;
        case CellKind::Number:
            line += aligned(number_text(cell.value(), read_number_format(cell.data), layout_.date_base, width), width,
                            cell.alignment);
            return i + 1;
        case CellKind::Text: break;
        }
        const std::string text = printable(cell.text);
        if (cell.alignment == kAlignRepeat) {
            // A repeated text also fills the gap after it, so that a rule of such cells runs unbroken.
            const bool gap_follows = i + 1 < cells_.size();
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
        while (room < text.size() && next < cells_.size() && cells_[next].kind == CellKind::Empty)
            room += 1 + width_of(next++);
        // Past the last column nothing can stand in the text's way: it runs on to its end.
        if (next == cells_.size() && open_end_) room = std::max(room, text.size());
        line += aligned(text, static_cast<unsigned>(room), kAlignLeft);
        return next;
    }

    const SheetLayout& layout_;
    std::span<const Cell> cells_;
    unsigned first_column_;
    bool open_end_;
    bool gap_filled_ = false;  // the last cell laid out took the gap after it
};

}  // namespace

std::string grid_heading(const SheetLayout& layout) { return grid_heading(layout, GridPage{layout.first, layout.last}); }

std::string grid_row(const SheetLayout& layout, int row, std::span<const Cell> cells) {
    return grid_row(layout, row, cells, GridPage{layout.first, layout.last});
}

std::vector<GridPage> grid_pages(const SheetLayout& layout, unsigned width) {
    std::vector<GridPage> pages;
    if (!layout.has_columns()) return pages;
    if (width == 0) return {GridPage{layout.first, layout.last}};
    size_t used = 0;  // characters of the open page's line
    for (unsigned c = layout.first; c <= layout.last; ++c) {
        const size_t column = layout.columns[c].width;
        if (!pages.empty() && used + 1 + column <= width) {
            pages.back().last = c;
            used += 1 + column;
            continue;
        }
        pages.push_back(GridPage{c, c});
        used = kRowNumberWidth + 1 + column;
    }
    return pages;
}

std::string grid_heading(const SheetLayout& layout, const GridPage& page) {
    std::string line(kRowNumberWidth + 1, ' ');
    for (unsigned c = page.first; c <= page.last; ++c) {
        if (c > page.first) line += kColumnGap;
        line += aligned(layout.columns[c].name, layout.columns[c].width, kAlignCentre);
    }
    return without_trailing_spaces(std::move(line));
}

std::string grid_row(const SheetLayout& layout, int row, std::span<const Cell> cells, const GridPage& page) {
    const std::span<const Cell> shown = cells.subspan(page.first - layout.first, page.last - page.first + 1);
    return RowLayout(layout, shown, page.first, page.last == layout.last).line(row);
}

}  // namespace sc5view
