// csv_writer.cpp - RFC 4180 records: one per row, one field per column of the range, CRLF line ends,
// fields with a comma, quote or line break quoted and their quotes doubled. Texts are UTF-8, numbers
// plain values that read back exactly (dates as YYYY-MM-DD, times as HH:MM:SS), errors ERROR.
#include "number_text.h"
#include "text_codec.h"
#include "writers.h"

#include <string_view>

namespace sc5view {

namespace {

std::string quoted_if_needed(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// A text a spreadsheet opening the file would not keep as text but run as a formula (= + - @), or one
// that begins with a tab or carriage return, which some spreadsheets drop before doing the same. The '
// in front keeps it text there, at the price of a changed value for every other reader.
std::string guarded(std::string text) {
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        text.insert(text.begin(), '\'');
    return text;
}

class CsvWriter : public SheetWriter {
public:
    CsvWriter(FILE* single, const Target& target, OutputFiles& files, bool guard_formulas)
        : single_(single), target_(target), files_(files), guard_formulas_(guard_formulas) {}

    void begin_sheet(const SheetLayout& layout) override {
        layout_ = layout;
        out_ = single_ ? single_ : files_.create(target_.sheet_file(layout.index));
    }

    void row(int, std::span<const Cell> cells) override {
        std::string line;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) line += ',';
            line += quoted_if_needed(field(cells[i]));
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), out_);
    }

    void end_sheet() override {
        if (!single_) files_.close(out_);
        out_ = nullptr;
    }

    void finish() override {}

private:
    std::string field(const Cell& cell) {
        switch (cell.kind) {
        case CellKind::Empty: return {};
        case CellKind::Text: return guard_formulas_ ? guarded(codec_.to_utf8(cell.text)) : codec_.to_utf8(cell.text);
        case CellKind::Number: return csv_number(cell.value(), read_number_format(cell.data), layout_.date_base);
        case CellKind::Error: return "ERROR";
        }
        return {};
    }

    FILE* single_;
    const Target& target_;
    OutputFiles& files_;
    bool guard_formulas_;
    FILE* out_ = nullptr;
    SheetLayout layout_;
    TextCodec codec_;
};

}  // namespace

std::unique_ptr<SheetWriter> make_csv_writer(FILE* single, const Target& target, OutputFiles& files,
                                             bool guard_formulas) {
    return std::make_unique<CsvWriter>(single, target, files, guard_formulas);
}

}  // namespace sc5view
