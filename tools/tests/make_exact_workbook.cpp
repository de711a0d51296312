// make_exact_workbook.cpp - writes the workbook the xlsx read-back check converts: values a spreadsheet
// file loses first, one per row, each in the general, fixed and date displays across (the date display
// stores the same day number, fraction and all), then error cells and texts that hold the xlsx string
// escape literally, markup, and spaces a reader would trim.
//
//   sc5_make_exact_workbook FILE
#include "worksheet_builder.h"

#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

using namespace sc5::build;

namespace {

constexpr uint8_t kAlternative = 16;

Bytes general(double v) { return number_body(v, CellFormat{kValueAttr, 0x04, 0}); }
Bytes fixed(double v) { return number_body(v, CellFormat{kValueAttr, 0x02, kAlternative}); }
Bytes date(double v) { return number_body(v, CellFormat{kValueAttr, 0x72, kAlternative}); }
Bytes label(const std::string& text) { return label_body('"', text); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sc5_make_exact_workbook FILE\n");
        return 2;
    }
    // 17 significant digits where 16 read back as another double; the extremes of a double.
    const std::vector<double> values = {0.1 + 0.2,          1.1 * 1.1,     123456789.12345678, 45292.123456789012,
                                        1.0 / 3,            2.0 / 3 * 1e5, 9007199254740993.0, DBL_MAX,
                                        -DBL_MAX,           DBL_MIN,       4.9406564584124654e-324, -1e-5,
                                        1e21,               12345.678901234567};
    const std::vector<std::string> texts = {"_x0041_", "A_x00e9_B_X0042_", "_x005F_", "__x0041__", "<a & b>", "  two before",
                                            "after  ", "two  inside", "line\rreturn"};
    SheetSpec s;
    int16_t r = 0;
    for (double v : values) s.rows.push_back(RowSpec{r++, {}, {}, {at(0, general(v)), at(1, fixed(v)), at(2, date(v))}});
    s.rows.push_back(RowSpec{r++, {}, {}, {at(0, error_body(8)), at(1, error_body(22))}});
    for (const std::string& t : texts) s.rows.push_back(RowSpec{r++, {}, {}, {at(0, label(t))}});
    Workbook wb;
    wb.rows = r;
    wb.cols = 3;
    wb.sheets = {s};
    const Bytes bytes = wb.build();
    return write_file(argv[1], bytes) ? 0 : 1;
}
