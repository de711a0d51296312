// read_book.h - a workbook through the filter into a StoredBook, from a file or from bytes in memory.
// Neither call touches Python: the caller releases the interpreter lock around them.
#pragma once

#include "failure.h"
#include "stored_book.h"

#include "sc5host.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace sc5py {

// Reads the sheets of `only_sheets` (indexes from 0, sorted; empty: every sheet); the filter passes over
// the others without delivering their cells. A workbook cut short comes back with what could be read
// and its StoredBook::damage set. When `cancel` is set, the read stops at the next cell. Throws Failure:
// Input when the file cannot be opened or read, NotWorksheet, Interrupted, Internal.
StoredBook read_book_file(const std::shared_ptr<sc5::FilterLibrary>& filter, const std::string& path,
                          const std::vector<int>& only_sheets, const std::atomic<bool>* cancel);
StoredBook read_book_bytes(const std::shared_ptr<sc5::FilterLibrary>& filter, std::vector<uint8_t> bytes,
                           const std::vector<int>& only_sheets, const std::atomic<bool>* cancel);

}  // namespace sc5py
