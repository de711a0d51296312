// book_bytes.h - stored sheets as one compact byte string and back, so that a workbook can travel to
// another process (pickling) at the cost of a copy: the cells as they are held (24 bytes each) and
// the texts' one buffer, not an object per cell.
#pragma once

#include "stored_book.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sc5py {

// Every field of StoredBook and StoredSheet goes into the bytes: a field added there is added here
// (and kFormVersion raised), or a workbook loses it on the way.
//
// The bytes of the sheets of `book` at `positions` (in that order), with the book's count of sheets
// and its damage report: a header naming the form and its version, then each sheet's layout, cells
// and texts. Readable by unpack_book of the same form version on a machine of the same byte order.
std::string pack_book(const StoredBook& book, const std::vector<size_t>& positions);

// The book of pack_book's bytes. Throws std::invalid_argument when the bytes are not of this form, of
// another version or byte order, or do not hold sound sheets (cells out of their sheet's columns or
// order, texts out of the buffer, a length past the end).
StoredBook unpack_book(std::string_view bytes);

}  // namespace sc5py
