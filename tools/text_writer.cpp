// text_writer.cpp - the grid a person reads: a heading per sheet, then the grid of view/grid.h.
#include "grid.h"
#include "text_codec.h"
#include "writers.h"

namespace sc5view {

namespace {

class TextWriter : public SheetWriter {
public:
    TextWriter(FILE* out, std::string title, bool follows_output)
        : out_(out), title_(std::move(title)), sheets_(follows_output ? 1 : 0) {}

    void begin_sheet(const SheetLayout& layout) override {
        layout_ = layout;
        if (sheets_++) put("\n");
        put("== " + title_ + ": sheet " + std::to_string(layout.index + 1) + " ==\n\n");
        if (!layout.has_columns()) {
            put("(no columns of the sheet lie in the range asked for)\n");
            return;
        }
        put_line(grid_heading(layout));
    }

    void row(int row, std::span<const Cell> cells) override { put_line(grid_row(layout_, row, cells)); }

    void end_sheet() override {}
    void finish() override {}

private:
    void put_line(std::string line) {
        line += '\n';
        put(codec_.to_utf8(line));
    }

    void put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), out_); }

    FILE* out_;
    std::string title_;
    SheetLayout layout_;
    int sheets_;  // sheets written to the stream so far, counting what stood before this workbook as one
    TextCodec codec_;
};

}  // namespace

std::unique_ptr<SheetWriter> make_text_writer(FILE* out, std::string title, bool follows_output) {
    return std::make_unique<TextWriter>(out, std::move(title), follows_output);
}

}  // namespace sc5view
