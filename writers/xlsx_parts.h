// xlsx_parts.h - the parts of an xlsx package besides its worksheets and shared strings, each a whole
// XML document made with libxml2 (xml_document.h): content types, relationships, the workbook with its
// sheet names, the styles, and the document properties.
#pragma once

#include "package_date.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sc5view {

// One cell format (an xf of the styles part): a number format and an alignment code.
struct XlsxCellStyle {
    unsigned number_format = 0;  // 0: General; else an index into the custom number formats, from 1
    uint16_t alignment = 0;      // the filter's alignment code
};

// The first number format id the file may give a format of its own; the ids below are predefined.
inline constexpr unsigned kFirstCustomFormatId = 164;

std::string xlsx_content_types(int sheets);
std::string xlsx_package_relationships();
// The sheets by name (worksheets/sheet1.xml is the first).
std::string xlsx_workbook(const std::vector<std::string>& sheet_names);
std::string xlsx_workbook_relationships(int sheets);
// The number format codes (id kFirstCustomFormatId + i for the i-th) and the cell styles: the default
// style 0, then `styles` as the s= indexes 1, 2, ... that the cells name.
std::string xlsx_styles(const std::vector<std::string>& number_formats, const std::vector<XlsxCellStyle>& styles);
// The core properties: sc5view as the creator, the source file as the title, and the date of
// SOURCE_DATE_EPOCH as the created and modified dates when it is set (none otherwise).
std::string xlsx_core_properties(std::string_view source_name, const PackageDate& date);
// The extended properties: sc5view as the application.
std::string xlsx_app_properties();

// The bytes as UTF-8 that an XML document can hold: a byte that does not start a well-formed sequence,
// or a control character XML does not allow, becomes U+FFFD (a file name need not be UTF-8).
std::string xml_safe_utf8(std::string_view bytes);

}  // namespace sc5view
