// damage_report.cpp - the rows each sheet delivered, and the one line about the sheets or the header cut
// short.
#include "damage_report.h"

namespace sc5 {

namespace {

// "sheet 3", "sheets 3 to 5", "sheets 3, 5 and 6": the cut sheets after the first.
std::string later_sheets(const std::vector<int>& cut) {
    const size_t n = cut.size() - 1;
    if (n == 1) return "sheet " + std::to_string(cut[1] + 1);
    if (cut.back() - cut[1] == static_cast<int>(n) - 1)
        return "sheets " + std::to_string(cut[1] + 1) + " to " + std::to_string(cut.back() + 1);
    std::string list = "sheets ";
    for (size_t i = 1; i <= n; ++i) list += std::to_string(cut[i] + 1) + (i + 1 < n ? ", " : i + 1 == n ? " and " : "");
    return list;
}

}  // namespace

void RowWatch::begin_sheet(const SheetLayout& layout) {
    sheet_ = layout.index;
    last_rows_[sheet_] = -1;
    inner_.begin_sheet(layout);
}

void RowWatch::row(int row, std::span<const Cell> cells) {
    last_rows_[sheet_] = row;
    inner_.row(row, cells);
}

std::optional<int> RowWatch::last_row(int index) const {
    const auto it = last_rows_.find(index);
    if (it == last_rows_.end()) return std::nullopt;
    return it->second;
}

std::string cut_sheets_report(const std::vector<int>& cut_sheets, const std::map<int, std::string>& cut_cells,
                              const RowWatch& rows) {
    const int first = cut_sheets.front();
    std::string report = "sheet " + std::to_string(first + 1) + " ends early: the file is cut or damaged";
    const auto cut = cut_cells.find(first);
    // Rows before the last delivered one are whole; counted from 1 they end at its index from 0.
    if (cut != cut_cells.end())
        report += "; cell " + cut->second + " is cut and left out, and no cell after it could be read";
    else if (const std::optional<int> last = rows.last_row(first))
        report += *last > 0 ? "; cells after row " + std::to_string(*last) + " may be missing"
                            : "; any of its cells may be missing";
    if (cut_sheets.size() > 1) report += " (" + later_sheets(cut_sheets) + " too)";
    return report;
}

std::string header_cut_report() {
    return "the file ends within its header: it is cut short, and nothing of it could be read";
}

}  // namespace sc5
