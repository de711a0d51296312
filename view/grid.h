// grid.h - the text grid a person reads: column headings centred over their widths, and one line per
// row laid out by the cells' alignments. Every host that shows a sheet as a grid lays it out here.
//
// Cells are laid out by their alignment codes (0 left, 1 right, 2 centre, 3 repeated to fill the
// cell); a left-aligned text runs on over the empty cells to its right and past the last column,
// other texts are cut at their width, and a number that cannot be shown in its width fills it with
// '#'. Widths count characters of the worksheet's code page: lines come back in that code page, byte
// for byte, and are converted to UTF-8 (text_codec.h, which shows every byte, the control bytes too,
// as one character) only once laid out.
#pragma once

#include "sheet.h"

#include <span>
#include <string>
#include <vector>

namespace sc5view {

// Room before the first column: row numbers run to 32768.
constexpr int kRowNumberWidth = 5;

// What the grid shows for an error cell, aligned like a number.
constexpr char kErrorText[] = "ERROR";

// The heading line: the shown columns' names centred over their widths.
std::string grid_heading(const SheetLayout& layout);
// Row `row` (from 0) with its number; `cells[i]` is column layout.first + i. Trailing spaces are
// left out.
std::string grid_row(const SheetLayout& layout, int row, std::span<const Cell> cells);

// Some of the shown columns, `first` to `last` (indexes into layout.columns), laid out as a grid of
// their own: a sheet wider than the page is shown as one page after another, each with its row
// numbers and column headings.
struct GridPage {
    unsigned first = 0;
    unsigned last = 0;
};

// The shown columns in pages of at most `width` characters a line (row numbers included), as many
// columns to a page as fit; a column too wide for any page has one to itself. Width 0 is unlimited:
// one page. No page for a layout without shown columns.
std::vector<GridPage> grid_pages(const SheetLayout& layout, unsigned width);
// The heading and a row of one page; `cells` is the whole shown row, as for grid_row. A left-aligned
// text runs on past the page's last column only on the last page; on the others it is cut there.
std::string grid_heading(const SheetLayout& layout, const GridPage& page);
std::string grid_row(const SheetLayout& layout, int row, std::span<const Cell> cells, const GridPage& page);
// The same row appended to `out`, for writers that build their output in place.
void append_grid_row(std::string& out, const SheetLayout& layout, int row, std::span<const Cell> cells,
                     const GridPage& page);

}  // namespace sc5view
