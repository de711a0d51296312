// column_names.h - spreadsheet column names (A, B, ..., Z, AA, ..., IV) and their indexes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sc5view {

// The name of column `index` (from 0): A to Z, then AA, AB and so on.
std::string column_name(unsigned index);
// The index of a column name (either case), or nothing for a malformed name or one beyond IV (255).
std::optional<unsigned> column_index(std::string_view name);

}  // namespace sc5view
