// page_setup.cpp - the printed width of a sheet and the page setup it gets.
#include "page_setup.h"

#include <algorithm>

namespace sc5view {

namespace {

constexpr double kPointsPerInch = 72;
constexpr double kDefaultColumnPoints = 64;

double column_points(uint32_t chars) { return chars ? chars * 7.0 + 5 : 0; }

// The width between the side margins, a millionth of a point more: the inches of the margins are not
// exact in binary, and a sheet exactly as wide as the page must still fit.
double printable_points(double page_inches) { return (page_inches - 2 * kSideMarginInches) * kPointsPerInch + 1e-6; }

}  // namespace

PageSetup page_setup(double points) {
    if (points * kPortraitScale <= printable_points(kPageWidthInches)) return {false, true, false};
    if (points * kLegibleScale <= printable_points(kPageHeightInches)) return {true, true, false};
    return {true, false, true};
}

PrintedWidth::PrintedWidth(const SheetLayout& layout) {
    edges_.clear();
    double edge = layout.first * kDefaultColumnPoints;
    for (unsigned c = layout.first; layout.has_columns() && c <= layout.last && c < layout.columns.size(); ++c) {
        edges_.push_back(edge);
        edge += column_points(layout.columns[c].width);
    }
    edges_.push_back(edge);
}

void PrintedWidth::row(std::span<const Cell> cells) {
    const size_t n = std::min(cells.size(), edges_.size() - 1);
    for (size_t i = 0; i < n; ++i) {
        const Cell& cell = cells[i];
        if (cell.kind == CellKind::Empty) continue;
        double right = edges_[i + 1];
        if (cell.kind == CellKind::Text) {
            if (cell.text.empty()) continue;
            // A text runs on from its left edge, or both ways from the middle when centred; a right-aligned
            // one to the left only. A repeating text longer than its column runs on as a left-aligned
            // one does (so LibreOffice prints it).
            const double text = column_points(static_cast<uint32_t>(cell.text.size()));
            if (cell.alignment == kAlignLeft || cell.alignment == kAlignRepeat) right = std::max(right, edges_[i] + text);
            if (cell.alignment == kAlignCentre) right = std::max(right, (edges_[i] + edges_[i + 1] + text) / 2);
        }
        points_ = std::max(points_, right);
    }
}

}  // namespace sc5view
