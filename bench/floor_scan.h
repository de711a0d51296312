// floor_scan.h - the least work readers of a worksheet file must do, through the host file routines:
//
//   scan_record_headers   walks every record header, skipping every body: no reader can be faster
//   scan_and_deliver      also takes every body byte and makes the two output calls a delivered cell
//                         costs (the cell and its break): no reader that delivers every cell can be faster
#pragma once

#include "counting_host.h"

#include <sc5filter.h>

#include <cstdint>

namespace sc5::bench {

struct FloorScan {
    uint64_t records = 0;
    uint64_t cell_records = 0;  // cell and next-cell records
    uint64_t bytes = 0;         // file position after the last record
};

// Scans `file` from its start: the 12 signature bytes, then type byte and length of each record up to
// the end of the file. Reads go through file->Read in blocks of 512 bytes, as the filter's reader does;
// a body that ends beyond the next block is skipped with one file->Seek.
FloorScan scan_record_headers(BlockFile* file);

// The same walk taking every body byte, with a data cell and a break 4 sent to the counting routines
// (user1 `host`) for every cell record.
FloorScan scan_and_deliver(BlockFile* file, HostState& host);

}  // namespace sc5::bench
