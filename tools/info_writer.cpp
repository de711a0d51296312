// info_writer.cpp - the sheets of a workbook with their columns and widths. It is run with a column
// range that holds no column, so the filter passes over every sheet's cells without delivering them.
#include "writers.h"

namespace sc5view {

namespace {

constexpr size_t kLineWidth = 96;

class InfoWriter : public SheetWriter {
public:
    InfoWriter(FILE* out, std::string title) : out_(out), title_(std::move(title)) {}

    void begin_sheet(const SheetLayout& layout) override {
        if (sheets_++ == 0) put(title_ + "\n");
        const auto& cols = layout.columns;
        std::string head = "  sheet " + std::to_string(layout.index + 1) + ": " + std::to_string(cols.size()) +
                           (cols.size() == 1 ? " column" : " columns");
        if (!cols.empty()) head += " (" + cols.front().name + ":" + cols.back().name + ")";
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

    void row(int, std::span<const Cell>) override {}
    void end_sheet() override {}
    void finish() override {
        if (sheets_ == 0) put(title_ + "\n");
        put("  " + std::to_string(sheets_) + (sheets_ == 1 ? " sheet\n" : " sheets\n"));
    }

private:
    void put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), out_); }

    FILE* out_;
    std::string title_;
    int sheets_ = 0;
};

}  // namespace

std::unique_ptr<SheetWriter> make_info_writer(FILE* out, std::string title) {
    return std::make_unique<InfoWriter>(out, std::move(title));
}

}  // namespace sc5view
