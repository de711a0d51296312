// column_names.h - the indexes of spreadsheet column names (A, B, ..., Z, AA, ..., IV) and the column
// range a host answers to the filter's query. The names shown come from the sheet descriptions.
#pragma once

#include "sheet_data.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace sc5view {

// Columns the host answers to the filter's range query, both ends included.
using ColumnRange = sc5::ColumnSpan;

// The index of a column name (either case), or nothing for a malformed name or one beyond IV (255).
std::optional<unsigned> column_index(std::string_view name);

}  // namespace sc5view
