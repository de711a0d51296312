// workbook_reader.cpp - the order of calls of one workbook: per sheet one description, then reads until
// the sheet's end break. A read that returns without one was stopped after a cell (by the assembler)
// and is simply repeated; the host core takes each read's start from the save block itself. Watching
// the host file, it notes the sheets during which the filter met the end of the file.
#include "workbook_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sc5 {

namespace {
// A directory holds at most 255 sheet positions; more sheet breaks than that mean a filter gone astray.
constexpr int kMaxSheets = 256;


// Whether a file the filter refused begins as a worksheet: its first bytes are the filter's signature.
bool begins_as_worksheet(const char* signature, const std::vector<uint8_t>& head) {
    const size_t n = signature ? std::strlen(signature) : 0;
    const size_t compared = std::min(n, head.size());
    return n > 0 && compared > 0 && std::memcmp(head.data(), signature, compared) == 0;
}

}  // namespace

WorkbookWalk::WorkbookWalk(Instance& inst, CellAssembler& assembler, const HostFile* file)
    : inst_(inst), assembler_(assembler), file_(file) {}

bool WorkbookWalk::step() {
    if (done_) return true;
    if (need_section_) {
        ends_before_ = file_ ? file_->reads_at_end() : 0;
        inst_.section();
        need_section_ = false;
    }
    const uint64_t before = assembler_.cells();
    const uint64_t ends = inst_.end_breaks();
    inst_.read();
    if (inst_.end_breaks() == ends) {
        if (assembler_.cells() == before)
            throw std::runtime_error("the filter returned from a read without a cell or a sheet end");
        return false;
    }
    if (file_ && file_->reads_at_end() != ends_before_) {
        const int sheet = assembler_.sheets_seen() - 1;
        result_.cut_sheets.push_back(sheet);
        if (std::optional<std::string> cell = assembler_.cut_cell()) result_.cut_cells[sheet] = std::move(*cell);
    }
    if (inst_.last_end_break() == SC5_BREAK_LAST_SHEET) {
        result_.sheets = assembler_.sheets_seen();
        done_ = true;
        return true;
    }
    if (assembler_.sheets_seen() >= kMaxSheets)
        throw std::runtime_error("the filter announced more than " + std::to_string(kMaxSheets) + " sheets");
    need_section_ = true;
    return false;
}

WorkbookReading::WorkbookReading(std::shared_ptr<FilterLibrary> filter, HostFile& file, SheetWriter& writer,
                                 ReadOptions options)
    : file_(file), options_(std::move(options)), rows_(writer), assembler_(rows_, options_.assembly),
      wrapped_(options_.wrap ? options_.wrap(assembler_) : nullptr),
      instance_(std::move(filter), file.handle(), wrapped_ ? *wrapped_ : static_cast<OutputSink&>(assembler_)),
      walk_(instance_, assembler_, &file_) {}

// To the filter a failed read looks like the end of the file: the file system's failure is the reason.
void WorkbookReading::check_reads() const {
    if (const std::error_code failure = file_.failure())
        throw ReadFailure(ReadFailure::Kind::Unreadable, "read error: " + failure.message(), failure);
}

// A refused file that begins as a worksheet and whose reads met its end is cut short within its header.
void WorkbookReading::open() {
    uint8_t file_info[SC5_FILE_INFO_SIZE] = {};
    const int32_t opened = instance_.open(file_info);
    check_reads();
    if (opened == 0) return;
    const char* signature = instance_.api().Signature;
    std::vector<uint8_t> head = file_.head(std::max<size_t>(signature ? std::strlen(signature) : 0, 8));
    const bool cut = begins_as_worksheet(signature, head) && file_.reads_at_end() > 0;
    throw ReadFailure::not_worksheet(std::move(head), cut);
}

// A read that the assembler stopped at the cancel flag returns without a sheet end.
bool WorkbookReading::step() {
    if (walk_.step()) return true;
    const std::atomic<bool>* cancel = options_.assembly.cancel;
    if (cancel && cancel->load() && walk_.within_sheet())
        throw ReadFailure(ReadFailure::Kind::Interrupted, "interrupted");
    return false;
}

std::string WorkbookReading::damage() const {
    const WorkbookRead& read = walk_.result();
    return read.cut_sheets.empty() ? std::string() : cut_sheets_report(read.cut_sheets, read.cut_cells, rows_);
}

BookRead WorkbookReading::finish() {
    while (!step()) {
    }
    check_reads();
    const int sheets = walk_.result().sheets;
    const std::vector<int>& only = options_.assembly.only_sheets;
    if (options_.missing_sheet_fails && !only.empty() && only.back() >= sheets)
        throw ReadFailure(ReadFailure::Kind::NoSuchSheet, "no sheet " + std::to_string(only.back() + 1) +
                                                              ": the workbook has " + std::to_string(sheets) +
                                                              (sheets == 1 ? " sheet" : " sheets"));
    return BookRead{sheets, assembler_.cells(), damage(), walk_.result().cut_sheets, walk_.result().cut_cells};
}

BookRead read_workbook_into(std::shared_ptr<FilterLibrary> filter, HostFile& file, SheetWriter& writer,
                            ReadOptions options) {
    WorkbookReading reading(std::move(filter), file, writer, std::move(options));
    reading.open();
    return reading.finish();
}

}  // namespace sc5
