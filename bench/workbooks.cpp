// workbooks.cpp - the benchmark workbooks and what a whole read of each delivers.
#include "workbooks.h"

#include <algorithm>

namespace sc5::bench {

namespace {

using build::Bytes;
using build::CellSpec;
using build::RowSpec;
using build::SheetSpec;
using build::Workbook;

// A fixed sequence, so every machine reads the same files.
class Lcg {
public:
    explicit Lcg(uint64_t seed) : state_(seed) {}
    uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state_ >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }

private:
    uint64_t state_;
};

std::string letters(Lcg& rng, size_t n) {
    std::string s(n, ' ');
    for (char& c : s) c = static_cast<char>('a' + rng.below(26));
    return s;
}

// Positions the walk delivers on one sheet: every position up to and including its last cell, with
// the sheet's last column index `max_col` (the header's, as these sheets have no size record).
uint64_t sheet_positions(const SheetSpec& sheet, uint64_t max_col) {
    for (auto row = sheet.rows.rbegin(); row != sheet.rows.rend(); ++row)
        if (!row->cells.empty())
            return static_cast<uint64_t>(row->row) * (max_col + 1) + row->cells.back().column + 1;
    return 0;
}

BenchWorkbook describe(std::string name, const Workbook& wb, uint64_t text_cells) {
    BenchWorkbook out;
    out.name = std::move(name);
    out.bytes = wb.build();
    out.cell_records = wb.cell_count();
    out.positions = 0;
    for (const SheetSpec& s : wb.sheets) out.positions += sheet_positions(s, static_cast<uint64_t>(wb.cols - 1));
    out.text_cells = text_cells;
    out.sheets = static_cast<int>(wb.sheets.size());
    return out;
}

// The dense generator mixes kinds at random; its text cells are counted from the bodies it wrote.
uint64_t count_text_cells(const Workbook& wb) {
    uint64_t n = 0;
    for (const SheetSpec& s : wb.sheets)
        for (const RowSpec& r : s.rows)
            for (const CellSpec& c : r.cells) {
                const uint8_t attr = c.body[0];
                const bool value = (attr & 0xD0) != 0 && (attr & 0x10) == 0;
                if (!value) {
                    ++n;
                    continue;
                }
                const uint8_t kind = c.body[4 + 9];
                if (kind == 1 || kind == 4) ++n;
            }
    return n;
}

BenchWorkbook dense(const char* name, uint64_t cells) {
    const Workbook wb = build::dense_workbook(cells);
    return describe(name, wb, count_text_cells(wb));
}

// One sheet of 32767 rows and 8 columns with a cell every 97 rows: about 2.6 * 10^5 positions, of
// which some 340 hold a cell. Each row record carries its own format, which the numbers of the row take
// (so a save point that lost the row format would show).
BenchWorkbook sparse() {
    Lcg rng(7);
    Workbook wb;
    wb.rows = 32767;
    wb.cols = 8;
    SheetSpec sheet;
    for (int r = 0; r < 32767; r += 97) {
        RowSpec row;
        row.row = static_cast<int16_t>(r);
        row.code = static_cast<uint8_t>(rng.below(256));
        row.second = static_cast<uint8_t>(rng.below(256));
        CellSpec cell;
        cell.column = static_cast<uint8_t>(rng.below(8));
        cell.body = build::number_body(static_cast<double>(r) / 4.0);
        row.cells.push_back(std::move(cell));
        sheet.rows.push_back(std::move(row));
    }
    wb.sheets.push_back(std::move(sheet));
    return describe("sparse", wb, 0);
}

// 2000 rows of 10 long texts, 129 to 250 characters each, alternating labels and display texts, so
// every cell goes out in two pieces and every record has the two-byte length form.
BenchWorkbook long_text() {
    Lcg rng(11);
    Workbook wb;
    wb.rows = 2000;
    wb.cols = 10;
    SheetSpec sheet;
    for (int r = 0; r < 2000; ++r) {
        RowSpec row;
        row.row = static_cast<int16_t>(r);
        for (int c = 0; c < 10; ++c) {
            CellSpec cell;
            cell.column = static_cast<uint8_t>(c);
            cell.next = c > 0;
            const std::string text = letters(rng, 129 + rng.below(122));
            cell.body = (c % 2 == 0) ? build::label_body('\'', text) : build::display_text_body(text);
            row.cells.push_back(std::move(cell));
        }
        sheet.rows.push_back(std::move(row));
    }
    wb.sheets.push_back(std::move(sheet));
    return describe("long_text", wb, 20000);
}

}  // namespace

std::vector<BenchWorkbook> make_workbooks(bool with_million) {
    std::vector<BenchWorkbook> out;
    out.push_back(dense("dense_1e4", 10000));
    out.push_back(dense("dense_1e5", 100000));
    if (with_million) out.push_back(dense("dense_1e6", 1000000));
    out.push_back(sparse());
    out.push_back(long_text());
    return out;
}

}  // namespace sc5::bench
