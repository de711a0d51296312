// column_names.cpp - bijective base-26 column names.
#include "column_names.h"

namespace sc5view {

namespace {
constexpr unsigned kLastColumn = 255;  // IV, the last column a worksheet holds
}

// Digits come out last letter first, so each goes in front. Index 27: n = 28 gives B, then n = 27
// / 26 = 1 gives A, hence AB.
std::string column_name(unsigned index) {
    std::string name;
    unsigned n = index + 1;
    while (n > 0) {
        const unsigned digit = (n - 1) % 26;
        name.insert(name.begin(), static_cast<char>('A' + digit));
        n = (n - 1) / 26;
    }
    return name;
}

std::optional<unsigned> column_index(std::string_view name) {
    if (name.empty() || name.size() > 2) return std::nullopt;
    unsigned n = 0;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return std::nullopt;
        n = n * 26 + static_cast<unsigned>(c - 'A' + 1);
    }
    // IV gives 9 * 26 + 22 = 256, index 255, and passes; IW gives 256 and is refused.
    if (n - 1 > kLastColumn) return std::nullopt;
    return n - 1;
}

}  // namespace sc5view
