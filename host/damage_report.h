// damage_report.h - what our hosts say of a workbook whose sheets the end of the file ended before
// their own end records: the file is cut short or damaged. One line names the first such sheet: sc5view
// writes what could be read and exits with Exit::Damaged, the Python package raises DamagedWorksheet
// with what could be read attached, both with this line. A file cut within its header is damaged too,
// with nothing that could be read.
#pragma once

#include "sheet_data.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sc5 {

// Passes a workbook on to `inner` and notes the last row each sheet delivered.
class RowWatch : public SheetWriter {
public:
    explicit RowWatch(SheetWriter& inner) : inner_(inner) {}
    void begin_sheet(const SheetLayout& layout) override;
    void row(int row, std::span<const Cell> cells) override;
    void end_sheet() override { inner_.end_sheet(); }
    void finish() override { inner_.finish(); }

    // The last row (from 0) that sheet `index` delivered, -1 for none; nothing for a sheet not shown.
    std::optional<int> last_row(int index) const;

private:
    SheetWriter& inner_;
    int sheet_ = -1;
    std::map<int, int> last_rows_;
};

// The report of the sheets (from 0, ascending, at least one) that the end of the file ended:
// "sheet 2 ends early: the file is cut or damaged; cells after row 12 may be missing". The last row a
// cut sheet delivered may itself lack cells, so the rows before it are the ones known whole; of a sheet
// that was passed over unseen (--sheet) nothing more is said. Where the end of the file cut a cell's
// record (`cut_cells`, by sheet: the cell's name), every cell before it is whole and the report names
// it: "sheet 2 ends early: the file is cut or damaged; cell B13 is cut and left out, and no cell after
// it could be read".
std::string cut_sheets_report(const std::vector<int>& cut_sheets, const std::map<int, std::string>& cut_cells,
                              const RowWatch& rows);

// The report of a file the filter refused that begins as a worksheet and ends within its header
// (ReadFailure::ends_within_header()).
std::string header_cut_report();

}  // namespace sc5
