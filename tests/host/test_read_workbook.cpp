// test_read_workbook.cpp - one read of a whole workbook, as every host of ours makes it: each way it
// can fail comes out as its own kind of ReadFailure, and a workbook the end of the file cuts short is
// not a failure but a report beside what could be read.
#include <gtest/gtest.h>

#include <filter_session.h>
#include <test_file.h>
#include <worksheet_builder.h>
#include <workbook_reader.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace {

using sc5::ReadFailure;

class NoWriter : public sc5::SheetWriter {
public:
    void begin_sheet(const sc5::SheetLayout&) override {}
    void row(int, std::span<const sc5::Cell>) override {}
    void end_sheet() override {}
    void finish() override {}
};

// A file whose failed reads are failures of its file system, as a real file's are.
class FailingDisk : public sc5::TestFile {
public:
    using TestFile::TestFile;
    std::error_code failure() const override { return failure_; }

protected:
    int32_t read(void* buf, uint32_t wanted, uint32_t* got) override {
        const int32_t result = TestFile::read(buf, wanted, got);
        if (result != 0 && !failure_) failure_ = std::error_code(EIO, std::generic_category());
        return result;
    }

private:
    std::error_code failure_;
};

sc5::build::Workbook one_sheet() {
    sc5::build::RandomShape shape;
    shape.sheets_min = shape.sheets_max = 1;
    return sc5::build::random_workbook(7, shape);
}

std::vector<uint8_t> first(std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}

TEST(ReadWorkbookInto, EachFailureHasItsKind) {
    const std::vector<uint8_t> book = one_sheet().build();
    // Within the directory, before the first sheet.
    const size_t header_cut = static_cast<size_t>(one_sheet().sheet_positions().front()) - 2;
    const std::string text = "Item,Jan,Feb\nRent,650,650\n";
    const std::atomic<bool> cancelled{true};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<int> only_sheets;
        const std::atomic<bool>* cancel;
        uint64_t failing_read;  // the nth read from the start fails, and every one after it (0: none)
        ReadFailure::Kind kind;
        std::string reason;
        bool ends_within_header;
    };
    const Case cases[] = {
        {"a text file", std::vector<uint8_t>(text.begin(), text.end()), {}, nullptr, 0,
         ReadFailure::Kind::NotWorksheet, "not a SuperCalc 5 worksheet", false},
        {"a worksheet cut within its header", first(book, header_cut), {}, nullptr, 0, ReadFailure::Kind::NotWorksheet,
         "not a SuperCalc 5 worksheet", true},
        {"a sheet past the last", book, {0, 2}, nullptr, 0, ReadFailure::Kind::NoSuchSheet,
         "no sheet 3: the workbook has 1 sheet", false},
        {"cancelled", book, {}, &cancelled, 0, ReadFailure::Kind::Interrupted, "interrupted", false},
        {"a read of the disk fails", book, {}, nullptr, 3, ReadFailure::Kind::Unreadable,
         "read error: Input/output error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingDisk file(c.bytes);
        if (c.failing_read) file.fail_call(sc5::FileOp::Read, c.failing_read, true);
        NoWriter writer;
        sc5::ReadOptions options;
        options.assembly.only_sheets = c.only_sheets;
        options.assembly.cancel = c.cancel;
        options.assembly.stop_every = 1;
        std::optional<ReadFailure> failure;
        try {
            sc5::read_workbook_into(sc5::test::filter(), file, writer, options);
        } catch (const ReadFailure& e) {
            failure = e;
        }
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind(), c.kind);
        EXPECT_EQ(failure->what(), c.reason);
        EXPECT_EQ(failure->ends_within_header(), c.ends_within_header);
        if (c.kind == ReadFailure::Kind::NotWorksheet) {
            EXPECT_EQ(failure->head(), first(c.bytes, std::min<size_t>(c.bytes.size(), failure->head().size())));
            EXPECT_GE(failure->head().size(), std::min<size_t>(c.bytes.size(), 8));
        }
    }
}

// A host that numbers and checks the sheets itself reads a selection past the last sheet without
// failing; a workbook cut short is read as far as it goes and reported.
TEST(ReadWorkbookInto, NeitherAMissingSheetItWasToldOfNorACutIsAFailure) {
    const std::vector<uint8_t> book = one_sheet().build();
    sc5::MemoryFile whole(book);
    NoWriter writer;
    sc5::ReadOptions options;
    options.assembly.only_sheets = {4};
    options.missing_sheet_fails = false;
    const sc5::BookRead selected = sc5::read_workbook_into(sc5::test::filter(), whole, writer, options);
    EXPECT_EQ(selected.sheets, 1);
    EXPECT_EQ(selected.damage, "");

    sc5::MemoryFile cut(first(book, book.size() * 2 / 3));
    const sc5::BookRead read = sc5::read_workbook_into(sc5::test::filter(), cut, writer, {});
    EXPECT_EQ(read.sheets, 1);
    EXPECT_GT(read.cells, 0u);
    EXPECT_EQ(read.damage.rfind("sheet 1 ends early: the file is cut or damaged", 0), 0u) << read.damage;
}

}  // namespace
