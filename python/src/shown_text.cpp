// shown_text.cpp - what a cell shows, by the routines every host of ours uses.
#include "shown_text.h"

#include "grid.h"
#include "number_text.h"

namespace sc5py {

std::string shown_text(const StoredSheet& sheet, const StoredCell& cell) {
    switch (cell.kind()) {
    case sc5view::CellKind::Text: return std::string(sheet.text_of(cell));
    case sc5view::CellKind::Number:
        return sc5view::number_text(cell.value, sc5view::read_number_format(cell.data()), sheet.layout.date_base);
    case sc5view::CellKind::Error: return sc5view::kErrorText;
    case sc5view::CellKind::Empty: break;
    }
    return std::string();
}

}  // namespace sc5py
