// read_book.cpp - the order of calls sc5view makes for one input (bind an instance, open, stream every
// sheet through the cell assembler), with a SheetWriter that keeps the cells instead of writing them.
#include "read_book.h"

#include "cell_assembler.h"
#include "damage_report.h"
#include "text_codec.h"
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

void check_reads(const sc5::PosixFile* file) {
    if (file && file->failure())
        throw Failure(FailureKind::Input, "read error: " + file->failure().message(), file->failure().value());
}

StoredBook read_book(const std::shared_ptr<sc5::FilterLibrary>& filter, sc5::HostFile& file,
                     const sc5::PosixFile* posix, const BookRequest& request, const std::atomic<bool>* cancel) {
    StoredBook book;
    StoringWriter writer(book);
    sc5view::RowWatch rows(writer);
    sc5view::AssemblySettings settings;
    settings.stop_every = kStopEvery;
    settings.only_sheets = request.only_sheets;
    settings.range = request.columns;
    settings.cancel = cancel;
    sc5view::CellAssembler assembler(rows, settings);
    try {
        sc5::Instance instance(filter, file.handle(), assembler);
        uint8_t file_info[SC5_FILE_INFO_SIZE] = {};
        const int32_t opened = instance.open(file_info);
        check_reads(posix);
        if (opened != 0) throw Failure(FailureKind::NotWorksheet, "not a SuperCalc 5 worksheet");
        const sc5view::WorkbookRead read = sc5view::read_workbook_watching(instance, assembler, file, cancel);
        check_reads(posix);
        book.sheets_in_workbook = read.sheets;
        if (!read.cut_sheets.empty()) book.damage = sc5view::cut_sheets_report(read.cut_sheets, read.cut_cells, rows);
    } catch (const Failure&) {
        throw;
    } catch (const sc5view::StreamInterrupted& e) {
        throw Failure(FailureKind::Interrupted, e.what());
    } catch (const std::exception& e) {
        throw Failure(FailureKind::Internal, std::string("internal error: ") + e.what());
    }
    writer.finish();
    return book;
}

}  // namespace

namespace {

// The filter's positions are 32-bit signed offsets: a worksheet cannot be longer.
constexpr size_t kMaxBytes = std::numeric_limits<int32_t>::max();

[[noreturn]] void fail_read(int err) {
    throw Failure(FailureKind::Input, std::string("read error: ") + std::strerror(err), err);
}

// Everything a descriptor that cannot seek gives, up to its end; closes it.
std::vector<uint8_t> read_whole(int fd) {
    std::vector<uint8_t> bytes;
    size_t used = 0;
    for (;;) {
        if (bytes.size() - used < (1 << 16)) bytes.resize(bytes.size() + (bytes.size() >> 1) + (1 << 16));
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            fail_read(err);
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
        if (used > kMaxBytes) {
            ::close(fd);
            throw Failure(FailureKind::Input, "read error: longer than a worksheet can be (2 GiB)");
        }
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

// The whole content of `path` when it cannot seek (it could be read only once); nothing otherwise.
std::optional<std::vector<uint8_t>> unseekable_content(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw Failure(FailureKind::Input, std::string("cannot open: ") + std::strerror(err), err);
    }
    if (::lseek(fd, 0, SEEK_CUR) >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    return read_whole(fd);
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
    return read_book(filter, *file, file.get(), request, cancel);
}

StoredBook read_book_bytes(const std::shared_ptr<sc5::FilterLibrary>& filter, std::vector<uint8_t> bytes,
                           const BookRequest& request, const std::atomic<bool>* cancel) {
    sc5::MemoryFile file(std::move(bytes));
    return read_book(filter, file, nullptr, request, cancel);
}

}  // namespace sc5py
