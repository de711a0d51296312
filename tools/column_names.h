// column_names.h - the indexes of spreadsheet column names (A, B, ..., Z, AA, ..., IV), for --columns.
// The names sc5view shows come from the sheet descriptions.
#pragma once

#include <optional>
#include <string_view>

namespace sc5view {

// The index of a column name (either case), or nothing for a malformed name or one beyond IV (255).
std::optional<unsigned> column_index(std::string_view name);

}  // namespace sc5view
