// read_book.cpp - the order of calls sc5view makes for one input (bind an instance, open, stream every
// sheet through the cell assembler), with a SheetWriter that keeps the cells instead of writing them.
#include "read_book.h"

#include "damage_report.h"
#include "text_codec.h"
#include "sheet.h"
#include "workbook_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

namespace sc5py {

namespace {

using sc5view::CellKind;

// sc5view's own default: the filter is stopped and resumed from its save block every 4096 cells, so
// the package reads along the same path as the tool.
constexpr uint64_t kStopEvery = 4096;

class StoringWriter : public sc5view::SheetWriter {
public:
    explicit StoringWriter(StoredBook& book) : book_(book) {}

    void begin_sheet(const sc5view::SheetLayout& layout) override {
        sheet_ = std::make_shared<StoredSheet>();
        sheet_->layout = layout;
    }

    void row(int row, std::span<const sc5view::Cell> cells) override {
        sheet_->rows_delivered = row + 1;
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i].kind != CellKind::Empty)
                keep(row, static_cast<uint16_t>(sheet_->layout.first + i), cells[i]);
    }

    void end_sheet() override { book_.sheets.push_back(std::move(sheet_)); }
    void finish() override {}

private:
    void keep(int row, uint16_t column, const sc5view::Cell& cell) {
        StoredCell stored;
        stored.row = row;
        stored.column = column;
        stored.kind_code = static_cast<uint8_t>(cell.kind);
        stored.alignment = static_cast<uint8_t>(cell.alignment);
        if (cell.kind == CellKind::Text) {
            const std::string utf8 = codec_.to_utf8(cell.text);
            if (sheet_->texts.size() + utf8.size() > std::numeric_limits<uint32_t>::max())
                throw std::runtime_error("the texts of one sheet exceed 4 GiB");
            stored.text.offset = static_cast<uint32_t>(sheet_->texts.size());
            stored.text.length = static_cast<uint32_t>(utf8.size());
            sheet_->texts += utf8;
        } else {
            stored.display_type = cell.data.display_type;
            stored.display_detail = cell.data.display_detail;
            stored.display_flags = cell.data.display_flags;
            stored.value = cell.value();
        }
        sheet_->cells.push_back(stored);
    }

    StoredBook& book_;
    std::shared_ptr<StoredSheet> sheet_;
    sc5view::TextCodec codec_;
};

// A failure of the read as the package raises it, in sc5view's terms: a worksheet cut short within its
// header is damaged, with nothing that could be read.
[[noreturn]] void fail_read(const sc5::ReadFailure& failure) {
    switch (failure.kind()) {
    case sc5::ReadFailure::Kind::Unreadable:
        throw Failure(FailureKind::Input, failure.what(), failure.error().value());
    case sc5::ReadFailure::Kind::NotWorksheet:
        if (failure.ends_within_header()) throw Failure(FailureKind::Damaged, sc5::header_cut_report());
        throw Failure(FailureKind::NotWorksheet, failure.what());
    case sc5::ReadFailure::Kind::NoSuchSheet: throw Failure(FailureKind::NoSuchSheet, failure.what());
    case sc5::ReadFailure::Kind::Interrupted: break;
    }
    throw Failure(FailureKind::Interrupted, failure.what());
}

// The sheets asked for are checked by the package in its own numbers.
StoredBook read_book(const std::shared_ptr<sc5::FilterLibrary>& filter, sc5::HostFile& file,
                     const BookRequest& request, const std::atomic<bool>* cancel) {
    StoredBook book;
    StoringWriter writer(book);
    sc5::ReadOptions options;
    options.assembly.stop_every = kStopEvery;
    options.assembly.only_sheets = request.only_sheets;
    options.assembly.range = request.columns;
    options.assembly.cancel = cancel;
    options.missing_sheet_fails = false;
    try {
        const sc5::BookRead read = sc5::read_workbook_into(filter, file, writer, std::move(options));
        book.sheets_in_workbook = read.sheets;
        book.damage = read.damage;
        book.cut_sheets = read.cut_sheets;
        book.cut_cells = read.cut_cells;
    } catch (const Failure&) {
        throw;
    } catch (const sc5::ReadFailure& failure) {
        fail_read(failure);
    } catch (const std::exception& e) {
        throw Failure(FailureKind::Internal, std::string("internal error: ") + e.what());
    }
    writer.finish();
    return book;
}

// The whole content of `path` when it cannot seek (it could be read only once); nothing otherwise.
std::optional<std::vector<uint8_t>> unseekable_content(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw Failure(FailureKind::Input, std::string("cannot open: ") + std::strerror(err), err);
    }
    std::optional<std::vector<uint8_t>> content;
    try {
        if (::lseek(fd, 0, SEEK_CUR) < 0) content = sc5::read_descriptor_whole(fd);
    } catch (const sc5::ReadFailure& failure) {
        ::close(fd);
        fail_read(failure);
    }
    ::close(fd);
    return content;
}

}  // namespace

StoredBook read_book_file(const std::shared_ptr<sc5::FilterLibrary>& filter, const std::string& path,
                          const BookRequest& request, const std::atomic<bool>* cancel) {
    if (std::optional<std::vector<uint8_t>> content = unseekable_content(path))
        return read_book_bytes(filter, std::move(*content), request, cancel);
    std::unique_ptr<sc5::PosixFile> file;
    try {
        file = sc5::PosixFile::open_path(path);
    } catch (const std::system_error& e) {
        throw Failure(FailureKind::Input, "cannot open: " + e.code().message(), e.code().value());
    }
    return read_book(filter, *file, request, cancel);
}

StoredBook read_book_bytes(const std::shared_ptr<sc5::FilterLibrary>& filter, std::vector<uint8_t> bytes,
                           const BookRequest& request, const std::atomic<bool>* cancel) {
    sc5::MemoryFile file(std::move(bytes));
    return read_book(filter, file, request, cancel);
}

}  // namespace sc5py
