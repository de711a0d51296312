// make_workbooks.cpp - writes generated workbooks for measurements and batch tests:
//
//   sc5_make_workbooks dense CELLS FILE [COLUMNS [SEED]]  one workbook of about CELLS cells of mixed kinds
//   sc5_make_workbooks random COUNT FOLDER [SEED]        COUNT workbooks of random shape, book<N>.cal
//   sc5_make_workbooks typed FILE                        columns that each hold one kind of value
//   sc5_make_workbooks numbers CELLS FILE                the dense workbook's shape, numbers only
//   sc5_make_workbooks varied COUNT FOLDER [SEED]        COUNT random workbooks with the values, texts
//                                                        and shapes outputs disagree on, book<N>.cal
//   sc5_make_workbooks beyond FILE                       last cells right of the described columns
//
// All come from the worksheet builder, so the same arguments give the same bytes.
#include "worksheet_builder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Cell formats of the alternative coding (16): 0x72 a date (DD-MMM-YY), 0x78 a time of day (HH:MM).
sc5::build::Bytes shown_as(double v, uint8_t code) { return sc5::build::number_body(v, {sc5::build::kValueAttr, code, 16}); }

// One sheet of eight columns over rows 0 to 11, each column of one kind, for the column types of a
// DataFrame: A numbers with an error and a gap (rows 10 to 11 only in A), B dates with times of day,
// C texts, D dates with the 29 February 1900 the day numbering counts (day 60), E dates beyond the
// year 2262, F times of day, G nothing, H numbers and texts mixed, I dates and texts that read like
// dates or like nothing.
sc5::build::Workbook typed_workbook() {
    using namespace sc5::build;
    Workbook wb;
    wb.rows = 12;
    wb.cols = 9;
    const char* const date_like[] = {"", "1994-03-08", "now", "NaT", "nan"};
    SheetSpec sheet;
    for (int16_t r = 0; r < 10; ++r) {
        RowSpec row;
        row.row = r;
        auto put = [&](uint8_t column, Bytes body) { row.cells.push_back(CellSpec{column, false, std::move(body)}); };
        put(0, r == 4 ? error_body(8) : number_body(r * 1.5 - 2));
        put(1, shown_as(36526 + r * 31 + (r % 4) * 0.25, 0x72));
        put(2, label_body('"', "text " + std::to_string(r)));
        put(3, shown_as(r == 2 ? 60 : 58 + r, 0x72));
        put(4, shown_as(r == 7 ? 150000 : 45000 + r, 0x72));
        put(5, shown_as(r / 10.0, 0x78));
        put(7, r % 2 ? label_body('"', "odd") : number_body(r));
        put(8, r % 2 ? label_body('"', date_like[r / 2]) : shown_as(36526 + r, 0x72));
        sheet.rows.push_back(std::move(row));
    }
    RowSpec last;
    last.row = 11;
    last.cells.push_back(CellSpec{0, false, number_body(1e300)});
    sheet.rows.push_back(std::move(last));
    wb.sheets.push_back(std::move(sheet));
    return wb;
}

// Two sheets of three columns whose last cells stand right of the last column: such a cell is never
// delivered, but the positions before it are, so its row and the rows above it arrive as rows of
// empty cells (the text grid and CSV show them).
sc5::build::Workbook beyond_workbook() {
    using namespace sc5::build;
    Workbook wb;
    wb.rows = 10;
    wb.cols = 3;
    SheetSpec first;
    first.rows.push_back(RowSpec{0, {}, {}, {at(0, number_body(1))}});
    first.rows.push_back(RowSpec{1, {}, {}, {at(1, label_body('"', "b2"))}});
    first.rows.push_back(RowSpec{3, {}, {}, {at(5, number_body(6))}});
    wb.sheets.push_back(std::move(first));
    SheetSpec second;
    second.rows.push_back(RowSpec{4, {}, {}, {at(7, number_body(8))}});
    wb.sheets.push_back(std::move(second));
    return wb;
}

// The shape of the dense workbook with a number in every cell: DataFrames of float64 columns only.
sc5::build::Workbook numbers_workbook(unsigned long long cells) {
    sc5::build::Workbook wb = sc5::build::dense_workbook(cells, 20, 1);
    double v = 0;
    for (sc5::build::SheetSpec& sheet : wb.sheets)
        for (sc5::build::RowSpec& row : sheet.rows)
            for (sc5::build::CellSpec& cell : row.cells) cell.body = sc5::build::number_body(v += 0.125);
    return wb;
}

int usage() {
    std::fprintf(stderr,
                 "usage: sc5_make_workbooks dense CELLS FILE [COLUMNS [SEED]]\n"
                 "       sc5_make_workbooks random COUNT FOLDER [SEED]\n"
                 "       sc5_make_workbooks typed FILE\n"
                 "       sc5_make_workbooks numbers CELLS FILE\n"
                 "       sc5_make_workbooks varied COUNT FOLDER [SEED]\n"
                 "       sc5_make_workbooks beyond FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "typed") return sc5::build::write_file(argv[2], typed_workbook().build()) ? 0 : 1;
    if (argc == 3 && std::string(argv[1]) == "beyond") return sc5::build::write_file(argv[2], beyond_workbook().build()) ? 0 : 1;
    if (argc < 4) return usage();
    const std::string mode = argv[1];
    const unsigned long long n = std::strtoull(argv[2], nullptr, 10);
    if (mode == "numbers") return sc5::build::write_file(argv[3], numbers_workbook(n).build()) ? 0 : 1;
    if (mode == "dense") {
        const int cols = argc > 4 ? std::atoi(argv[4]) : 20;
        const unsigned long long seed = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1;
        return sc5::build::write_file(argv[3], sc5::build::dense_workbook(n, cols, seed).build()) ? 0 : 1;
    }
    if (mode == "random" || mode == "varied") {
        const unsigned long long seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
        for (unsigned long long i = 0; i < n; ++i) {
            const std::string path = std::string(argv[3]) + "/book" + std::to_string(i + 1) + ".cal";
            const sc5::build::RandomShape shape =
                mode == "varied" ? sc5::build::varied_shape(seed + i) : sc5::build::RandomShape{};
            if (!sc5::build::write_file(path, sc5::build::random_workbook(seed + i, shape).build())) return 1;
        }
        return 0;
    }
    return usage();
}
