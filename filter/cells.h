// cells.h - one cell's decoding from its record: labels, display texts and value areas, delivered as
// the host's cell records.
#pragma once

#include "output_calls.h"

namespace sc5_reader {

// Local state of one cell's decoding.
struct CellRead {
    DataCell data;
    TextCell text;
    int16_t count;    // body bytes read (after a cell record's column byte)
    uint16_t length;  // characters in cell_text
    bool delivered;   // an error cell went out already
    bool number;      // a number cell is to go out
};

// The content readers, from the reader's position after a cell body's leading four bytes.
void read_label(Sc5Proc* proc, CellRead& cell);
void read_display_text(Sc5Proc* proc, CellRead& cell);
void read_value(Sc5Proc* proc, CellRead& cell);

// Decodes the body of the cell record whose header was read and delivers one cell; true when the end
// of the file cut it (the walk ends the sheet there).
bool deliver_cell(Sc5Proc* proc);
// Reads the cell record at the reader and delivers one cell for it; true when the end of the file cut it.
bool read_cell(Sc5Proc* proc);

}  // namespace sc5_reader
