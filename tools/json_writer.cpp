// json_writer.cpp - one JSON document per workbook, written as the cells arrive, one cell per line.
// The positions the filter delivers as empty cells are left out (their absence says enough); every
// other cell, a text without characters included, carries its position, kind and alignment code,
// numbers and errors also the 8 bytes of their double in file order as hex, so nothing the filter
// delivered is lost, and numbers their display description and the text the grid shows for them;
// numbers shown as dates or times also their ISO 8601 form (null where no calendar date stands for
// the day). `file` is the input's path as it was given.
#include "number_text.h"
#include "text_codec.h"
#include "writers.h"

namespace sc5view {

namespace {

std::string json_string(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string hex_bytes(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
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
    JsonWriter(FILE* out, std::string file_name) : out_(out), file_name_(std::move(file_name)) {}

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
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i].kind != CellKind::Empty) put_cell(row, layout_.first + static_cast<unsigned>(i), cells[i]);
    }

    void end_sheet() override { put(first_cell_ ? "]}" : "\n ]}"); }

    void finish() override {
        begin_document();
        put(sheets_ ? "\n]\n}\n" : "]\n}\n");
    }

private:
    // The document begins with the first sheet, so that an input that turns out to be no worksheet
    // writes nothing at all.
    void begin_document() {
        if (begun_) return;
        begun_ = true;
        put("{\n\"file\": " + json_string(file_name_) + ",\n\"sheets\": [");
    }

    void put_cell(int row, unsigned col, const Cell& cell) {
        std::string s = first_cell_ ? "\n  {" : ",\n  {";
        first_cell_ = false;
        s += "\"ref\": \"" + layout_.columns[col].name + std::to_string(row + 1) + "\"";
        s += ", \"row\": " + std::to_string(row) + ", \"col\": " + std::to_string(col);
        switch (cell.kind) {
        case CellKind::Text: s += ", \"kind\": \"text\", \"text\": " + json_string(codec_.to_utf8(cell.text)); break;
        case CellKind::Number: {
            const NumberFormat f = read_number_format(cell.data);
            s += ", \"kind\": \"number\", \"value\": " + shortest_text(cell.value());
            if (f.style == NumberStyle::Date || f.style == NumberStyle::Time) {
                const std::optional<std::string> iso = iso_date_time(cell.value(), f, layout_.date_base);
                s += ", \"iso\": " + (iso ? json_string(*iso) : std::string("null"));
            }
            s += ", \"bytes\": \"" + hex_bytes(cell.data.value, sizeof cell.data.value) + "\"";
            s += ", \"display\": {\"type\": " + std::to_string(cell.data.display_type) +
                 ", \"flags\": " + std::to_string(cell.data.display_flags) +
                 ", \"detail\": " + std::to_string(cell.data.display_detail) + ", \"style\": \"" +
                 style_name(f.style) + "\"}";
            s += ", \"shown\": " + json_string(number_text(cell.value(), f, layout_.date_base));
            break;
        }
        case CellKind::Error:
            s += ", \"kind\": \"error\", \"bytes\": \"" + hex_bytes(cell.data.value, sizeof cell.data.value) + "\"";
            break;
        case CellKind::Empty: break;
        }
        s += ", \"alignment\": " + std::to_string(cell.alignment) + ", \"align\": \"" +
             alignment_name(cell.alignment, cell.kind) + "\"}";
        put(s);
    }

    void put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), out_); }

    FILE* out_;
    std::string file_name_;
    SheetLayout layout_;
    int sheets_ = 0;
    bool first_cell_ = true;
    bool begun_ = false;
    TextCodec codec_;
};

}  // namespace

std::unique_ptr<SheetWriter> make_json_writer(FILE* out, std::string file_name) {
    return std::make_unique<JsonWriter>(out, std::move(file_name));
}

}  // namespace sc5view
