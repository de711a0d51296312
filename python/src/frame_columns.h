// frame_columns.h - a stored sheet as the columns of a DataFrame: one column per column of the
// delivered range, every row from the first to the last that holds a cell, and a mask of the error
// cells. A column of numbers is float64, one of date-shown numbers datetime64[ns] (the date-times
// sc5view writes for them), any other mix (texts among them) objects: str, float and
// datetime.datetime. Empty and error cells are missing.
#pragma once

#include "stored_book.h"

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace sc5py {

// In blocks, as a DataFrame holds them, and with the object columns packed (see object_columns.h), so
// that they can cross to another process before any Python object is made: (row count, [column
// names], a str of each column's type: f float64, M datetime64[ns], O objects, the float64 columns as
// a block of columns x rows, the datetime64[ns] ones likewise, the object columns packed with tags of
// columns x rows, error mask as a rows x columns bool array, grid of kinds as a rows x columns uint8
// array: 0 empty, 1 text, 2 error, 3 + the number's sc5view::NumberStyle, grid of text marks of the
// same shape: 1 an empty text, 2 a text among `missing_texts`, 0 any other cell). Called with the
// interpreter lock held; filled without it.
pybind11::tuple frame_parts(const StoredSheet& sheet, const std::vector<std::string>& missing_texts);

// The shown texts of the cells as one array of objects per column: str, and
// NaN where there is no cell.
pybind11::list shown_columns(const StoredSheet& sheet);

}  // namespace sc5py
