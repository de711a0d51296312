// read_book.h - a workbook through the filter into a StoredBook, from a file or from bytes in memory.
// Neither call touches Python: the caller releases the interpreter lock around them.
#pragma once

#include "failure.h"
#include "stored_book.h"

#include "column_names.h"
#include "sc5host.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace sc5py {

// What a read delivers: the sheets of `only_sheets` (indexes from 0, sorted; empty: every sheet), and of
// each the columns of `columns`. The filter passes over the other sheets and columns without
// delivering their cells.
struct BookRequest {
    std::vector<int> only_sheets;
    sc5view::ColumnRange columns;
};

// Reads what `request` asks for. A path that cannot seek (a pipe, a FIFO, a character device) is read
// whole into memory first, as sc5view reads standard input. A workbook cut short comes back with what could be read
// and its StoredBook::damage set. When `cancel` is set, the read stops at the next cell. Throws Failure:
// Input when the file cannot be opened or read, NotWorksheet, Interrupted, Internal.
StoredBook read_book_file(const std::shared_ptr<sc5::FilterLibrary>& filter, const std::string& path,
                          const BookRequest& request, const std::atomic<bool>* cancel);
StoredBook read_book_bytes(const std::shared_ptr<sc5::FilterLibrary>& filter, std::vector<uint8_t> bytes,
                           const BookRequest& request, const std::atomic<bool>* cancel);

}  // namespace sc5py
