// sheet_data.cpp - the cell and column helpers of sheet_data.h.
#include "sheet_data.h"

#include <algorithm>

namespace sc5 {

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
