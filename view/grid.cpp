// grid.cpp - laying out the heading and the rows of the text grid.
#include "grid.h"

#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace sc5view {

namespace {

const char kColumnGap = ' ';

// `s` in `width` characters, cut or padded by the alignment, appended to `out`: every cell of every
// row passes here, so the field is made as spaces in one step and `s` copied into its place.
void append_aligned(std::string& out, std::string_view s, unsigned width, uint16_t alignment) {
    if (s.size() >= width) {
        out.append(s.data(), width);
        return;
    }
    const size_t room = width - s.size();
    const size_t before = alignment == kAlignRight ? room : alignment == kAlignCentre ? room / 2 : 0;
    const size_t at = out.size();
    out.append(width, ' ');
    if (!s.empty()) std::memcpy(out.data() + at + before, s.data(), s.size());
}

std::string aligned(const std::string& s, unsigned width, uint16_t alignment) {
    std::string out;
    append_aligned(out, s, width, alignment);
    return out;
}

// `s` over and over in `width` characters (spaces for an empty `s`), appended to `out`.
void append_repeated(std::string& out, std::string_view s, unsigned width) {
    if (s.empty()) {
        out.append(width, ' ');
        return;
    }
    for (size_t left = width; left > 0;) {
        const size_t n = std::min(left, s.size());
        out.append(s.substr(0, n));
        left -= n;
    }
}

void drop_trailing_spaces(std::string& line, size_t from) {
    size_t end = line.size();
    while (end > from && line[end - 1] == ' ') --end;
    line.resize(end);
}

std::string without_trailing_spaces(std::string line) {
    drop_trailing_spaces(line, 0);
    return line;
}

// The row number right-aligned in kRowNumberWidth characters (more when it needs them), and the gap.
void append_row_number(std::string& out, int number) {
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
    const size_t n = static_cast<size_t>(end - digits);
    if (n < kRowNumberWidth) out.append(kRowNumberWidth - n, ' ');
    out.append(digits, n);
    out += ' ';
}

class RowLayout {
public:
    // `cells[i]` is column `first_column` + i; `open_end`: nothing stands after the last of them.
    RowLayout(const SheetLayout& layout, std::span<const Cell> cells, unsigned first_column, bool open_end)
        : layout_(layout), cells_(cells), first_column_(first_column), open_end_(open_end) {}

    // Appends the row's line to `out`, without its trailing spaces.
    void append_line(std::string& out, int row) {
        const size_t start = out.size();
        append_row_number(out, row + 1);
        for (size_t i = 0; i < cells_.size();) {
            if (i > 0 && !gap_filled_) out += kColumnGap;
            gap_filled_ = false;
            i = lay_out(i, out);
        }
        drop_trailing_spaces(out, start);
    }

private:
    unsigned width_of(size_t i) const { return layout_.columns[first_column_ + i].width; }

    // Appends cell i (and the empty cells a long text runs over) and returns the index after them.
    size_t lay_out(size_t i, std::string& line) {
        const Cell& cell = cells_[i];
        const unsigned width = width_of(i);
        switch (cell.kind) {
        case CellKind::Empty: line.append(width, ' '); return i + 1;
        case CellKind::Error: append_aligned(line, kErrorText, width, cell.alignment); return i + 1;
        case CellKind::Number:
            append_aligned(line, number_text(cell.value(), read_number_format(cell.data), layout_.date_base, width),
                           width, cell.alignment);
            return i + 1;
        case CellKind::Text: break;
        }
        // Texts are laid out byte for byte: the conversion of the line shows a control byte as the
        // code page's character for it, one column wide like every other.
        const std::string_view text = cell.text;
        if (cell.alignment == kAlignRepeat) {
            // A repeated text also fills the gap after it, so that a rule of such cells runs unbroken.
            const bool gap_follows = i + 1 < cells_.size();
            append_repeated(line, text, width + (gap_follows ? 1 : 0));
            gap_filled_ = gap_follows;
            return i + 1;
        }
        if (cell.alignment != kAlignLeft || text.size() <= width) {
            append_aligned(line, text, width, cell.alignment);
            return i + 1;
        }
        size_t room = width;
        size_t next = i + 1;
        while (room < text.size() && next < cells_.size() && cells_[next].kind == CellKind::Empty)
            room += 1 + width_of(next++);
        // Past the last column nothing can stand in the text's way: it runs on to its end.
        if (next == cells_.size() && open_end_) room = std::max(room, text.size());
        append_aligned(line, text, static_cast<unsigned>(room), kAlignLeft);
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
    std::string line;
    append_grid_row(line, layout, row, cells, page);
    return line;
}

void append_grid_row(std::string& out, const SheetLayout& layout, int row, std::span<const Cell> cells,
                     const GridPage& page) {
    const std::span<const Cell> shown = cells.subspan(page.first - layout.first, page.last - page.first + 1);
    RowLayout(layout, shown, page.first, page.last == layout.last).append_line(out, row);
}

}  // namespace sc5view
