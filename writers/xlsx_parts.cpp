// xlsx_parts.cpp - the fixed parts of the xlsx package.
#include "xlsx_parts.h"

#include "sheet.h"
#include "xml_document.h"

namespace sc5view {

namespace {

// Builds the small fixed documents of an xlsx package as strings, each by handing xml_document a
// lambda that writes the elements in order and a name for the document. The documents refer to one
// another by number and path, so they must agree: the workbook names its sheets by relationship
// id, the workbook relationships turn those ids into part paths, and the content types declare the
// same paths. The styles number their formats the way the cells' s= indexes count them. No state
// is kept between calls, so the functions may run in any order provided they get the same sheet
// count.
constexpr char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kPackageRelNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends in a slash because a relationship's last word (worksheet, styles) is appended to it;
// kRelNs, without the slash, is the namespace bound to the r: prefix.
constexpr char kOfficeRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr char kSheetType[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

// Ids are written as rId1, rId2 and so on, the same spelling xlsx_workbook uses for r:id. A target
// is a path relative to the folder of the part that owns the relationships.
void relationship(XmlOut& x, int id, const std::string& type, const std::string& target) {
    x.start("Relationship").attr("Id", "rId" + std::to_string(id)).attr("Type", type).attr("Target", target).end();
}

// The part name is absolute within the package and starts with a slash, unlike a relationship's
// target.
void override_part(XmlOut& x, const std::string& part, const std::string& type) {
    x.start("Override").attr("PartName", part).attr("ContentType", type).end();
}

// A code with no case of its own falls to left, so the alignment attribute always gets a valid
// value.
const char* horizontal(uint16_t code) {
    switch (code) {
    case kAlignRight: return "right";
    case kAlignCentre: return "center";
    case kAlignRepeat: return "fill";
    default: return "left";
    }
}

// The length of the UTF-8 sequence at the start of `s`, 0 when it is not a well-formed one.
size_t utf8_length(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // The bounds test comes first, so a sequence cut off by the end of the text gives length 0
    // instead of a read past it.
    const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned c = b(0);
    if (c < 0x80) return 1;
    // Two-byte sequences start at C2, since C0 and C1 could only spell ASCII characters in
    // overlong form.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0)) return 0;  // overlong, surrogate
        if (c == 0xEF && b(1) == 0xBF && b(2) >= 0xBE) return 0;                  // U+FFFE, U+FFFF
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90)) return 0;  // overlong, past U+10FFFF
        return 4;
    }
    // Reached by a stray continuation byte (80 to BF), by C0 and C1, and by F5 to FF, none of
    // which can start a character.
    return 0;
}

}  // namespace

std::string xml_safe_utf8(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        const size_t n = utf8_length(bytes);
        const auto c = static_cast<unsigned char>(bytes[0]);
        // Only one byte is dropped after a failure, so decoding resumes at the very next byte and
        // a good character after a bad one survives. A sequence cut short, such as E2 82 at the
        // end, therefore becomes two U+FFFD, one for each byte.
        if (n == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            out += "\uFFFD";
            bytes.remove_prefix(1);
            continue;
        }
        out.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
    }
    return out;
}

std::string xlsx_content_types(int sheets) {
    return xml_document(
        [&](XmlOut& x) {
            x.start("Types").attr("xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
            // The defaults go by file extension. An override takes precedence for its part, so the
            // plain XML default matters only for parts not listed below, while the .rels parts
            // rely on theirs.
            x.start("Default").attr("Extension", "rels").attr("ContentType", "application/vnd.openxmlformats-package.relationships+xml").end();
            x.start("Default").attr("Extension", "xml").attr("ContentType", "application/xml").end();
            override_part(x, "/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
            override_part(x, "/xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
            override_part(x, "/xl/sharedStrings.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
            for (int i = 0; i < sheets; ++i) override_part(x, "/xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", kSheetType);
            override_part(x, "/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
            override_part(x, "/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
            x.end();
        },
        "the xlsx content types");
}

std::string xlsx_package_relationships() {
    return xml_document(
        [](XmlOut& x) {
            x.start("Relationships").attr("xmlns", kPackageRelNs);
            relationship(x, 1, std::string(kOfficeRel) + "officeDocument", "xl/workbook.xml");
            relationship(x, 2, "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties", "docProps/core.xml");
            relationship(x, 3, std::string(kOfficeRel) + "extended-properties", "docProps/app.xml");
            x.end();
        },
        "the xlsx relationships");
}

std::string xlsx_workbook(const std::vector<std::string>& sheet_names) {
    return xml_document(
        [&](XmlOut& x) {
            x.start("workbook").attr("xmlns", kMainNs).attr("xmlns:r", kRelNs);
            // The worksheets' sheetView elements name workbookViewId 0, which is this one view.
            x.start("bookViews").start("workbookView").end().end();
            x.start("sheets");
            // Sheet i gets sheetId and rId i + 1, which must match the ids given out by
            // xlsx_workbook_relationships.
            for (size_t i = 0; i < sheet_names.size(); ++i)
                x.start("sheet").attr("name", sheet_names[i]).attr("sheetId", std::to_string(i + 1)).attr("r:id", "rId" + std::to_string(i + 1)).end();
            x.end();
            x.end();
        },
        "the xlsx workbook");
}

std::string xlsx_workbook_relationships(int sheets) {
    return xml_document(
        [&](XmlOut& x) {
            x.start("Relationships").attr("xmlns", kPackageRelNs);
            for (int i = 0; i < sheets; ++i)
                relationship(x, i + 1, std::string(kOfficeRel) + "worksheet", "worksheets/sheet" + std::to_string(i + 1) + ".xml");
            // Styles and shared strings take the ids after the sheets, so they never collide with
            // a sheet's: with 3 sheets, rId1 to rId3 are worksheets, rId4 the styles and rId5 the
            // strings.
            relationship(x, sheets + 1, std::string(kOfficeRel) + "styles", "styles.xml");
            relationship(x, sheets + 2, std::string(kOfficeRel) + "sharedStrings", "sharedStrings.xml");
            x.end();
        },
        "the xlsx workbook relationships");
}

std::string xlsx_styles(const std::vector<std::string>& number_formats, const std::vector<XlsxCellStyle>& styles) {
    return xml_document(
        [&](XmlOut& x) {
            x.start("styleSheet").attr("xmlns", kMainNs);
            // The element is left out when there are no custom formats, as the schema wants at
            // least one child in it. The sections that follow also keep the schema's order.
            if (!number_formats.empty()) {
                x.start("numFmts").attr("count", std::to_string(number_formats.size()));
                for (size_t i = 0; i < number_formats.size(); ++i)
                    x.start("numFmt").attr("numFmtId", std::to_string(kFirstCustomFormatId + i)).attr("formatCode", number_formats[i]).end();
                x.end();
            }
            // Calibri 11 is the font whose digit width (7 pixels) the column widths are reckoned in.
            x.start("fonts").attr("count", "1").start("font");
            x.start("sz").attr("val", "11").end().start("name").attr("val", "Calibri").end().start("family").attr("val", "2").end();
            x.end().end();
            // Spreadsheet programs reserve the first two fills for none and gray125, so both are
            // written although the cell formats use only fill 0.
            x.start("fills").attr("count", "2");
            x.start("fill").start("patternFill").attr("patternType", "none").end().end();
            x.start("fill").start("patternFill").attr("patternType", "gray125").end().end();
            x.end();
            x.start("borders").attr("count", "1").start("border");
            for (const char* side : {"left", "right", "top", "bottom", "diagonal"}) x.start(side).end();
            x.end().end();
            // The one base format, which the xfId 0 of each cell format and of the Normal style
            // points to.
            x.start("cellStyleXfs").attr("count", "1");
            x.start("xf").attr("numFmtId", "0").attr("fontId", "0").attr("fillId", "0").attr("borderId", "0").end();
            x.end();
            // One more than `styles`, for the default format written first; styles[0] is thus
            // s="1".
            x.start("cellXfs").attr("count", std::to_string(styles.size() + 1));
            x.start("xf").attr("numFmtId", "0").attr("fontId", "0").attr("fillId", "0").attr("borderId", "0").attr("xfId", "0").end();
            for (const XlsxCellStyle& s : styles) {
                // number_format counts from 1, so 1 becomes id 164 and 3 becomes 166, the ids the
                // loop above gave to the first and third codes. 0 stays id 0, General.
                const unsigned id = s.number_format ? kFirstCustomFormatId + s.number_format - 1 : 0;
                x.start("xf").attr("numFmtId", std::to_string(id)).attr("fontId", "0").attr("fillId", "0").attr("borderId", "0").attr("xfId", "0");
                if (id) x.attr("applyNumberFormat", "1");
                x.attr("applyAlignment", "1").start("alignment").attr("horizontal", horizontal(s.alignment)).end();
                x.end();
            }
            x.end();
            x.start("cellStyles").attr("count", "1");
            x.start("cellStyle").attr("name", "Normal").attr("xfId", "0").attr("builtinId", "0").end();
            x.end();
            x.end();
        },
        "the xlsx styles");
}

std::string xlsx_core_properties(std::string_view source_name, const PackageDate& date) {
    const std::string source = xml_safe_utf8(source_name);
    return xml_document(
        [&](XmlOut& x) {
            x.start("cp:coreProperties");
            x.attr("xmlns:cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
            x.attr("xmlns:dc", "http://purl.org/dc/elements/1.1/");
            x.attr("xmlns:dcterms", "http://purl.org/dc/terms/");
            x.attr("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
            x.element("dc:title", source);
            x.element("dc:creator", "sc5view");
            x.element("dc:description", "Converted by sc5view from " + source);
            // With no epoch both dates are left out instead of taking the current time, which
            // would make the output differ from run to run.
            if (date.epoch) {
                const std::string when = w3c_date_time(*date.epoch);
                x.start("dcterms:created").attr("xsi:type", "dcterms:W3CDTF").text(when).end();
                x.start("dcterms:modified").attr("xsi:type", "dcterms:W3CDTF").text(when).end();
            }
            x.end();
        },
        "the xlsx core properties");
}

std::string xlsx_app_properties() {
    return xml_document(
        [](XmlOut& x) {
            x.start("Properties").attr("xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
            x.element("Application", "sc5view");
            x.end();
        },
        "the xlsx extended properties");
}

}  // namespace sc5view
