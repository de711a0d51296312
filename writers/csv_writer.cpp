// csv_writer.cpp - RFC 4180 records: one per row, one field per column of the range, CRLF line ends
// (or LF), fields with the delimiter (a comma, or as asked), quote or line break quoted and their
// quotes doubled, a record of one empty field as ""; a UTF-8 byte-order mark first when asked. Texts
// are UTF-8, numbers plain values that read back exactly (dates as YYYY-MM-DD, times as HH:MM:SS),
// errors ERROR.
#include "csv_field.h"
#include "grid.h"
#include "number_text.h"
#include "output_buffer.h"
#include "text_codec.h"
#include "writers.h"

#include <string_view>

namespace sc5view {

namespace {

// A text a spreadsheet opening the file would not keep as text but run as a formula (= + - @). The '
// in front keeps it text there, at the price of a changed value for every other reader. These are
// ASCII, so the worksheet's byte and the UTF-8 text begin alike. (A tab or carriage return in front,
// which some spreadsheets drop before doing the same, cannot occur: the codec writes those bytes as
// the code page's characters for them.)
bool needs_guard(std::string_view text) {
    return !text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos;
}

class CsvWriter : public SheetWriter {
public:
    CsvWriter(FILE* single, const Target& target, OutputFiles& files, bool guard_formulas, const CsvStyle& style)
        : single_(single), target_(target), files_(files), guard_formulas_(guard_formulas), style_(style),
          line_end_(style.crlf ? "\r\n" : "\n") {}

    void begin_sheet(const SheetLayout& layout) override {
        layout_ = layout;
        file_ = single_ ? single_ : files_.create(target_.sheet_file(layout.index));
        out_.switch_to(file_);
        if (style_.bom && (!single_ || !bom_written_)) out_.put("\xEF\xBB\xBF");
        bom_written_ = true;
    }

    // Each row is appended to the output buffer field by field; the fields are built in one string
    // that keeps its capacity from cell to cell.
    void row(int, std::span<const Cell> cells) override {
        std::string& line = out_.text();
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) line += style_.delimiter;
            field(cells[i], field_);
            append_delimited_field(line, field_, style_.delimiter);
        }
        // A record of one empty field would be an empty line, which most readers skip as no record
        // at all: quoted, it is a field.
        if (cells.size() == 1 && field_.empty()) line += "\"\"";
        line += line_end_;
        out_.written();
    }

    void end_sheet() override {
        out_.switch_to(nullptr);
        if (!single_) files_.close(file_);
        file_ = nullptr;
    }

    void finish() override { out_.flush(); }

private:
    void field(const Cell& cell, std::string& out) {
        out.clear();
        switch (cell.kind) {
        case CellKind::Empty: return;
        case CellKind::Text:
            if (guard_formulas_ && needs_guard(cell.text)) out += '\'';
            codec_.append_utf8(cell.text, out);
            return;
        case CellKind::Number: out = csv_number(cell.value(), read_number_format(cell.data), layout_.date_base); return;
        case CellKind::Error: out = kErrorText; return;
        }
    }

    FILE* single_;
    const Target& target_;
    OutputFiles& files_;
    bool guard_formulas_;
    const CsvStyle style_;
    const std::string_view line_end_;
    bool bom_written_ = false;  // a one-stream CSV gets one mark, before its first sheet
    FILE* file_ = nullptr;  // the sheet's stream
    OutputBuffer out_;
    std::string field_;  // the field being written, kept for its capacity
    SheetLayout layout_;
    TextCodec codec_;
};

}  // namespace

std::unique_ptr<SheetWriter> make_csv_writer(FILE* single, const Target& target, OutputFiles& files,
                                             bool guard_formulas, const CsvStyle& style) {
    return std::make_unique<CsvWriter>(single, target, files, guard_formulas, style);
}

}  // namespace sc5view
