// page_setup.h - how the xlsx and ods outputs print a sheet, the same in both: on a US letter page
// with the margins below and no header or footer.
//
// A sheet whose printed width fits between the margins of a portrait page, at kPortraitScale of its
// size or more, prints on one; a wider one on a landscape page, shrunk to the page's width as long as
// that keeps it at kLegibleScale of its size or more. A sheet wider still prints at its own size across as many pages as it needs, with the
// column letters and row numbers on every page, so that each page says where it belongs.
#pragma once

#include "sheet.h"

#include <span>
#include <vector>

namespace sc5view {

inline constexpr double kPageWidthInches = 8.5;  // portrait; landscape turns it
inline constexpr double kPageHeightInches = 11;
inline constexpr double kSideMarginInches = 0.7;
inline constexpr double kTopMarginInches = 0.75;  // and the bottom one
// The smallest share of its size a sheet is shrunk to on a portrait page rather than turned: a shrink
// that small is not seen, a page turned for a sliver of a column is.
inline constexpr double kPortraitScale = 0.95;
// The smallest share of its size a sheet is shrunk to: 10-point text (the ods output's default font)
// prints at 8 points, the smallest size most readers read without strain; the xlsx output's 11-point
// text at 8.8.
inline constexpr double kLegibleScale = 0.8;

struct PageSetup {
    bool landscape = false;
    bool fit_to_width = true;  // shrunk to one page wide (never enlarged), as many pages long as it needs
    bool headings = false;     // the column letters and row numbers printed on every page

    bool operator==(const PageSetup&) const = default;
};

// The page setup of a sheet that prints `points` wide at its own size.
PageSetup page_setup(double points);

// The width a sheet prints at its own size, in points, as the rows come: from column A to the right
// edge of the last column that holds a cell, or further where a text runs on over the empty cells to
// its right (a repeating one too, when longer than its column). Widths are those spreadsheet programs
// give the outputs' columns: 7 points a character and 5 of padding (a text of n characters runs on as
// far as a column n wide), and 64 points for each column left of the delivered ones, which the
// outputs leave at the default width.
class PrintedWidth {
public:
    PrintedWidth() = default;  // a sheet of no columns
    explicit PrintedWidth(const SheetLayout& layout);
    // cells[i] is column layout.first + i, as SheetWriter::row receives them.
    void row(std::span<const Cell> cells);
    double points() const { return points_; }

private:
    std::vector<double> edges_{0.0};  // the left edge of each delivered column, then the last one's right edge
    double points_ = 0;
};

}  // namespace sc5view
