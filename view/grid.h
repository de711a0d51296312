// grid.h - the text grid a person reads: column headings centred over their widths, and one line per
// row laid out by the cells' alignments. Every host that shows a sheet as a grid lays it out here.
//
// Cells are laid out by their alignment codes (0 left, 1 right, 2 centre, 3 repeated to fill the
// cell); a left-aligned text runs on over the empty cells to its right and past the last column,
// other texts are cut at their width, and a number that cannot be shown in its width fills it with
// '#'. Widths count characters of the worksheet's code page: lines come back in that code page, with
// control characters shown as '?', and are converted to UTF-8 only once laid out.
#pragma once

#include "sheet.h"

#include <span>
#include <string>

namespace sc5view {

// Room before the first column: row numbers run to 32768.
constexpr int kRowNumberWidth = 5;

// The heading line: the shown columns' names centred over their widths.
std::string grid_heading(const SheetLayout& layout);
// Row `row` (from 0) with its number; `cells[i]` is column layout.first + i. Trailing spaces are
// left out.
std::string grid_row(const SheetLayout& layout, int row, std::span<const Cell> cells);

}  // namespace sc5view
