// info_writer.cpp - what a workbook holds, sheet by sheet: its columns and widths, how many rows and
// non-empty cells, and its date base; as text for a person or as one JSON document per workbook, which
// names the input by its path as given and ends with its status.
#include "input_record.h"
#include "json_text.h"
#include "writers.h"

namespace sc5view {

namespace {

// Counted in bytes, with the three spaces that open the line. With items such as " A:9", 23 of
// them reach 3 + 23 * 4 = 95; one more would make 99, so it starts the next line.
constexpr size_t kLineWidth = 96;

struct SheetCounts {
    int rows = 0;        // up to the last row with a non-empty cell
    uint64_t cells = 0;  // non-empty cells
};


// Only exactly 1 takes the singular, so an empty sheet reads "0 rows".
std::string plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Rows are only counted as they arrive; a sheet is written when it ends, once its totals are
// known. The layout and counts of one sheet are held at a time, so sheets have to come one after
// another.
class InfoWriter : public SheetWriter {
public:
    InfoWriter(FILE* out, std::string title, const InputRecord& record, bool json)
        : out_(out), title_(std::move(title)), record_(record), json_(json) {}

    void begin_sheet(const SheetLayout& layout) override {
        layout_ = layout;
        counts_ = SheetCounts{};
    }

    // Rows have to arrive in ascending order: the last one with a non-empty cell sets the row
    // count, and no maximum is taken. A sheet whose only filled cell is in row index 4 gives 5
    // rows and 1 cell.
    void row(int row, std::span<const Cell> cells) override {
        for (const Cell& c : cells) {
            if (c.kind == CellKind::Empty) continue;
            ++counts_.cells;
            counts_.rows = row + 1;
        }
    }

    void end_sheet() override {
        // The document begins with the first sheet that ends, so nothing is written before then.
        // From here on sheets_ includes this sheet, which put_json_sheet() relies on.
        if (sheets_++ == 0) begin_document();
        json_ ? put_json_sheet() : put_text_sheet();
    }

    void finish() override {
        // A workbook without sheets still names its input, and in JSON has an empty array before
        // the status.
        if (sheets_ == 0) begin_document();
        if (json_)
            put((sheets_ ? "\n]" : "]") + status_fields(record_) + "}\n");
        else
            put("  " + plural(static_cast<uint64_t>(sheets_), "sheet", "sheets") + "\n");
    }

private:
    void begin_document() {
        put(json_ ? "{\"file\": " + json_string(title_) + ", \"sheets\": [" : title_ + "\n");
    }

    void put_text_sheet() {
        const auto& cols = layout_.columns;
        std::string head = "  sheet " + std::to_string(layout_.index + 1) + ": " +
                           plural(cols.size(), "column", "columns");
        if (!cols.empty()) head += " (" + cols.front().name + ":" + cols.back().name + ")";
        head += ", " + plural(static_cast<uint64_t>(counts_.rows), "row", "rows") + ", " +
                plural(counts_.cells, "cell", "cells") + ", date base: Julian day " +
                std::to_string(layout_.date_base.julian_day) + " flags " + std::to_string(layout_.date_base.flags);
        put(head + "\n");
        std::string line = "   ";
        for (const Column& c : cols) {
            std::string item = " " + c.name + ":" + std::to_string(c.width);
            if (line.size() + item.size() > kLineWidth) {
                put(line + "\n");
                line = "   ";
            }
            line += item;
        }
        put(line + "\n");
    }

    void put_json_sheet() {
        // sheets_ is 1 for the first sheet, which takes no comma before it.
        std::string s = sheets_ > 1 ? ",\n" : "\n";
        s += " {\"sheet\": " + std::to_string(layout_.index + 1) + ", \"rows\": " + std::to_string(counts_.rows) +
             ", \"cells\": " + std::to_string(counts_.cells) +
             ", \"date_base\": {\"julian_day\": " + std::to_string(layout_.date_base.julian_day) +
             ", \"flags\": " + std::to_string(layout_.date_base.flags) + "}, \"columns\": [";
        for (size_t c = 0; c < layout_.columns.size(); ++c) {
            if (c) s += ", ";
            s += "{\"name\": " + json_string(layout_.columns[c].name) +
                 ", \"width\": " + std::to_string(layout_.columns[c].width) + "}";
        }
        put(s + "]}");
    }

    void put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), out_); }

    FILE* out_;
    std::string title_;
    // Held by reference and read only in finish(): it has to outlive the writer and have its final
    // status by then.
    const InputRecord& record_;
    bool json_;
    SheetLayout layout_;
    SheetCounts counts_;
    int sheets_ = 0;
};

}  // namespace

std::unique_ptr<SheetWriter> make_info_writer(FILE* out, std::string title, const InputRecord& record, bool json) {
    return std::make_unique<InfoWriter>(out, std::move(title), record, json);
}

}  // namespace sc5view
