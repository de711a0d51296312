// make_workbooks.cpp - writes generated workbooks for measurements and batch tests:
//
//   sc5_make_workbooks dense CELLS FILE [COLUMNS [SEED]]  one workbook of about CELLS cells of mixed kinds
//   sc5_make_workbooks random COUNT FOLDER [SEED]        COUNT workbooks of random shape, book<N>.cal
//
// Both come from the worksheet builder, so the same arguments give the same bytes.
#include "worksheet_builder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool write_file(const std::string& path, const sc5::build::Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

int usage() {
    std::fprintf(stderr,
                 "usage: sc5_make_workbooks dense CELLS FILE [COLUMNS [SEED]]\n"
                 "       sc5_make_workbooks random COUNT FOLDER [SEED]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string mode = argv[1];
    const unsigned long long n = std::strtoull(argv[2], nullptr, 10);
    if (mode == "dense") {
        const int cols = argc > 4 ? std::atoi(argv[4]) : 20;
        const unsigned long long seed = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1;
        return write_file(argv[3], sc5::build::dense_workbook(n, cols, seed).build()) ? 0 : 1;
    }
    if (mode == "random") {
        const unsigned long long seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
        for (unsigned long long i = 0; i < n; ++i) {
            const std::string path = std::string(argv[3]) + "/book" + std::to_string(i + 1) + ".cal";
            if (!write_file(path, sc5::build::random_workbook(seed + i).build())) return 1;
        }
        return 0;
    }
    return usage();
}
