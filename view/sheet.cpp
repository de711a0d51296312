// sheet.cpp - the cell helpers of sheet.h.
#include "sheet.h"

#include <bit>

namespace sc5view {

double Cell::value() const {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | data.value[i];
    return std::bit_cast<double>(bits);
}

void Cell::clear() {
    kind = CellKind::Empty;
    alignment = kAlignLeft;
    text.clear();
    data = DataCell{};
}

}  // namespace sc5view
