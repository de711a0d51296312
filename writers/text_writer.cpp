// text_writer.cpp - the grid a person reads: a heading per sheet, then the grid of view/grid.h. A
// sheet wider than the page is shown in column pages, one after another. The first page is written as
// its rows arrive; the later ones wait in anonymous temporary files until the sheet ends, so memory
// stays that of one row however long the sheet.
#include "grid.h"
#include "exit_status.h"
#include "output_buffer.h"
#include "output_files.h"
#include "text_codec.h"
#include "writers.h"

#include <cerrno>
#include <cstring>

namespace sc5view {

namespace {

class TextWriter : public SheetWriter {
public:
    TextWriter(FILE* out, std::string title, bool follows_output, unsigned page_width)
        : out_(out), title_(std::move(title)), sheets_(follows_output ? 1 : 0), page_width_(page_width) {}

    ~TextWriter() override { close_spools(); }

    void begin_sheet(const SheetLayout& layout) override {
        layout_ = layout;
        if (sheets_++) put(out_, "\n");
        put(out_, "== " + title_ + ": sheet " + std::to_string(layout.index + 1) + " ==\n\n");
        pages_ = grid_pages(layout, page_width_);
        if (pages_.empty()) {
            put(out_, "(no columns of the sheet lie in the range asked for)\n");
            return;
        }
        spools_.assign(pages_.size(), nullptr);
        spools_[0] = out_;
        for (size_t p = 1; p < pages_.size(); ++p) spools_[p] = anonymous_temp_file();
        buffers_.clear();
        for (FILE* f : spools_) buffers_.push_back(std::make_unique<OutputBuffer>(f));
        for (size_t p = 0; p < pages_.size(); ++p) {
            if (pages_.size() > 1) put_page_label(p);
            put_line(p, grid_heading(layout, pages_[p]));
        }
    }

    // Every row passes here: laid out in one line that keeps its capacity, then appended to the page's
    // output as UTF-8.
    void row(int row, std::span<const Cell> cells) override {
        for (size_t p = 0; p < pages_.size(); ++p) {
            line_.clear();
            append_grid_row(line_, layout_, row, cells, pages_[p]);
            put_line(p, line_);
        }
    }

    void end_sheet() override {
        flush_buffers();
        for (size_t p = 1; p < spools_.size(); ++p) {
            const int err = std::ferror(spools_[p]) ? EIO : copy_into_out(spools_[p]);
            if (err) throw ConvertError(Exit::Output, std::string("cannot write a column page: ") + std::strerror(err));
        }
        close_spools();
    }

    void finish() override {}

private:
    void put_page_label(size_t p) {
        OutputBuffer& b = *buffers_[p];
        if (p > 0) b.put("\n");
        const GridPage& page = pages_[p];
        b.put("columns " + layout_.columns[page.first].name + ":" + layout_.columns[page.last].name + " (page " +
              std::to_string(p + 1) + " of " + std::to_string(pages_.size()) + ")\n");
    }

    void flush_buffers() {
        for (auto& b : buffers_) b->flush();
    }

    int copy_into_out(FILE* spool) { return copy_to_stream(spool, out_); }

    void close_spools() {
        buffers_.clear();
        for (size_t p = 1; p < spools_.size(); ++p)
            if (spools_[p]) std::fclose(spools_[p]);
        spools_.clear();
    }

    void put_line(size_t page, std::string_view line) {
        OutputBuffer& b = *buffers_[page];
        codec_.append_utf8(line, b.text());
        b.text() += '\n';
        b.written();
    }

    static void put(FILE* f, const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }

    FILE* out_;
    std::string title_;
    SheetLayout layout_;
    int sheets_;  // sheets written to the stream so far, counting what stood before this workbook as one
    unsigned page_width_;
    std::vector<GridPage> pages_;
    std::vector<FILE*> spools_;  // where each page's lines go: out_ for the first, a temporary file after
    std::vector<std::unique_ptr<OutputBuffer>> buffers_;  // each spool's output on its way
    std::string line_;  // the row being laid out, kept for its capacity
    TextCodec codec_;
};

}  // namespace

std::unique_ptr<SheetWriter> make_text_writer(FILE* out, std::string title, bool follows_output, unsigned page_width) {
    return std::make_unique<TextWriter>(out, std::move(title), follows_output, page_width);
}

}  // namespace sc5view
