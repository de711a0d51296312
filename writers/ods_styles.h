// ods_styles.h - the automatic styles of an OpenDocument spreadsheet: column widths, data styles
// (number formats) and cell styles, named as the cells need them and written once the sheets are done.
//
// The number formats give the display the xlsx writer gives: the same decimals, separators, currency
// sign, parentheses for negatives, percent, exponent, date and time layouts.
#pragma once

#include "number_format.h"
#include "page_setup.h"

#include <libxml/xmlwriter.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sc5view {

// How a cell's value is stored, which decides the office:value-type it gets.
enum class OdsValueKind { Float, Percentage, Date };

class OdsStyles {
public:
    // The name of the column style of a width given in characters.
    std::string column(uint32_t width);
    // The name of the cell style for a number format (`format` null: a text or an error) and an
    // alignment code.
    const std::string& cell(const NumberFormat* format, uint16_t alignment);
    // The name of the cell style of a number that shows `text` whatever its value: the 1900
    // numbering's 29 February 1900, which no date value can hold, keeps its day number and shows the
    // date the grid shows.
    std::string fixed_text_cell(const std::string& text, uint16_t alignment);

    // The name of the style of the next table, whose page setup is known once its rows are seen; and
    // that setup, given for the last table named.
    std::string table();
    void set_table_page(const PageSetup& page);
    // The page setups of the tables, in their order.
    const std::vector<PageSetup>& table_pages() const { return tables_; }

    // office:automatic-styles with every style named so far. Returns false when a write failed.
    bool write(xmlTextWriterPtr w) const;

private:
    std::string data_style(const NumberFormat& f);
    std::string cell_of_data_style(const std::string& data, uint16_t alignment);

    std::map<uint32_t, std::string> columns_;                         // width -> co<width>
    std::map<std::string, std::pair<std::string, NumberFormat>> data_;  // key -> (N<k>, format)
    std::map<std::string, std::string> fixed_texts_;                  // text -> T<k>
    std::map<std::pair<std::string, uint16_t>, std::string> cells_;   // (data style, alignment) -> ce<k>
    std::vector<PageSetup> tables_;                                   // the k-th table's (style ta<k>)
    // Every cell passes cell(): what it found, by the format and alignment packed into one number.
    std::unordered_map<uint64_t, std::string> found_;
};

// The value kind a number of this format is written as.
OdsValueKind ods_value_kind(const NumberFormat& f);

}  // namespace sc5view
