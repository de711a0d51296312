// test_reads_at_end.cpp - the host file's count of reads that meet the end of the file: none while the
// filter reads a sound workbook to its last sheet's end, some as soon as the file is cut anywhere between
// its directory and that end; and only a read that delivers nothing for a nonzero request counts.
#include <gtest/gtest.h>

#include <filter_session.h>
#include <worksheet_builder.h>

#include <vector>

namespace {

uint64_t reads_at_end_of_whole_read(const sc5::build::Bytes& bytes) {
    sc5::test::Session s(bytes);
    if (s.inst.open() != 0) return UINT64_MAX;
    sc5::read_workbook(s.inst);
    return s.file.reads_at_end();
}

TEST(ReadsAtEnd, NoneForSoundWorkbooksSomeForEveryCut) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        const sc5::build::Workbook wb = sc5::build::random_workbook(seed);
        const sc5::build::Bytes whole = wb.build();
        ASSERT_EQ(reads_at_end_of_whole_read(whole), 0u) << "seed " << seed;
        // From the first sheet's records to the last sheet's end record; bytes after that hold no cell.
        const auto after_directory = static_cast<size_t>(wb.sheet_positions().front());
        const size_t last_end = whole.size() - wb.sheets.back().trailer.size();
        for (size_t n = after_directory; n < last_end; n += 1 + whole.size() / 50) {
            const sc5::build::Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
            EXPECT_GT(reads_at_end_of_whole_read(cut), 0u) << "seed " << seed << " cut after " << n << " bytes";
        }
    }
}

TEST(ReadsAtEnd, OnlyAReadThatDeliversNothingCounts) {
    sc5::MemoryFile file(std::vector<uint8_t>(10, 0x41));
    BlockFile* h = file.handle();
    uint8_t buf[16];
    uint32_t got = 0;
    ASSERT_EQ(h->Read(h, buf, 0, &got), 0);    // nothing asked
    ASSERT_EQ(h->Read(h, buf, 16, &got), 0);   // short: the last 10 bytes
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(file.reads_at_end(), 0u);
    ASSERT_EQ(h->Read(h, buf, 16, &got), 0);   // at the end
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(file.reads_at_end(), 1u);
}

}  // namespace
