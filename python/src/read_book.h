// read_book.h - a workbook through the filter into a StoredBook, from a file or from bytes in memory.
// Neither call touches Python: the caller releases the interpreter lock around them.
#pragma once

#include "failure.h"
#include "stored_book.h"

#include "sc5host.h"

#include <memory>
#include <string>
#include <vector>

namespace sc5py {

// Throws Failure: Input when the file cannot be opened or read, NotWorksheet, Internal.
StoredBook read_book_file(const std::shared_ptr<sc5::FilterLibrary>& filter, const std::string& path);
StoredBook read_book_bytes(const std::shared_ptr<sc5::FilterLibrary>& filter, std::vector<uint8_t> bytes);

}  // namespace sc5py
