// xlsx_writer.cpp - one worksheet per sheet (Sheet1, Sheet2, ...) through libxlsxwriter in its
// constant-memory mode, which writes each row out when the next one begins. Cells keep their row and
// column; columns get the widths of the description; numbers get a number format derived from their
// display description; dates and times are written as day numbers of the 1900 numbering that xlsx
// uses, so they show as dates; errors become the formula =NA() with the error #N/A as its stored result
// (xlsx_error_results.h). Alignment codes become horizontal
// alignments, the repeating code 3 the fill alignment.
#include "writers.h"

#ifdef SC5VIEW_WITH_XLSX

#include "calendar.h"
#include "exit_status.h"
#include "number_format.h"
#include "text_codec.h"
#include "xlsx_error_results.h"
#include "xlsx_number_format.h"

#include <xlsxwriter.h>

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace sc5view {

namespace {

// The width of a portrait page between its default margins (8.5 inches less 2 x 0.7), in pixels at
// 96 per inch, and a column's width in pixels as spreadsheets draw it: 7 per character and 5 of
// padding.
constexpr double kPortraitPixels = (8.5 - 1.4) * 96;
double column_pixels(unsigned width) { return width * 7.0 + 5.0; }

lxw_format_alignments horizontal(uint16_t code) {
    switch (code) {
    case kAlignRight: return LXW_ALIGN_RIGHT;
    case kAlignCentre: return LXW_ALIGN_CENTER;
    case kAlignRepeat: return LXW_ALIGN_FILL;
    default: return LXW_ALIGN_LEFT;
    }
}

class XlsxWriter : public SheetWriter {
public:
    explicit XlsxWriter(const std::string& path) : path_(path) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        book_ = workbook_new_opt(path.c_str(), &options);
        if (!book_) throw ConvertError(Exit::Output, "cannot start the xlsx workbook " + path);
    }

    ~XlsxWriter() override {
        // A workbook that did not finish is freed without writing anything.
        if (book_) lxw_workbook_free(book_);
    }

    void begin_sheet(const SheetLayout& layout) override {
        layout_ = layout;
        const std::string name = "Sheet" + std::to_string(layout.index + 1);
        sheet_ = workbook_add_worksheet(book_, name.c_str());
        if (!sheet_) throw ConvertError(Exit::Output, "cannot add the worksheet " + name);
        for (unsigned c = layout.first; layout.has_columns() && c <= layout.last; ++c)
            check(worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                       layout.columns[c].width, nullptr));
        set_up_pages(layout);
    }

    void row(int row, std::span<const Cell> cells) override {
        for (size_t i = 0; i < cells.size(); ++i)
            write_cell(static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(layout_.first + i), cells[i]);
    }

    void end_sheet() override {}

    void finish() override {
        lxw_workbook* book = std::exchange(book_, nullptr);
        const lxw_error err = workbook_close(book);
        if (err != LXW_NO_ERROR) throw ConvertError(Exit::Output, std::string("xlsx: ") + lxw_strerror(err));
        if (has_errors_) mark_error_results(path_);
    }

private:
    // Printed, each sheet is one page wide (as many pages long as it needs), on a landscape page when
    // its columns do not fit a portrait one, with its first row repeated on every page as the heading.
    void set_up_pages(const SheetLayout& layout) {
        double pixels = 0;
        for (unsigned c = layout.first; layout.has_columns() && c <= layout.last; ++c)
            pixels += column_pixels(layout.columns[c].width);
        if (pixels > kPortraitPixels) worksheet_set_landscape(sheet_);
        worksheet_fit_to_pages(sheet_, 1, 0);
        check(worksheet_repeat_rows(sheet_, 0, 0));
    }

    void write_cell(lxw_row_t r, lxw_col_t c, const Cell& cell) {
        switch (cell.kind) {
        case CellKind::Empty: return;
        case CellKind::Text:
            if (cell.text.empty()) return;
            text_.clear();
            codec_.append_utf8(cell.text, text_);
            check(worksheet_write_string(sheet_, r, c, text_.c_str(), format_of(cell, kind_of(cell))));
            return;
        case CellKind::Error:
            check(worksheet_write_formula_str(sheet_, r, c, kErrorFormula, format_of(cell, kind_of(cell)), kErrorResult));
            has_errors_ = true;
            return;
        case CellKind::Number: break;
        }
        CellFormats& kind = kind_of(cell);
        // Negative zero as 0, as the CSV output writes it: a spreadsheet program would show its sign
        // in a scientific format (-0.00E+00) where sc5view shows none.
        double value = cell.value() == 0 ? 0.0 : cell.value();
        if (kind.style == NumberStyle::Date || kind.style == NumberStyle::Time) {
            const std::optional<double> serial = serial_1900(value, layout_.date_base);
            if (!serial) {
                // A day no calendar date stands for is shown as its number.
                if (!kind.general) kind.general = format_for({}, cell.alignment);
                check(worksheet_write_number(sheet_, r, c, value, kind.general));
                return;
            }
            value = *serial;
        }
        check(worksheet_write_number(sheet_, r, c, value, number_format_of(cell, kind, value)));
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
    // The formats of one kind of cell: its number style and number format, its format, and for dates
    // and times the plain one of a day no calendar date stands for. Formats are made when a cell first
    // needs them, so the workbook gets them in the same order as when each cell asked format_for().
    struct CellFormats {
        NumberStyle style = NumberStyle::General;
        std::string number_format;
        lxw_format* format = nullptr;
        lxw_format* general = nullptr;
    };

    lxw_format* format_of(const Cell& cell, CellFormats& kind) {
        if (!kind.format) kind.format = format_for(kind.number_format, cell.alignment);
        return kind.format;
    }

    // A general number that sc5view shows with an exponent takes the scientific format that shows it
    // so: spreadsheet programs write their own general exponents otherwise (1E+020 for 1E+20).
    lxw_format* number_format_of(const Cell& cell, CellFormats& kind, double value) {
        if (kind.style == NumberStyle::General) {
            if (const std::optional<std::string> scientific = xlsx_general_exponent_format(value))
                return format_for(*scientific, cell.alignment);
        }
        return format_of(cell, kind);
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

    lxw_format* format_for(const std::string& number_format, uint16_t alignment) {
        auto key = std::make_pair(number_format, alignment);
        auto it = formats_.find(key);
        if (it != formats_.end()) return it->second;
        lxw_format* f = workbook_add_format(book_);
        if (!number_format.empty()) format_set_num_format(f, number_format.c_str());
        format_set_align(f, static_cast<uint8_t>(horizontal(alignment)));
        formats_.emplace(key, f);
        return f;
    }

    static void check(lxw_error err) {
        if (err != LXW_NO_ERROR) throw ConvertError(Exit::Output, std::string("xlsx: ") + lxw_strerror(err));
    }

    std::string path_;
    bool has_errors_ = false;  // some cell holds an error formula, whose result is to be marked
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    SheetLayout layout_;
    std::map<std::pair<std::string, uint16_t>, lxw_format*> formats_;
    std::unordered_map<FormatKey, CellFormats, FormatKeyHash> cell_formats_;
    std::string text_;  // a text cell's UTF-8, kept for its capacity
    TextCodec codec_;
};

}  // namespace

std::unique_ptr<SheetWriter> make_xlsx_writer(const std::string& path) { return std::make_unique<XlsxWriter>(path); }

bool xlsx_available() { return true; }

}  // namespace sc5view

#else

#include "exit_status.h"

namespace sc5view {

std::unique_ptr<SheetWriter> make_xlsx_writer(const std::string&) {
    throw UsageError("this sc5view was built without libxlsxwriter: --format xlsx is not available");
}

bool xlsx_available() { return false; }

}  // namespace sc5view

#endif
