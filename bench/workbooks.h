// workbooks.h - the workbooks every benchmark reads, generated once at start from fixed seeds.
#pragma once

#include <worksheet_builder.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sc5::bench {

struct BenchWorkbook {
    std::string name;         // label in benchmark names: dense_1e4, sparse, long_text, ...
    build::Bytes bytes;       // the file
    uint64_t cell_records;    // cell and next-cell records in the file
    uint64_t positions;       // cells a whole read delivers over the full column range, empty ones included
    uint64_t text_cells;      // of those, cells delivered as text
    int sheets;
};

// Dense workbooks of 10^4, 10^5 and 10^6 mixed cells, a sparse one (few cells over many rows, so the
// read is mostly empty positions) and one of long labels and display texts (two pieces each).
// `with_million` false leaves out the 10^6 workbook.
std::vector<BenchWorkbook> make_workbooks(bool with_million = true);

}  // namespace sc5::bench
