// column_names.cpp - column names read as bijective base-26 numbers.
#include "column_names.h"

namespace sc5view {

namespace {
constexpr unsigned kLastColumn = 255;  // IV, the last column a worksheet holds
}

std::optional<unsigned> column_index(std::string_view name) {
    if (name.empty() || name.size() > 2) return std::nullopt;
    unsigned n = 0;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return std::nullopt;
        n = n * 26 + static_cast<unsigned>(c - 'A' + 1);
    }
    if (n - 1 > kLastColumn) return std::nullopt;
    return n - 1;
}

}  // namespace sc5view
