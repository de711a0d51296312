// json_writer.cpp - one JSON document per workbook, written as the cells arrive, one cell per line.
// The positions the filter delivers as empty cells are left out (their absence says enough); every
// other cell, a text without characters included, carries its position, kind and alignment code,
// numbers and errors also the 8 bytes of their double in file order as hex, so nothing the filter
// delivered is lost, numbers their display description, numbers and errors the text the grid shows
// for them (`shown`). Values are written as the CSV writes them (123456789, 1e+21). Numbers shown as
// dates or times also carry their ISO 8601 form (null where no calendar date stands for the day).
// `file` is the input's path as it was given; `status` and `message` end the document with what
// became of the workbook (ok, or damaged: what could be read is above).
#include "grid.h"
#include "json_text.h"
#include "number_text.h"
#include "output_buffer.h"
#include "text_codec.h"
#include "writers.h"

#include <charconv>

namespace sc5view {

namespace {

void append_hex_bytes(std::string& out, const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    // Every number and error cell passes here: the digits are written into their place in one step.
    const size_t at = out.size();
    out.resize(at + 2 * n);
    char* hex = out.data() + at;
    for (size_t i = 0; i < n; ++i) {
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
}

template <typename Integer>
void append_integer(std::string& out, Integer n) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, static_cast<size_t>(end - buf));
}

const char* alignment_name(uint16_t code, CellKind kind) {
    switch (code) {
    case kAlignLeft: return "left";
    case kAlignRight: return "right";
    case kAlignCentre: return "centre";
    case kAlignRepeat: return kind == CellKind::Text ? "repeat" : "unknown";
    default: return "unknown";
    }
}

class JsonWriter : public SheetWriter {
public:
    JsonWriter(FILE* out, std::string file_name, const InputRecord* record, bool one_line)
        : out_(out), file_name_(std::move(file_name)), record_(record), one_line_(one_line),
          first_cell_break_(one_line ? "  {" : "\n  {"), cell_break_(one_line ? ",  {" : ",\n  {") {}

    void begin_sheet(const SheetLayout& layout) override {
        begin_document();
        layout_ = layout;
        first_cell_ = true;
        std::string s = sheets_++ ? ",\n{" : "\n{";
        s += "\"sheet\": " + std::to_string(layout.index + 1);
        s += ", \"section_type\": " + std::to_string(layout.section_type);
        s += ", \"date_base\": {\"julian_day\": " + std::to_string(layout.date_base.julian_day) +
             ", \"flags\": " + std::to_string(layout.date_base.flags) + "}";
        s += ",\n \"columns\": [";
        for (size_t c = 0; c < layout.columns.size(); ++c) {
            if (c) s += ", ";
            s += "{\"name\": " + json_string(layout.columns[c].name) +
                 ", \"width\": " + std::to_string(layout.columns[c].width) + "}";
        }
        s += "],\n \"range\": ";
        s += layout.has_columns() ? "{\"first\": " + json_string(layout.columns[layout.first].name) +
                                        ", \"last\": " + json_string(layout.columns[layout.last].name) + "}"
                                  : std::string("null");
        s += ",\n \"cells\": [";
        put(s);
    }

    void row(int row, std::span<const Cell> cells) override {
        // Every cell of the row names the row twice: its number and its index are written once here.
        row_number_.clear();
        append_integer(row_number_, row + 1);
        row_index_.clear();
        append_integer(row_index_, row);
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i].kind != CellKind::Empty) put_cell(layout_.first + static_cast<unsigned>(i), cells[i]);
    }

    void end_sheet() override { put(first_cell_ ? "]}" : "\n ]}"); }

    void finish() override {
        begin_document();
        put(sheets_ ? "\n]" : "]");
        put(record_ ? status_fields(*record_) + "\n}" : std::string("\n}"));
        out_.put("\n");
        out_.flush();
    }

private:
    // The document begins with the first sheet, so that an input that turns out to be no worksheet
    // writes nothing at all.
    void begin_document() {
        if (begun_) return;
        begun_ = true;
        put("{\n\"file\": " + json_string(file_name_) + ",\n\"sheets\": [");
    }

    // Every cell passes here: it is appended to the output in place, without a string of its own.
    void put_cell(unsigned col, const Cell& cell) {
        std::string& s = out_.text();
        s += first_cell_ ? first_cell_break_ : cell_break_;
        first_cell_ = false;
        s += "\"ref\": \"";
        s += layout_.columns[col].name;
        s += row_number_;
        s += "\", \"row\": ";
        s += row_index_;
        s += ", \"col\": ";
        append_integer(s, col);
        switch (cell.kind) {
        case CellKind::Text:
            s += ", \"kind\": \"text\", \"text\": ";
            text_.clear();
            codec_.append_utf8(cell.text, text_);
            append_json_string(s, text_);
            break;
        case CellKind::Number: {
            const NumberFormat f = read_number_format(cell.data);
            s += ", \"kind\": \"number\", \"value\": ";
            s += shortest_plain_text(cell.value());
            if (f.style == NumberStyle::Date || f.style == NumberStyle::Time) {
                const std::optional<std::string> iso = iso_date_time(cell.value(), f, layout_.date_base);
                s += ", \"iso\": ";
                if (iso)
                    append_json_string(s, *iso);
                else
                    s += "null";
            }
            s += ", \"bytes\": \"";
            append_hex_bytes(s, cell.data.value, sizeof cell.data.value);
            s += "\", \"display\": {\"type\": ";
            append_integer(s, cell.data.display_type);
            s += ", \"flags\": ";
            append_integer(s, cell.data.display_flags);
            s += ", \"detail\": ";
            append_integer(s, cell.data.display_detail);
            s += ", \"style\": \"";
            s += style_name(f.style);
            s += "\"}, \"shown\": ";
            append_json_string(s, number_text(cell.value(), f, layout_.date_base));
            break;
        }
        case CellKind::Error:
            s += ", \"kind\": \"error\", \"bytes\": \"";
            append_hex_bytes(s, cell.data.value, sizeof cell.data.value);
            s += "\", \"shown\": \"";
            s += kErrorText;
            s += '"';
            break;
        case CellKind::Empty: break;
        }
        s += ", \"alignment\": ";
        append_integer(s, cell.alignment);
        s += ", \"align\": \"";
        s += alignment_name(cell.alignment, cell.kind);
        s += "\"}";
        out_.written();
    }

    // The document's own line breaks all stand between its tokens (a break within a text is written
    // \n), so a document on one line is the same document without them.
    void put(std::string s) {
        if (one_line_) std::erase(s, '\n');
        out_.put(s);
    }

    OutputBuffer out_;
    std::string file_name_;
    const InputRecord* record_;  // its status is settled before finish(); none: no status fields
    bool one_line_;              // JSON lines: the whole document on one line, ended by a line break
    const char* first_cell_break_;
    const char* cell_break_;
    std::string text_;  // a text cell's UTF-8, kept for its capacity
    std::string row_number_;  // the row being written: its number (from 1) and its index (from 0)
    std::string row_index_;
    SheetLayout layout_;
    int sheets_ = 0;
    bool first_cell_ = true;
    bool begun_ = false;
    TextCodec codec_;
};

}  // namespace

std::unique_ptr<SheetWriter> make_json_writer(FILE* out, std::string file_name, const InputRecord* record,
                                              bool one_line) {
    return std::make_unique<JsonWriter>(out, std::move(file_name), record, one_line);
}

}  // namespace sc5view
