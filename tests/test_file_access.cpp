// Block access through a host file handle: each wrapper calls its one routine with the arguments in the
// routine's own order and turns the result into 0 (or the value asked for) and -1; VwBlockOpen asks by
// the full name and then by the bare name. The host files of the host core are checked here too.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "frame_fixture.h"

namespace sc5::testing {
namespace {

// Byte i is i * 7 + 3 modulo 256, so index 0 holds 3, index 1 holds 10, and the pattern repeats
// only after 256 bytes. A read from a slightly wrong offset therefore shows up as different data.
// The value 0xEE first appears at index 253, which lets smaller files use it as a marker for
// untouched buffer bytes.
std::vector<uint8_t> numbered(size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + 3);
    return out;
}

// BlockOpen reports failure as a pointer with all bits set, not as null, so results have to be
// compared with this value.
BlockFile* const kNoFile = reinterpret_cast<BlockFile*>(static_cast<intptr_t>(-1));

// ---- VwBlockSeek, VwBlockTell, VwBlockClose ---------------------------------------------------------

TEST(BlockSeek, PassesModeFirstAndOffsetSecond) {
    TestFile f(numbered(1000));
    f.set_logging(true);
    EXPECT_EQ(api().BlockSeek(f.handle(), 300, 0), 0);
    EXPECT_EQ(f.position(), 300u);
    EXPECT_EQ(api().BlockSeek(f.handle(), -10, 2), 0);
    // Mode 2 counts from the end: 1000 - 10 = 990.
    EXPECT_EQ(f.position(), 990u);
    ASSERT_EQ(f.log().size(), 2u);
    // For a seek the log keeps the mode in a and the offset in b, the reverse of the order in
    // which BlockSeek takes them.
    EXPECT_EQ(f.log()[0].a, 0);
    EXPECT_EQ(f.log()[0].b, 300);
    EXPECT_EQ(f.log()[1].a, 2);
    EXPECT_EQ(f.log()[1].b, -10);
}

TEST(BlockSeek, AnyFailureIsMinusOne) {
    TestFile f(numbered(10));
    // The fault hits only the next seek. The second call below fails for its own reason, since 10
    // - 20 lies before the start, and the third shows that the handle still works after both
    // failures.
    f.fail_call(FileOp::Seek, 1);
    EXPECT_EQ(api().BlockSeek(f.handle(), 5, 0), -1);
    EXPECT_EQ(api().BlockSeek(f.handle(), -20, 2), -1);  // the host refuses a position before the start
    EXPECT_EQ(api().BlockSeek(f.handle(), 5, 0), 0);
    EXPECT_EQ(f.position(), 5u);
}

TEST(BlockTell, ReportsThePositionOrMinusOne) {
    TestFile f(numbered(100));
    api().BlockSeek(f.handle(), 42, 0);
    EXPECT_EQ(api().BlockTell(f.handle()), 42);
    f.fail_call(FileOp::Tell, 1);
    EXPECT_EQ(api().BlockTell(f.handle()), -1);
    // The fault was for one call only, and the failed tell left the position at 42.
    EXPECT_EQ(api().BlockTell(f.handle()), 42);
}

TEST(BlockClose, ClosesOnceAndAlwaysAnswersZero) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        TestFile f(numbered(10));
        if (fail) f.fail_call(FileOp::Close, 1);
        // The answer stays 0 even when the host's Close fails, so a caller can't learn of that
        // failure from it.
        EXPECT_EQ(api().BlockClose(f.handle()), 0);
        EXPECT_TRUE(f.closed());
        // A failed close must not be tried a second time.
        EXPECT_EQ(f.calls(FileOp::Close), 1u);
    }
}

// ---- VwBlockRead -----------------------------------------------------------------------------------

TEST(BlockRead, StoresTheCountReadAndAnswersZero) {
    struct Case {
        size_t size;
        // Most bytes the host delivers in one read; 0 sets no limit, as the first case shows by
        // getting all 40.
        uint32_t limit;
        uint16_t ask;
        uint16_t expect;
    };
    // Full read, a short read at the end, a host that delivers less than asked, and the end itself.
    for (Case c : {Case{100, 0, 40, 40}, Case{100, 0, 200, 100}, Case{100, 7, 40, 7}, Case{0, 0, 40, 0}}) {
        SCOPED_TRACE(c.size * 1000 + c.ask);
        TestFile f(numbered(c.size));
        f.set_read_limit(c.limit);
        // The eight spare bytes keep buf[got] inside the buffer even when the whole request is
        // filled, as with index 40 of 48.
        std::vector<uint8_t> buf(c.ask + 8u, 0xEE);
        // A value no case expects, so the read at the end of an empty file has to store its 0
        // rather than leave the variable alone.
        uint16_t got = 0xBEEF;
        EXPECT_EQ(api().BlockRead(f.handle(), buf.data(), c.ask, &got), 0);
        EXPECT_EQ(got, c.expect);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + got, f.bytes().begin()));
        // The byte just past the count still holds the marker, so nothing was written beyond what
        // was reported.
        EXPECT_EQ(buf[got], 0xEE);
    }
}

TEST(BlockRead, WidensTheCountWithoutSign) {
    // The file is larger than 65535 bytes, so the largest 16-bit request can be filled completely.
    TestFile f(numbered(70000));
    f.set_logging(true);
    std::vector<uint8_t> buf(65535);
    uint16_t got = 0;
    EXPECT_EQ(api().BlockRead(f.handle(), buf.data(), 65535, &got), 0);
    EXPECT_EQ(got, 65535);
    ASSERT_EQ(f.log().size(), 1u);
    // Taken as a signed 16-bit number, 65535 would reach the host as -1.
    EXPECT_EQ(f.log()[0].a, 65535);
}

TEST(BlockRead, FailureIsMinusOne) {
    TestFile f(numbered(100));
    f.fail_call(FileOp::Read, 1);
    uint8_t buf[16];
    uint16_t got = 0xBEEF;
    EXPECT_EQ(api().BlockRead(f.handle(), buf, sizeof buf, &got), -1);
    // The preset 0xBEEF is gone, so the count is stored on failure too and callers can't expect
    // their old value to survive.
    EXPECT_EQ(got, 0);  // what the host left in its count
    EXPECT_EQ(api().BlockRead(f.handle(), buf, sizeof buf, &got), 0);
    EXPECT_EQ(got, 16);
}

TEST(BlockRead, ACountAboveTheRequestIsTakenAsTheRequest) {
    TestFile f(numbered(100));
    // The host now claims more bytes than were asked for. Passing that on would make a caller
    // trust data past its 16 bytes, so the count is cut back to the request.
    f.set_over_report(5000);
    uint8_t buf[24];
    std::memset(buf, 0xEE, sizeof buf);
    uint16_t got = 0;
    EXPECT_EQ(api().BlockRead(f.handle(), buf, 16, &got), 0);
    EXPECT_EQ(got, 16);
    EXPECT_EQ(buf[16], 0xEE);
}

// ---- VwBlockOpen -----------------------------------------------------------------------------------

TEST(BlockOpen, FullNameFirstAndNoSecondAttemptWhenItSucceeds) {
    TestFile f(numbered(10));
    f.add_sibling("dir/other.dat", {1, 2, 3});
    f.set_logging(true);
    // The 77 must not turn up in the logged request, whose b is 1 whatever is passed here.
    BlockFile* opened = api().BlockOpen(f.handle(), "dir/other.dat", 77);
    ASSERT_NE(opened, kNoFile);
    ASSERT_EQ(f.opened().size(), 1u);
    EXPECT_EQ(opened, f.opened()[0]->handle());
    ASSERT_EQ(f.log().size(), 1u);
    EXPECT_EQ(f.log()[0].a, SC5_OPEN_BY_NAME);
    EXPECT_EQ(f.log()[0].b, 1);  // the constant fourth argument
    EXPECT_EQ(f.log()[0].name, "dir/other.dat");
    uint8_t buf[8];
    uint16_t got = 0;
    EXPECT_EQ(api().BlockRead(opened, buf, sizeof buf, &got), 0);
    EXPECT_EQ(got, 3);
}

TEST(BlockOpen, SecondAttemptAsksForTheBareName) {
    struct Case {
        std::string name, bare;
    };
    // The bare name starts after the last slash, backslash or colon, whichever comes last:
    // "a:b\c/d" gives "d". A name ending in a separator gives an empty bare name, which is still
    // asked for. The last case holds the longest bare name that is accepted, 255 characters.
    const std::vector<Case> cases = {{"dir/sub/sheet.dat", "sheet.dat"}, {"a:b\\c/d", "d"},
                                     {"sheet.dat", "sheet.dat"},         {"/sheet.dat", "sheet.dat"},
                                     {"c:\\work\\x.cal", "x.cal"},       {"dir/", ""},
                                     {"p/" + std::string(255, 'n'), std::string(255, 'n')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFile f(numbered(10));
        f.set_logging(true);
        // No sibling is registered, so both requests fail and both end up in the log.
        EXPECT_EQ(api().BlockOpen(f.handle(), c.name.c_str(), 0), kNoFile);
        ASSERT_EQ(f.log().size(), 2u);
        EXPECT_EQ(f.log()[0].a, SC5_OPEN_BY_NAME);
        EXPECT_EQ(f.log()[0].name, c.name);
        EXPECT_EQ(f.log()[1].a, SC5_OPEN_BARE_NAME);
        EXPECT_EQ(f.log()[1].name, c.bare);
        EXPECT_EQ(f.log()[1].block, f.handle());
        EXPECT_EQ(f.log()[1].b, 1);
    }
}

TEST(BlockOpen, BareNameFindsTheFileWhenTheFullNameFails) {
    TestFile f(numbered(10));
    f.add_sibling("sheet.dat", {9, 8, 7, 6});
    BlockFile* opened = api().BlockOpen(f.handle(), "far/away/sheet.dat", 0);
    ASSERT_NE(opened, kNoFile);
    ASSERT_EQ(f.opened().size(), 1u);
    EXPECT_EQ(opened, f.opened()[0]->handle());
    EXPECT_EQ(f.opened()[0]->bytes(), (std::vector<uint8_t>{9, 8, 7, 6}));
}

TEST(BlockOpen, TheSecondResultDecidesWhateverFailedFirst) {
    TestFile f(numbered(10));
    f.add_sibling("x.dat", {1});
    // Without a folder both requests carry the same name, so only the one-time fault separates the
    // first result from the second.
    f.fail_call(FileOp::Open, 1);  // the full name exists, but the host fails that request
    EXPECT_NE(api().BlockOpen(f.handle(), "x.dat", 0), kNoFile);
    EXPECT_EQ(f.calls(FileOp::Open), 2u);
}

TEST(BlockOpen, FailsWithoutAskingForAnEmptyOrOverlongName) {
    struct Case {
        std::string name;
        // Number of open requests that reach the host.
        uint64_t opens;
    };
    // An empty name is refused before any request. The other two are asked for by full name once,
    // but their bare names of 256 and 300 characters exceed the limit of 255, so the second
    // request is never made.
    for (const Case& c : {Case{"", 0}, Case{"dir/" + std::string(256, 'n'), 1}, Case{std::string(300, 'n'), 1}}) {
        SCOPED_TRACE(c.name.size());
        TestFile f(numbered(10));
        f.add_sibling(std::string(255, 'n'), {1});  // a shortened bare name must not be tried
        EXPECT_EQ(api().BlockOpen(f.handle(), c.name.c_str(), 0), kNoFile);
        EXPECT_EQ(f.calls(FileOp::Open), c.opens);
    }
}

// A host file whose Open keeps a copy of the open record of request 9 and fails request 1.
struct RecordKeepingFile {
    BlockFile rtns{};
    // Static because Open is a plain callback without access to the test's object; each use has to
    // reset it first.
    static inline BlockOpenRec seen{};
    static int32_t Open(BlockFile**, int32_t request, void* arg, int32_t) {
        if (request != SC5_OPEN_BARE_NAME) return 1;
        std::memcpy(&seen, arg, sizeof seen);
        // Any non-zero answer counts as failure, so BlockOpen goes through both requests and the
        // record of the second is caught.
        return 1;
    }
};

TEST(BlockOpen, TheOpenRecordHoldsNothingButTheHandleAndTheBareName) {
    RecordKeepingFile file;
    file.rtns.Open = RecordKeepingFile::Open;
    // Filling with 0xAA makes sure that zeros found later came from the copied record and not from
    // the static's own initial state.
    std::memset(&RecordKeepingFile::seen, 0xAA, sizeof RecordKeepingFile::seen);
    EXPECT_EQ(api().BlockOpen(&file.rtns, "dir/x.cal", 0), kNoFile);
    const BlockOpenRec& rec = RecordKeepingFile::seen;
    EXPECT_EQ(rec.block, &file.rtns);
    EXPECT_STREQ(rec.name, "x.cal");
    // Starts at index 5, the terminator, and runs to the end of the array, so leftover bytes
    // behind the short name would be caught.
    for (size_t i = std::strlen("x.cal"); i < sizeof rec.name; ++i) EXPECT_EQ(rec.name[i], 0) << "name byte " << i;
}

TEST(BlockOpen, BothAttemptsFailingIsMinusOne) {
    TestFile f(numbered(10));
    f.add_sibling("x.dat", {1});
    // With true the fault stays on from the first open onward, so the existing sibling can't be
    // reached by its bare name either.
    f.fail_call(FileOp::Open, 1, true);
    EXPECT_EQ(api().BlockOpen(f.handle(), "dir/x.dat", 0), kNoFile);
    EXPECT_EQ(f.calls(FileOp::Open), 2u);
    EXPECT_TRUE(f.opened().empty());
}

// ---- host files of the host core ----------------------------------------------------------------------

TEST(MemoryFileFaults, NthCallFromNowOnceOrSticky) {
    TestFile f(numbered(10));
    uint8_t b[1];
    uint16_t got;
    api().BlockRead(f.handle(), b, 1, &got);  // call 1, before the fault is set
    // Counting starts at the moment of the call: read 1 is already done, so read 3 fails, the
    // second of the four below.
    f.fail_call(FileOp::Read, 2);
    std::vector<int32_t> results;
    for (int i = 0; i < 4; ++i) results.push_back(api().BlockRead(f.handle(), b, 1, &got));
    EXPECT_EQ(results, (std::vector<int32_t>{0, -1, 0, 0}));
    f.fail_call(FileOp::Read, 2, true);
    results.clear();
    for (int i = 0; i < 4; ++i) results.push_back(api().BlockRead(f.handle(), b, 1, &got));
    EXPECT_EQ(results, (std::vector<int32_t>{0, -1, -1, -1}));
    f.clear_faults();
    EXPECT_EQ(api().BlockRead(f.handle(), b, 1, &got), 0);
    // Failed calls count as well: 1 + 4 + 4 + 1 = 10. Setting or clearing faults does not restart
    // the count.
    EXPECT_EQ(f.calls(FileOp::Read), 10u);
    EXPECT_EQ(f.calls(FileOp::Seek), 0u);
}

class PosixFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char tmpl[] = "/tmp/sc5_posix_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        write("main.cal", numbered(5000));
        write("other.dat", {4, 5, 6});
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so a test that writes another file must add it to
        // this list.
        for (const char* n : {"main.cal", "other.dat"}) std::remove((dir + "/" + n).c_str());
        rmdir(dir.c_str());
    }
    // The stream closes on return, so the bytes are in the file before a test opens it.
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string dir;
};

TEST_F(PosixFileTest, ReadsSeeksFromStartAndEndAndTells) {
    auto f = PosixFile::open_path(dir + "/main.cal");
    BlockFile* h = f->handle();
    EXPECT_EQ(api().BlockSeek(h, 4990, 0), 0);
    uint8_t buf[32];
    uint16_t got = 0;
    EXPECT_EQ(api().BlockRead(h, buf, sizeof buf, &got), 0);
    // Only 5000 - 4990 = 10 bytes are left for a request of 32, and the short read still counts as
    // success.
    EXPECT_EQ(got, 10);
    EXPECT_EQ(buf[0], numbered(5000)[4990]);
    EXPECT_EQ(api().BlockTell(h), 5000);
    EXPECT_EQ(api().BlockSeek(h, -1, 2), 0);
    EXPECT_EQ(api().BlockTell(h), 4999);
    EXPECT_EQ(api().BlockSeek(h, 0, 1), -1);  // only modes 0 and 2
}

TEST_F(PosixFileTest, OpensNamesAgainstItsOwnFolder) {
    auto f = PosixFile::open_path(dir + "/main.cal");
    // The last two names lead to folders that aren't there, so they succeed only through the bare
    // name, looked up beside main.cal.
    for (const std::string& name : {std::string("other.dat"), dir + "/other.dat", std::string("no/such/other.dat"),
                                    std::string("c:\\elsewhere\\other.dat")}) {
        SCOPED_TRACE(name);
        BlockFile* opened = api().BlockOpen(f->handle(), name.c_str(), 0);
        ASSERT_NE(opened, kNoFile);
        uint8_t buf[8];
        uint16_t got = 0;
        EXPECT_EQ(api().BlockRead(opened, buf, sizeof buf, &got), 0);
        EXPECT_EQ(got, 3);
        // The first byte tells the files apart: other.dat starts with 4, main.cal with 3.
        EXPECT_EQ(buf[0], 4);
    }
    EXPECT_EQ(api().BlockOpen(f->handle(), "missing.dat", 0), kNoFile);
}

TEST_F(PosixFileTest, OpenPathNamesTheFileInItsErrorAndKeepsErrno) {
    try {
        PosixFile::open_path(dir + "/missing.cal");
        // Reached only if open_path returns without throwing.
        FAIL() << "a missing file opened";
    } catch (const std::system_error& e) {
        // Comparing with std::errc checks the meaning of the code, so the test need not name the
        // platform's error number.
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        const std::string what = e.what();
        EXPECT_NE(what.find(dir + "/missing.cal"), std::string::npos) << what;
        EXPECT_EQ(what.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace sc5::testing
