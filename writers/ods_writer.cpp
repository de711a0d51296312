// ods_writer.cpp - an OpenDocument spreadsheet: one table per sheet (Sheet1, Sheet2, ...) with the
// column widths of the description, number formats that show what the xlsx output shows, dates and
// times as date values, errors as the error value #N/A.
//
// Constant memory: the styles a spreadsheet's content lists before its tables are known only once
// every cell has been seen, so the tables go to a scratch file as they come (libxml2's text writer
// does all the escaping), and at the end libzip packs content.xml from the styles made then, that
// scratch file where it lies and the document's end. libzip packs the parts (the mimetype first and stored, as the format
// requires) into the file it is given, which the caller renames over the target only on success.
#include "writers.h"

#ifdef SC5VIEW_WITH_ODS

#include "exit_status.h"
#include "number_text.h"
#include "ods_page_styles.h"
#include "ods_level.h"
#include "ods_styles.h"
#include "ods_xml.h"
#include "package_date.h"
#include "scratch_file.h"
#include "text_codec.h"
#include "xml_document.h"
#include "zip_package.h"

#include <libxml/xmlwriter.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace sc5view {

namespace {

constexpr char kMimeType[] = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view kTablesMark{"\0", 1};
constexpr size_t kScratchBuffer = 1 << 16;

const char* const kNamespaces[][2] = {
    {"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
    {"xmlns:number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
    {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"xmlns:meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    {"xmlns:of", "urn:oasis:names:tc:opendocument:xmlns:of:1.2"},
    {"xmlns:calcext", "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"},
};

[[noreturn]] void fail(const std::string& what) { throw ConvertError(Exit::Output, "ods: " + what); }

xmlTextWriterPtr xml_writer_on(FILE* f) {
    xmlOutputBufferPtr out = xmlOutputBufferCreateFile(f, nullptr);
    xmlTextWriterPtr w = out ? xmlNewTextWriter(out) : nullptr;
    if (!w) {
        if (out) xmlOutputBufferClose(out);
        fail("cannot start the xml writer");
    }
    return w;
}

// The shortest decimal that reads back as `v`; negative zero as 0, as the CSV output writes it (a
// spreadsheet program would show it with a minus sign in some formats).
std::string double_text(double v) { return shortest_text(v); }

std::string two(unsigned v) { return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)}; }

constexpr long long kMicrosecondsPerDay = 86400LL * 1000000;

// A time into a day in microseconds as HH:MM:SS, with a decimal fraction when the seconds are not whole.
std::string clock_text(long long micro) {
    const long long s = micro / 1000000;
    std::string out = two(static_cast<unsigned>(s / 3600)) + ':' + two(static_cast<unsigned>(s / 60 % 60)) + ':' +
                      two(static_cast<unsigned>(s % 60));
    if (long long part = micro % 1000000) {
        std::string digits = std::to_string(part + 1000000).substr(1);
        digits.erase(digits.find_last_not_of('0') + 1);
        out += '.' + digits;
    }
    return out;
}

std::string iso_date(const CivilDate& d) {
    std::string year = std::to_string(d.year);
    if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
    return year + '-' + two(d.month) + '-' + two(d.day);
}

class OdsWriter : public SheetWriter {
public:
    explicit OdsWriter(const std::string& path) : path_(path), zip_(path, "ods", package_date()) {
        prepare_libxml2();
        body_file_ = scratch_file(scratch_dir(), "ods");
        // libxml2 hands over a few KiB at a time, which a buffer of the file's block size would write
        // one by one.
        std::setvbuf(body_file_, body_buffer_.data(), _IOFBF, body_buffer_.size());
        body_ = xml_writer_on(body_file_);
    }

    ~OdsWriter() override {
        // Anything left here did not finish: nothing is written to the target.
        if (body_) xmlFreeTextWriter(body_);
        if (body_file_) std::fclose(body_file_);
    }

    void begin_sheet(const SheetLayout& layout) override {
        layout_ = layout;
        next_row_ = 0;
        XmlOut x(body_);
        x.start("table:table").attr("table:name", "Sheet" + std::to_string(layout.index + 1));
        x.attr("table:style-name", styles_.table());
        printed_ = PrintedWidth(layout);
        if (layout.first > 0 || !layout.has_columns()) {
            x.start("table:table-column");
            if (layout.has_columns() && layout.first > 1)
                x.attr("table:number-columns-repeated", std::to_string(layout.first));
            x.end();
        }
        for (unsigned c = layout.first; layout.has_columns() && c <= layout.last; ++c)
            x.start("table:table-column").attr("table:style-name", styles_.column(layout.columns[c].width)).end();
        check(x);
    }

    void row(int row, std::span<const Cell> cells) override {
        XmlOut x(body_);
        printed_.row(cells);
        if (row > next_row_) empty_rows(x, row - next_row_);
        next_row_ = row + 1;
        x.start("table:table-row");
        unsigned pending_empty = layout_.first;  // empty cells not yet written
        bool wrote_cell = false;
        for (const Cell& cell : cells) {
            if (cell.kind == CellKind::Empty || (cell.kind == CellKind::Text && cell.text.empty())) {
                ++pending_empty;
                continue;
            }
            if (pending_empty) empty_cells(x, pending_empty);
            pending_empty = 0;
            write_cell(x, cell);
            wrote_cell = true;
        }
        if (!wrote_cell) x.start("table:table-cell").end();
        x.end();
        check(x);
    }

    void end_sheet() override {
        XmlOut x(body_);
        if (next_row_ == 0) empty_rows(x, 1);  // a table holds at least one row
        x.end();
        check(x);
        styles_.set_table_page(page_setup(printed_.points()));
    }

    void finish() override {
        finish_body();
        write_content();
        pack();
    }

private:
    std::filesystem::path scratch_dir() const {
        std::filesystem::path dir = std::filesystem::path(path_).parent_path();
        return dir.empty() ? "." : dir;
    }

    void check(const XmlOut& x) const {
        if (!x.ok()) fail(std::string("a write failed: ") + std::strerror(errno ? errno : EIO));
    }

    static void empty_cells(XmlOut& x, unsigned count) {
        x.start("table:table-cell");
        if (count > 1) x.attr("table:number-columns-repeated", std::to_string(count));
        x.end();
    }

    static void empty_rows(XmlOut& x, int count) {
        x.start("table:table-row");
        if (count > 1) x.attr("table:number-rows-repeated", std::to_string(count));
        x.start("table:table-cell").end().end();
    }

    void write_cell(XmlOut& x, const Cell& cell) {
        x.start("table:table-cell");
        switch (cell.kind) {
        case CellKind::Text:
            x.attr("table:style-name", styles_.cell(nullptr, cell.alignment));
            text_content(x, codec_.to_utf8(cell.text));
            break;
        case CellKind::Number:
            if (std::isfinite(cell.value())) {
                number_cell(x, cell);
                break;
            }
            [[fallthrough]];  // a number no spreadsheet can hold is shown as what it is: not a value
        case CellKind::Error:
            // The error value as spreadsheet programs read and keep it: the formula NA() with the
            // error as its cached result, so a reader that does not recalculate still sees #N/A.
            x.attr("table:style-name", styles_.cell(nullptr, cell.alignment));
            x.attr("table:formula", "of:=NA()").attr("office:value-type", "string");
            x.attr("office:string-value", "").attr("calcext:value-type", "error");
            x.element("text:p", "#N/A");
            break;
        case CellKind::Empty: break;
        }
        x.end();
    }

    void number_cell(XmlOut& x, const Cell& cell) {
        const NumberFormat f = read_number_format(cell.data);
        const double value = cell.value();
        if (ods_value_kind(f) == OdsValueKind::Date) {
            const std::optional<Moment> m = moment_of(value, f.style == NumberStyle::Time, layout_.date_base);
            // The 1900 numbering's 29 February 1900, which no date value can hold, keeps its day
            // number, shown as the grid shows it: the date as a fixed text, a time of day as one.
            if (m && m->leap_day_1900) return leap_day_cell(x, cell, f, value);
            if (m) return date_cell(x, cell, f, value, *m);
            // A value that stands for no moment is the number it is, shown as general shows it.
            return float_cell(x, cell, NumberFormat{}, value);
        }
        float_cell(x, cell, f, value);
    }

    void leap_day_cell(XmlOut& x, const Cell& cell, const NumberFormat& f, double value) {
        if (f.style == NumberStyle::Time) return float_cell(x, cell, f, value);
        const std::string shown = number_text(value, f, layout_.date_base);
        x.attr("table:style-name", styles_.fixed_text_cell(shown, cell.alignment));
        x.attr("office:value-type", "float").attr("office:value", double_text(value));
        x.attr("calcext:value-type", "float").element("text:p", shown);
    }

    void float_cell(XmlOut& x, const Cell& cell, const NumberFormat& f, double value) {
        const NumberFormat style = style_showing(f, value);
        x.attr("table:style-name", styles_.cell(&style, cell.alignment));
        const bool percent = ods_value_kind(f) == OdsValueKind::Percentage;
        x.attr("office:value-type", percent ? "percentage" : "float").attr("office:value", double_text(value));
        x.attr("calcext:value-type", percent ? "percentage" : "float");
        x.element("text:p", number_text(value, f, layout_.date_base));
    }

    // A general number that spreadsheet programs' General shows otherwise takes the style that shows
    // sc5view's text (general_file_format).
    static NumberFormat style_showing(const NumberFormat& f, double value) {
        if (f.style != NumberStyle::General) return f;
        return general_file_format(value).value_or(f);
    }

    // A date or time cell as a date value to the microsecond (a time of day alone as a time value),
    // which a spreadsheet program shows on the day sc5view shows.
    void date_cell(XmlOut& x, const Cell& cell, const NumberFormat& f, double value, const Moment& m) {
        const std::string shown = number_text(value, f, layout_.date_base);
        const double day = std::floor(value);
        long long micro = std::llround((value - day) * 86400e6);
        x.attr("table:style-name", styles_.cell(&f, cell.alignment));
        if (m.time_of_day_alone) {
            // Within half a microsecond of midnight a time of day is still that day's.
            const std::string clock = clock_text(std::min(micro, kMicrosecondsPerDay - 1));
            x.attr("office:value-type", "time").attr("office:time-value", duration_text(clock));
            x.attr("calcext:value-type", "time").element("text:p", shown);
            return;
        }
        const bool carry = micro >= kMicrosecondsPerDay;
        if (carry) micro -= kMicrosecondsPerDay;
        // A date shows the day of the time rounded to the millisecond, which may be the next one (a
        // spreadsheet program reads it so too); the value keeps its own day when that has a date,
        // else it is written as the midnight it rounds to.
        CivilDate date = m.date;
        if (day + (carry ? 1 : 0) != m.day) {
            const std::optional<Moment> own = moment_of(day + (carry ? 1 : 0), false, layout_.date_base);
            if (own && !own->leap_day_1900)
                date = own->date;
            else
                micro = 0;
        }
        std::string iso = iso_date(date);
        if (micro) iso += 'T' + clock_text(micro);
        x.attr("office:value-type", "date").attr("office:date-value", iso);
        x.attr("calcext:value-type", "date").element("text:p", shown);
    }

    // HH:MM:SS[.f] as an xsd:duration: PTHHhMMmSS[.f]S.
    static std::string duration_text(const std::string& clock) {
        return "PT" + clock.substr(0, 2) + "H" + clock.substr(3, 2) + "M" + clock.substr(6) + "S";
    }

    // A text as one paragraph, with runs of spaces as text:s (a paragraph folds plain ones). The
    // codec has made every byte a printable character, so nothing else needs a markup of its own.
    static void text_content(XmlOut& x, const std::string& text) {
        x.attr("office:value-type", "string").attr("calcext:value-type", "string");
        x.start("text:p");
        if (!has_space_run(text)) {
            x.text(text);  // most texts: one run, as it is
            x.end();
            return;
        }
        std::string run;
        size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == ' ' && (i == 0 || text[i - 1] == ' ' || i + 1 == text.size() || text[i + 1] == ' ')) {
                // One space between words stays plain; a run that leads, ends or is longer than one is
                // counted.
                size_t n = 0;
                while (i < text.size() && text[i] == ' ') ++n, ++i;
                x.text(run);
                run.clear();
                x.start("text:s");
                if (n > 1) x.attr("text:c", std::to_string(n));
                x.end();
                continue;
            }
            run += c;
            ++i;
        }
        x.text(run);
        x.end();
    }

    // Whether a space of `text` leads, ends or stands beside another.
    static bool has_space_run(std::string_view text) {
        return !text.empty() && (text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string_view::npos);
    }

    void finish_body() {
        const int flushed = xmlTextWriterFlush(body_);
        xmlFreeTextWriter(std::exchange(body_, nullptr));
        if (flushed < 0 || std::fflush(body_file_) != 0 || std::ferror(body_file_))
            fail(std::string("a write failed: ") + std::strerror(errno ? errno : EIO));
    }

    // content.xml: the styles, then the tables of the scratch file, which libzip reads where it lies
    // between the document's head and its tail.
    void write_content() {
        std::string whole = xml_document(
            [&](XmlOut& x) {
                x.start("office:document-content");
                for (const auto& ns : kNamespaces) x.attr(ns[0], ns[1]);
                x.attr("office:version", "1.3");
                if (x.ok()) x.mark(styles_.write(x.get()));
                // A byte no XML document holds marks where the tables go.
                x.start("office:body").start("office:spreadsheet").raw(kTablesMark);
            },
            "the ods content");
        const size_t mark = whole.find(kTablesMark);
        content_head_ = whole.substr(0, mark);
        content_tail_ = whole.substr(mark + kTablesMark.size());
    }

    static std::string manifest() {
        return xml_document(
            [](XmlOut& x) {
                x.start("manifest:manifest").attr("xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
                x.attr("manifest:version", "1.3");
                const char* const entries[][2] = {{"/", kMimeType}, {"content.xml", "text/xml"}, {"styles.xml", "text/xml"}};
                for (const auto& e : entries) {
                    x.start("manifest:file-entry").attr("manifest:full-path", e[0]).attr("manifest:media-type", e[1]);
                    if (e[0][1] == '\0') x.attr("manifest:version", "1.3");
                    x.end();
                }
                x.end();
            },
            "the ods manifest");
    }

    void pack() {
        zip_.add("mimetype", kMimeType, kStored);
        const Packing deflated{false, kOdsDeflateLevel};
        zip_.add("META-INF/manifest.xml", manifest(), deflated);
        zip_.add("content.xml", std::move(content_head_), std::exchange(body_file_, nullptr), std::move(content_tail_),
                 deflated);
        zip_.add("styles.xml", ods_page_styles(styles_.table_pages()), deflated);
        zip_.close();
    }

    std::string path_;
    std::vector<char> body_buffer_ = std::vector<char>(kScratchBuffer);  // outlives the file, which zip_ closes
    ZipPackage zip_;
    FILE* body_file_ = nullptr;
    xmlTextWriterPtr body_ = nullptr;
    std::string content_head_;  // content.xml before and after the tables
    std::string content_tail_;
    OdsStyles styles_;
    SheetLayout layout_;
    PrintedWidth printed_;
    int next_row_ = 0;
    TextCodec codec_;
};

}  // namespace

std::unique_ptr<SheetWriter> make_ods_writer(const std::string& path) { return std::make_unique<OdsWriter>(path); }

bool ods_available() { return true; }

}  // namespace sc5view

#else

#include "exit_status.h"
#include "formats.h"

namespace sc5view {

std::unique_ptr<SheetWriter> make_ods_writer(const std::string&) {
    throw UsageError(unavailable_message(Format::Ods));
}

bool ods_available() { return false; }

}  // namespace sc5view

#endif
