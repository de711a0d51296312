// cell_value.h - the double of a delivered number cell, for tests.
#pragma once

#include <sc5filter.h>

#include <bit>
#include <cstdint>

namespace sc5::test {

// A number cell's value bytes are in file order, least significant first, on every machine, so the bit
// pattern is assembled byte by byte.
inline double value_of(const DataCell& cell) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(cell.value[i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

}  // namespace sc5::test
