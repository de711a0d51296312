// xlsx_writer.cpp - one worksheet per sheet (Sheet1, Sheet2, ...) in an xlsx package, in constant
// memory. Cells keep their row and column; columns get the widths of the description; numbers are
// written as the shortest text that reads back as the same double, with a number format derived from
// their display description (xlsx_number_format.h); dates and times are written as day numbers of the
// 1900 numbering that xlsx uses, so they show as dates; errors (and numbers that are not finite) are
// the formula NA() with the error #N/A as its stored result; texts are shared strings. Alignment codes
// become horizontal alignments, the repeating code 3 the fill alignment.
//
// Each worksheet's XML and the shared strings go to unnamed scratch files beside the output as the
// rows come (every write checked); the parts whose contents are known only at the end (the styles, the
// workbook) are made then with libxml2, and libzip packs everything once. The ZIP entries carry the
// package date (package_date.h), so the same input makes the same bytes.
#include "writers.h"

#ifdef SC5VIEW_WITH_XLSX

#include "calendar.h"
#include "exit_status.h"
#include "number_format.h"
#include "number_text.h"
#include "page_setup.h"
#include "scratch_file.h"
#include "text_codec.h"
#include "xlsx_number_format.h"
#include "xlsx_parts.h"
#include "xlsx_text.h"
#include "xml_document.h"
#include "zip_package.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sc5view {

namespace {

constexpr char kFormat[] = "xlsx";
constexpr size_t kFlushAt = 1 << 16;  // a scratch buffer is written out once it holds this much
// zlib's default level: at level 1 the worksheets pack in half the time into a file a quarter larger.
constexpr Packing kPacking{false, 6};

constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kWorksheetStart[] =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheetPr><pageSetUpPr fitToPage=\"";
// The rest of the sheet's properties: whether it is fitted to the page's width is known at its end,
// when the one digit before it is filled in.
constexpr char kSheetPropertiesEnd[] = "\"/></sheetPr>";
constexpr char kSharedStringsStart[] = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
// The room the head of a worksheet keeps for its <dimension>, filled in when the sheet ends (the rest
// of the room is spaces between elements): the longest reference is XFD1048576:XFD1048576.
constexpr size_t kDimensionRoom = 48;

// A column's width as the file holds it: characters of the font's digit width, the padding included,
// in 256ths of a character.
double stored_width(unsigned width) {
    if (width == 0) return 0;
    return static_cast<unsigned>((width * 7.0 + 5.0) / 7.0 * 256.0) / 256.0;
}

// A column's letters: A to Z, then AA, AB, ...
std::string column_letters(unsigned index) {
    std::string s;
    for (unsigned n = index + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s;
}

// A worksheet's print settings (page_setup.h).
void append_page_setup(const PageSetup& page, std::string& out) {
    if (page.headings) out += "<printOptions headings=\"1\"/>";
    out += "<pageMargins left=\"";
    out += shortest_text(kSideMarginInches);
    out += "\" right=\"";
    out += shortest_text(kSideMarginInches);
    out += "\" top=\"";
    out += shortest_text(kTopMarginInches);
    out += "\" bottom=\"";
    out += shortest_text(kTopMarginInches);
    // No header or footer is printed; their margins are the format's defaults.
    out += "\" header=\"0.3\" footer=\"0.3\"/>";
    // Paper size 1: US letter.
    out += "<pageSetup paperSize=\"1\" orientation=\"";
    out += page.landscape ? "landscape" : "portrait";
    out += page.fit_to_width ? "\" fitToHeight=\"0\"/>" : "\"/>";
}

[[noreturn]] void scratch_failed() {
    throw ConvertError(Exit::Output, std::string(kFormat) + ": a scratch write failed: " + std::strerror(errno ? errno : EIO));
}

void append_number(unsigned long long v, std::string& out) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The shortest decimal that reads back as `v` (at most 17 significant digits); negative zero as 0, as
// the CSV output writes it (a spreadsheet program would show its sign in a scientific format).
void append_double(double v, std::string& out) { out += shortest_text(v); }

struct ScratchCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using Scratch = std::unique_ptr<FILE, ScratchCloser>;

// A scratch file and the bytes not yet written to it.
struct ScratchPart {
    Scratch file;
    std::string pending;
    size_t written = 0;  // bytes already in the file

    void start(FILE* f) {
        file.reset(f);
        pending.clear();
        pending.reserve(kFlushAt * 2);
        written = 0;
    }
    void flush_if_full() {
        if (pending.size() >= kFlushAt) flush();
    }
    void flush() {
        write_scratch(file.get(), pending, kFormat);
        written += pending.size();
        pending.clear();
    }
    // Writes `bytes` over the same number of bytes at `at` of the part, in the file or still pending.
    void patch(size_t at, std::string_view bytes) {
        if (at >= written) {
            pending.replace(at - written, bytes.size(), bytes);
            return;
        }
        if (std::fseek(file.get(), static_cast<long>(at), SEEK_SET) != 0) scratch_failed();
        write_scratch(file.get(), bytes, kFormat);
        if (std::fseek(file.get(), 0, SEEK_END) != 0) scratch_failed();
    }
    // Writes the rest and hands the file over, ready to be read from its start.
    FILE* finish() {
        flush();
        finish_scratch(file.get(), kFormat);
        return file.release();
    }
};

class XlsxWriter : public SheetWriter {
public:
    XlsxWriter(const std::string& path, std::string source_name)
        : path_(path), source_name_(std::move(source_name)), date_(package_date()), zip_(path, kFormat, date_) {
        prepare_libxml2();
        strings_.start(scratch_file(scratch_dir(), kFormat));
        strings_.pending += kXmlDeclaration;
        strings_.pending += kSharedStringsStart;
    }

    void begin_sheet(const SheetLayout& layout) override {
        layout_ = layout;
        sheet_names_.push_back("Sheet" + std::to_string(layout.index + 1));
        sheet_.start(scratch_file(scratch_dir(), kFormat));
        columns_.clear();
        for (unsigned c = layout.first; layout.has_columns() && c <= layout.last; ++c)
            columns_.push_back(column_letters(c));
        used_ = UsedRange{};
        printed_ = PrintedWidth(layout);
        sheet_head(layout);
    }

    void row(int row, std::span<const Cell> cells) override {
        row_text_.clear();
        append_number(static_cast<unsigned long long>(row) + 1, row_text_);
        row_open_ = false;
        printed_.row(cells);
        for (size_t i = 0; i < cells.size(); ++i) {
            column_ = layout_.first + static_cast<unsigned>(i);
            write_cell(columns_[i], cells[i]);
        }
        if (row_open_) {
            sheet_.pending += "</row>";
            used_.add_row(row, row_first_, column_written_);
        }
        sheet_.flush_if_full();
        strings_.flush_if_full();
    }

    void end_sheet() override {
        sheet_.patch(dimension_at_, dimension());
        const PageSetup page = page_setup(printed_.points());
        sheet_.patch(fit_to_page_at_, page.fit_to_width ? "1" : "0");
        sheet_.pending += "</sheetData>";
        append_page_setup(page, sheet_.pending);
        sheet_.pending += "</worksheet>";
        sheets_.emplace_back(sheet_.finish());
    }

    void finish() override {
        // A workbook holds at least one sheet: one with no column and no cell stands for none.
        if (sheets_.empty()) {
            SheetLayout empty;
            empty.first = 1;  // past `last`: no column delivered (the columns described are none)
            begin_sheet(empty);
            end_sheet();
        }
        strings_.pending += "</sst>";
        FILE* strings = strings_.finish();
        zip_.add("[Content_Types].xml", xlsx_content_types(static_cast<int>(sheets_.size())), kPacking);
        zip_.add("_rels/.rels", xlsx_package_relationships(), kPacking);
        zip_.add("docProps/core.xml", xlsx_core_properties(source_name_, date_), kPacking);
        zip_.add("docProps/app.xml", xlsx_app_properties(), kPacking);
        zip_.add("xl/workbook.xml", xlsx_workbook(sheet_names_), kPacking);
        zip_.add("xl/_rels/workbook.xml.rels", xlsx_workbook_relationships(static_cast<int>(sheets_.size())), kPacking);
        zip_.add("xl/styles.xml", xlsx_styles(number_formats_, styles_), kPacking);
        zip_.add("xl/sharedStrings.xml", strings, kPacking);
        for (size_t i = 0; i < sheets_.size(); ++i) {
            const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
            zip_.add(name.c_str(), sheets_[i].release(), kPacking);
        }
        zip_.close();
    }

private:
    std::filesystem::path scratch_dir() const {
        std::filesystem::path dir = std::filesystem::path(path_).parent_path();
        return dir.empty() ? "." : dir;
    }

    void sheet_head(const SheetLayout& layout) {
        std::string& out = sheet_.pending;
        out += kXmlDeclaration;
        out += kWorksheetStart;
        fit_to_page_at_ = sheet_.written + out.size();
        out += '1';
        out += kSheetPropertiesEnd;
        dimension_at_ = sheet_.written + out.size();
        out.append(kDimensionRoom, ' ');
        out += sheets_.empty() ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                               : "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
        out += "<sheetFormatPr defaultRowHeight=\"15\"/>";
        if (layout.has_columns()) {
            out += "<cols>";
            for (unsigned c = layout.first; c <= layout.last; ++c) {
                out += "<col min=\"";
                append_number(c + 1, out);
                out += "\" max=\"";
                append_number(c + 1, out);
                out += "\" width=\"";
                append_double(stored_width(layout.columns[c].width), out);
                out += "\" customWidth=\"1\"/>";
            }
            out += "</cols>";
        }
        out += "<sheetData>";
    }

    // <c r="B3" s="2" with the row begun where it is the row's first cell.
    void cell_start(const std::string& column, unsigned style) {
        std::string& out = sheet_.pending;
        if (!row_open_) {
            out += "<row r=\"";
            out += row_text_;
            out += "\">";
            row_open_ = true;
            row_first_ = column_;
        }
        column_written_ = column_;
        out += "<c r=\"";
        out += column;
        out += row_text_;
        out += "\" s=\"";
        append_number(style, out);
        out += '"';
    }

    void write_cell(const std::string& column, const Cell& cell) {
        switch (cell.kind) {
        case CellKind::Empty: return;
        case CellKind::Text:
            if (cell.text.empty()) return;
            text_cell(column, cell);
            return;
        case CellKind::Error: error_cell(column, style_of(cell, kind_of(cell))); return;
        case CellKind::Number: break;
        }
        CellFormats& kind = kind_of(cell);
        double value = cell.value();
        // A number no spreadsheet can hold is shown as what it is: not a value.
        if (!std::isfinite(value)) {
            error_cell(column, general_style_of(cell, kind));
            return;
        }
        unsigned style = 0;
        if (kind.style == NumberStyle::Date || kind.style == NumberStyle::Time) {
            const std::optional<double> serial = xlsx_date_serial(value, kind.style, layout_.date_base);
            // A value that stands for no date is the number it is, formatted as general.
            style = serial ? style_of(cell, kind) : general_number_style_of(cell, kind, value);
            if (serial) value = *serial;
        } else {
            style = number_style_of(cell, kind, value);
        }
        cell_start(column, style);
        std::string& out = sheet_.pending;
        out += "><v>";
        append_double(value, out);
        out += "</v></c>";
    }

    // The cells a sheet holds, from its first row and column to its last (A1 when it holds none), as
    // readers take them from the head of the sheet; padded with spaces to the room kept for it.
    std::string dimension() const {
        std::string ref = "A1";
        if (used_.any()) {
            ref = column_letters(used_.first_column) + std::to_string(used_.first_row + 1);
            if (used_.first_row != used_.last_row || used_.first_column != used_.last_column)
                ref += ':' + column_letters(used_.last_column) + std::to_string(used_.last_row + 1);
        }
        std::string element = "<dimension ref=\"" + ref + "\"/>";
        element.resize(kDimensionRoom, ' ');
        return element;
    }

    // The error value as spreadsheet programs read and keep it: the formula NA() with the error as its
    // stored result, so a reader that does not recalculate still sees #N/A, and a total over it is an
    // error too, not a silent 0.
    void error_cell(const std::string& column, unsigned style) {
        cell_start(column, style);
        sheet_.pending += " t=\"e\"><f>NA()</f><v>#N/A</v></c>";
    }

    // A text is the next shared string: each text cell its own, so the table needs no memory of the
    // texts before it.
    void text_cell(const std::string& column, const Cell& cell) {
        cell_start(column, style_of(cell, kind_of(cell)));
        std::string& out = sheet_.pending;
        out += " t=\"s\"><v>";
        append_number(strings_count_++, out);
        out += "</v></c>";
        utf8_.clear();
        codec_.append_utf8(cell.text, utf8_);
        std::string& s = strings_.pending;
        s += xlsx_text_needs_preserve(utf8_) ? "<si><t xml:space=\"preserve\">" : "<si><t>";
        append_xlsx_text(utf8_, s);
        s += "</t></si>";
    }

    // What sets a cell's format: its alignment code and, for a number, its display description.
    struct FormatKey {
        uint32_t flags = 0;
        uint16_t type = 0;
        uint16_t detail = 0;
        uint16_t alignment = 0;
        bool number = false;
        bool operator==(const FormatKey&) const = default;
    };
    struct FormatKeyHash {
        size_t operator()(const FormatKey& k) const {
            return std::hash<uint64_t>{}(uint64_t{k.flags} << 32 ^ uint64_t{k.type} << 16 ^ k.detail ^
                                         uint64_t{k.alignment} << 47 ^ uint64_t{k.number} << 63);
        }
    };
    // The styles of one kind of cell: its number style and number format, its style, and for dates
    // and times the plain one of a day no calendar date stands for (0: not made yet). Styles are made
    // when a cell first needs them, so the file lists them in the order the cells first used them.
    struct CellFormats {
        NumberStyle style = NumberStyle::General;
        std::string number_format;
        unsigned style_index = 0;
        unsigned general = 0;
    };

    unsigned style_of(const Cell& cell, CellFormats& kind) {
        if (!kind.style_index) kind.style_index = style_for(kind.number_format, cell.alignment);
        return kind.style_index;
    }

    unsigned general_style_of(const Cell& cell, CellFormats& kind) {
        if (!kind.general) kind.general = style_for({}, cell.alignment);
        return kind.general;
    }

    unsigned number_style_of(const Cell& cell, CellFormats& kind, double value) {
        if (kind.style == NumberStyle::General) return general_number_style_of(cell, kind, value);
        return style_of(cell, kind);
    }

    // A number shown as general: General, or the format that makes spreadsheet programs show it as
    // sc5view does (xlsx_general_format).
    unsigned general_number_style_of(const Cell& cell, CellFormats& kind, double value) {
        if (const std::optional<std::string> code = xlsx_general_format(value)) return style_for(*code, cell.alignment);
        return general_style_of(cell, kind);
    }

    // Cells take their formats from a table by what sets them, so that the display description is
    // read and the number format's text made once per kind of cell, not once per cell.
    CellFormats& kind_of(const Cell& cell) {
        FormatKey key;
        key.alignment = cell.alignment;
        if (cell.kind == CellKind::Number) {
            key.number = true;
            key.type = cell.data.display_type;
            key.detail = cell.data.display_detail;
            key.flags = cell.data.display_flags;
        }
        const auto it = cell_formats_.find(key);
        if (it != cell_formats_.end()) return it->second;
        CellFormats made;
        if (key.number) {
            const NumberFormat f = read_number_format(cell.data);
            made.style = f.style;
            made.number_format = xlsx_number_format(f);
        }
        return cell_formats_.emplace(key, std::move(made)).first->second;
    }

    // The s= index of a number format code (empty: General) and an alignment code.
    unsigned style_for(const std::string& number_format, uint16_t alignment) {
        const auto key = std::make_pair(number_format, alignment);
        const auto it = styles_by_key_.find(key);
        if (it != styles_by_key_.end()) return it->second;
        XlsxCellStyle style;
        style.alignment = alignment;
        if (!number_format.empty()) {
            auto [f, added] = number_format_ids_.emplace(number_format, number_formats_.size() + 1);
            if (added) number_formats_.push_back(number_format);
            style.number_format = f->second;
        }
        styles_.push_back(style);
        const auto index = static_cast<unsigned>(styles_.size());  // style 0 is the default
        styles_by_key_.emplace(key, index);
        return index;
    }

    std::string path_;
    std::string source_name_;
    PackageDate date_;
    ZipPackage zip_;
    ScratchPart strings_;
    unsigned long long strings_count_ = 0;
    ScratchPart sheet_;
    std::vector<Scratch> sheets_;  // the finished worksheets, ready to be packed
    std::vector<std::string> sheet_names_;
    SheetLayout layout_;
    std::vector<std::string> columns_;  // the letters of each delivered column
    std::string row_text_;              // the row's number as its cells' references hold it
    bool row_open_ = false;             // the row's element has begun
    unsigned column_ = 0;               // the column of the cell being written
    unsigned row_first_ = 0;            // the row's first column written
    unsigned column_written_ = 0;       // the row's last column written so far
    // The rows and columns of the cells written in the sheet.
    struct UsedRange {
        int first_row = -1, last_row = -1;
        unsigned first_column = 0, last_column = 0;
        bool any() const { return first_row >= 0; }
        void add_row(int row, unsigned first, unsigned last) {
            if (!any()) {
                first_row = row;
                first_column = first;
                last_column = last;
            }
            last_row = row;
            first_column = std::min(first_column, first);
            last_column = std::max(last_column, last);
        }
    } used_;
    size_t dimension_at_ = 0;  // where the sheet's dimension goes
    size_t fit_to_page_at_ = 0;  // the digit that says whether the sheet is fitted to the page's width
    PrintedWidth printed_;
    std::unordered_map<FormatKey, CellFormats, FormatKeyHash> cell_formats_;
    std::map<std::pair<std::string, uint16_t>, unsigned> styles_by_key_;
    std::vector<XlsxCellStyle> styles_;
    std::map<std::string, unsigned> number_format_ids_;
    std::vector<std::string> number_formats_;
    std::string utf8_;  // a text cell's UTF-8, kept for its capacity
    TextCodec codec_;
};

}  // namespace

std::unique_ptr<SheetWriter> make_xlsx_writer(const std::string& path, const std::string& source_name) {
    return std::make_unique<XlsxWriter>(path, source_name);
}

bool xlsx_available() { return true; }

}  // namespace sc5view

#else

#include "exit_status.h"
#include "formats.h"

namespace sc5view {

std::unique_ptr<SheetWriter> make_xlsx_writer(const std::string&, const std::string&) {
    throw UsageError(unavailable_message(Format::Xlsx));
}

bool xlsx_available() { return false; }

}  // namespace sc5view

#endif
