// test_posix_file.cpp - the POSIX host file's read-ahead: whatever the order of seeks and reads, every
// read returns exactly the file's bytes at the offset, across buffer boundaries, for reads larger than
// the buffer, at the end and past it.
#include <gtest/gtest.h>

#include <sc5host.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

struct TempFile {
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        char tmpl[] = "/tmp/sc5_pread_XXXXXX";
        const int fd = mkstemp(tmpl);
        EXPECT_GE(fd, 0);
        ::close(fd);
        path = tmpl;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

TEST(PosixFileReadAhead, EveryReadGivesTheBytesAtItsOffset) {
    const std::vector<uint8_t> bytes = pattern(200000);
    TempFile tmp(bytes);
    auto file = sc5::PosixFile::open_path(tmp.path);
    BlockFile* h = file->handle();
    const struct {
        int32_t mode;
        int32_t offset;
        uint32_t wanted;
    } steps[] = {
        {0, 0, 512},           {0, 512, 512},        {0, 65000, 1000},  // across the first buffer's end
        {0, 100, 16},          {2, -300, 512},       // back into a buffer left, then the end's last bytes
        {0, 1000, 70000},      {0, 131072, 65536},   // larger than the buffer, straight and aligned
        {0, 199990, 512},      {0, 250000, 512},     // short at the end; nothing past it
        {0, 65535, 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE("seek " + std::to_string(s.mode) + "," + std::to_string(s.offset) + " read " +
                     std::to_string(s.wanted));
        ASSERT_EQ(h->Seek(h, s.mode, s.offset), 0);
        uint32_t at = 0;
        ASSERT_EQ(h->Tell(h, &at), 0);
        std::vector<uint8_t> buf(s.wanted);
        uint32_t got = 0;
        ASSERT_EQ(h->Read(h, buf.data(), s.wanted, &got), 0);
        const size_t available = at < bytes.size() ? bytes.size() - at : 0;
        ASSERT_EQ(got, std::min<size_t>(s.wanted, available));
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + got, bytes.begin() + at));
        uint32_t after = 0;
        ASSERT_EQ(h->Tell(h, &after), 0);
        EXPECT_EQ(after, at + got);
    }
    EXPECT_FALSE(file->failure());
}

// The memory file refuses what the real file refuses, so tests over memory cannot pass on seeks a real
// file rejects: mode 1 and every other mode but 0 and 2, and positions before the start.
TEST(HostFiles, MemoryAndRealFilesTakeTheSameSeeks) {
    const std::vector<uint8_t> bytes = pattern(100);
    TempFile tmp(bytes);
    auto real = sc5::PosixFile::open_path(tmp.path);
    sc5::MemoryFile memory(bytes);
    const struct {
        int32_t mode, offset;
        int32_t result;
        uint32_t position;  // after a successful seek
    } seeks[] = {{0, 10, 0, 10}, {2, -1, 0, 99}, {0, 150, 0, 150}, {1, 0, -1, 0}, {1, 5, -1, 0},
                 {3, 0, -1, 0},  {0, -1, -1, 0}, {2, -101, -1, 0}};
    for (BlockFile* h : {real->handle(), memory.handle()}) {
        for (const auto& s : seeks) {
            SCOPED_TRACE((h == memory.handle() ? "memory: seek " : "real: seek ") + std::to_string(s.mode) + "," +
                         std::to_string(s.offset));
            EXPECT_EQ(h->Seek(h, s.mode, s.offset), s.result);
            uint32_t at = 0;
            ASSERT_EQ(h->Tell(h, &at), 0);
            if (s.result == 0) {
                EXPECT_EQ(at, s.position);
            }
        }
    }
    EXPECT_FALSE(real->failure()) << "refused seeks are no failure of the file system";
}

}  // namespace

namespace {

// A file whose every routine throws, as a derived file's routine may (an allocation that fails, say).
class ThrowingFile : public sc5::MemoryFile {
public:
    ThrowingFile() : MemoryFile({1, 2, 3}) {}

protected:
    int32_t close() override { throw std::bad_alloc(); }
    int32_t read(void*, uint32_t, uint32_t*) override { throw std::runtime_error("read"); }
    int32_t seek(int32_t, int32_t) override { throw std::runtime_error("seek"); }
    int32_t tell(uint32_t*) override { throw std::runtime_error("tell"); }
    int32_t open(const sc5::OpenRequest&, BlockFile**) override { throw std::bad_alloc(); }
};

// What a file throws ends at the routine the filter called, as that call's failure.
TEST(HostFiles, AnExceptionOfAFileIsAFailedCall) {
    ThrowingFile file;
    BlockFile* h = file.handle();
    uint8_t buf[4];
    uint32_t got = 7;
    uint32_t at = 0;
    EXPECT_EQ(h->Read(h, buf, sizeof buf, &got), -1);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(h->Seek(h, 0, 0), -1);
    EXPECT_EQ(h->Tell(h, &at), -1);
    char name[] = "other.dat";
    BlockFile* opened = nullptr;
    EXPECT_EQ(h->Open(&opened, SC5_OPEN_BY_NAME, name, 1), -1);
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(h->Close(h), -1);
}

}  // namespace
