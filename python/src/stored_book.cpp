// stored_book.cpp - a stored cell back in the terms of the rendering library.
#include "stored_book.h"

#include <cstring>

namespace sc5py {

DataCell StoredCell::data() const {
    DataCell d{};
    d.rec_size = sizeof d;
    d.cell_kind = kind() == sc5view::CellKind::Error ? SC5_CELL_ERROR : SC5_CELL_NUMBER;
    d.display_type = display_type;
    d.display_flags = display_flags;
    d.display_detail = display_detail;
    d.alignment = alignment;
    value_bytes(d.value);
    return d;
}

// The inverse of sc5view::Cell::value: the double's bits, least significant byte first.
void StoredCell::value_bytes(uint8_t out[8]) const {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace sc5py
