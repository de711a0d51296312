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

void drop_trailing_spaces(std::string& line, size_t from) {
    size_t end = line.size();
    while (end > from && line[end - 1] == ' ') --end;
    line.resize(end);
}

std::string without_trailing_spaces(std::string line) {
    drop_trailing_spaces(line, 0);
    return line;
}

// `s` placed in the `width` characters at `at` by the alignment, cut to them; the field holds spaces.
void place_aligned(char* at, std::string_view s, size_t width, uint16_t alignment) {
    if (s.size() >= width) {
        std::memcpy(at, s.data(), width);
        return;
    }
    const size_t room = width - s.size();
    const size_t before = alignment == kAlignRight ? room : alignment == kAlignCentre ? room / 2 : 0;
    if (!s.empty()) std::memcpy(at + before, s.data(), s.size());
}

std::string aligned(const std::string& s, unsigned width, uint16_t alignment) {
    std::string out(width, ' ');
    place_aligned(out.data(), s, width, alignment);
    return out;
}

// `s` over and over in the `width` characters at `at` (left as spaces for an empty `s`): `s` once,
// then what is written so far copied after itself, so a rule of one character takes a few copies, not
// one for every character.
void place_repeated(char* at, std::string_view s, size_t width) {
    if (s.empty()) return;
    size_t done = std::min(width, s.size());
    std::memcpy(at, s.data(), done);
    while (done < width) {
        const size_t n = std::min(done, width - done);
        std::memcpy(at + done, at, n);
        done += n;
    }
}

// The row number right-aligned in kRowNumberWidth characters (more when it needs them), and the gap,
// at `at`, which has room for them; the place after them.
char* place_row_number(char* at, int number) {
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
    const size_t n = static_cast<size_t>(end - digits);
    if (n < kRowNumberWidth) at += kRowNumberWidth - n;
    std::memcpy(at, digits, n);
    return at + n + 1;
}

// Room a row number and its gap can take: a sign and ten digits of an int.
constexpr size_t kRowNumberRoom = 12;

class RowLayout {
public:
    // `cells[i]` is column `first_column` + i; `open_end`: nothing stands after the last of them.
    RowLayout(const SheetLayout& layout, std::span<const Cell> cells, unsigned first_column, bool open_end)
        : layout_(layout), cells_(cells), first_column_(first_column), open_end_(open_end) {}

    // Appends the row's line to `out`, without its trailing spaces. Every row passes here: the line is
    // made as spaces as long as it can grow, and each cell's characters are written into their place.
    void append_line(std::string& out, int row) {
        const size_t start = out.size();
        out.append(most_characters(), ' ');
        char* const line = out.data() + start;
        char* at = place_row_number(line, row + 1);
        for (size_t i = 0; i < cells_.size();) {
            if (i > 0 && !gap_filled_) ++at;
            gap_filled_ = false;
            i = lay_out(i, at);
        }
        while (at > line && at[-1] == ' ') --at;
        out.resize(start + static_cast<size_t>(at - line));
    }

private:
    size_t width_of(size_t i) const { return layout_.columns[first_column_ + i].width; }

    // The row's line is at most every column with its gap, and every text whole besides, since a text
    // runs on past the columns only by its own length.
    size_t most_characters() const {
        size_t n = kRowNumberRoom;
        for (size_t i = 0; i < cells_.size(); ++i) n += width_of(i) + 1 + cells_[i].text.size();
        return n;
    }

    // Writes cell i (and the empty cells a long text runs over) at `at`, moves `at` past them and
    // returns the index after them.
    size_t lay_out(size_t i, char*& at) {
        const Cell& cell = cells_[i];
        const size_t width = width_of(i);
        switch (cell.kind) {
        case CellKind::Empty: at += width; return i + 1;
        case CellKind::Error:
            place_aligned(at, kErrorText, width, cell.alignment);
            at += width;
            return i + 1;
        case CellKind::Number: place_number(cell, width, at); return i + 1;
        case CellKind::Text: break;
        }
        // Texts are laid out byte for byte: the conversion of the line shows a control byte as the
        // code page's character for it, one column wide like every other.
        const std::string_view text = cell.text;
        if (cell.alignment == kAlignRepeat) {
            // A repeated text also fills the gap after it, so that a rule of such cells runs unbroken.
            const bool gap_follows = i + 1 < cells_.size();
            const size_t filled = width + (gap_follows ? 1 : 0);
            place_repeated(at, text, filled);
            at += filled;
            gap_filled_ = gap_follows;
            return i + 1;
        }
        if (cell.alignment != kAlignLeft || text.size() <= width) {
            place_aligned(at, text, width, cell.alignment);
            at += width;
            return i + 1;
        }
        size_t room = width;
        size_t next = i + 1;
        while (room < text.size() && next < cells_.size() && cells_[next].kind == CellKind::Empty)
            room += 1 + width_of(next++);
        // Past the last column nothing can stand in the text's way: it runs on to its end.
        if (next == cells_.size() && open_end_) room = std::max(room, text.size());
        place_aligned(at, text, room, kAlignLeft);
        at += room;
        return next;
    }

    // The number as it shows in `width` characters, placed by its alignment.
    void place_number(const Cell& cell, size_t width, char*& at) {
        if (width > 0) {
            const std::string_view shown = shown_number(cell.value(), format_of(cell.data), layout_.date_base,
                                                        static_cast<unsigned>(width), number_);
            place_aligned(at, shown, width, cell.alignment);
        }
        at += width;
    }

    // The number format of a cell's record. A row's numbers mostly share one, so the last one read is
    // kept with the fields it was read from.
    const NumberFormat& format_of(const DataCell& data) {
        if (!format_read_ || data.display_type != format_type_ || data.display_flags != format_flags_ ||
            data.display_detail != format_detail_) {
            format_ = read_number_format(data);
            format_type_ = data.display_type;
            format_flags_ = data.display_flags;
            format_detail_ = data.display_detail;
            format_read_ = true;
        }
        return format_;
    }

    const SheetLayout& layout_;
    std::span<const Cell> cells_;
    unsigned first_column_;
    bool open_end_;
    bool gap_filled_ = false;  // the last cell laid out took the gap after it
    ShownNumber number_;
    NumberFormat format_;  // read from the three fields after it, once format_read_
    bool format_read_ = false;
    uint16_t format_type_ = 0;
    uint32_t format_flags_ = 0;
    uint16_t format_detail_ = 0;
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
