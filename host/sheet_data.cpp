// sheet_data.cpp - the cell and column helpers of sheet_data.h.
#include "sheet_data.h"

#include <algorithm>
#include <cstring>

namespace sc5 {

double Cell::value() const {
    // Written out byte by byte, which compilers turn into one load where the machine's order allows.
    const uint8_t* b = data.value;
    const uint64_t bits = uint64_t{b[0]} | uint64_t{b[1]} << 8 | uint64_t{b[2]} << 16 | uint64_t{b[3]} << 24 |
                          uint64_t{b[4]} << 32 | uint64_t{b[5]} << 40 | uint64_t{b[6]} << 48 | uint64_t{b[7]} << 56;
    // memcpy rather than std::bit_cast: not every toolchain we build with has bit_cast yet.
    double d;
    static_assert(sizeof d == sizeof bits, "a double is 8 bytes");
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void Cell::clear() {
    kind = CellKind::Empty;
    alignment = kAlignLeft;
    text.clear();
    data = DataCell{};
}

void SheetDescription::span_within(ColumnSpan span, unsigned* first, unsigned* last) const {
    if (columns.empty()) {
        *first = 1;
        *last = 0;
        return;
    }
    *first = span.first;
    *last = std::min<unsigned>(span.last, static_cast<unsigned>(columns.size() - 1));
}

}  // namespace sc5
