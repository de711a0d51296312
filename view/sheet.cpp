// sheet.cpp - the cell helpers of sheet.h.
#include "sheet.h"

#include <cstring>

namespace sc5view {

double Cell::value() const {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | data.value[i];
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

}  // namespace sc5view
