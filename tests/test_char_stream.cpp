// The buffered character stream over a host file: refills of 2048 bytes at the logical position, host
// calls only when the buffer cannot serve, seeks inside the buffer without the host, the end of the file
// held at -1, and streams over further files opened through the first one.
#include "frame_fixture.h"

namespace sc5::testing {
namespace {

// A failed CharBlockOpen answers a pointer with every bit set rather than null, so a null check
// does not catch it. The value is only compared, never dereferenced.
CharStream* const kNoStream = reinterpret_cast<CharStream*>(static_cast<intptr_t>(-1));

// Indexes 0, 1, 2 and 3 give 0, 16, 32 and 49. Neighbouring bytes differ by 16 or 17, so a read
// that is off by one shows up.
std::vector<uint8_t> numbered(size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((i * 131) >> 3);
    return out;
}

// A stream over a memory file, released (not closed) at the end.
struct Stream {
    explicit Stream(size_t size) : file(numbered(size)), s(api().BlockToChar(file.handle())) {}
    // The body runs before the members are destroyed, so the stream is given back while its host
    // file still exists.
    ~Stream() { api().CharToBlock(s); }
    // The sum is cumulative, so tests take it before and after a step and compare the two.
    uint64_t host_calls() const {
        uint64_t n = 0;
        for (FileOp op : {FileOp::Close, FileOp::Read, FileOp::Seek, FileOp::Tell, FileOp::Open}) n += file.calls(op);
        return n;
    }
    // Declared before s because members are initialised in this order: BlockToChar needs the
    // handle of a finished file.
    TestFile file;
    CharStream* s;
};

// A snapshot for checking that a failed call changed nothing. The pointer is compared by address,
// and the buffered bytes are not part of it.
struct Fields {
    int16_t left;
    uint32_t len, base;
    const uint8_t* ptr;
    bool operator==(const Fields&) const = default;
};
Fields fields(const CharStream* s) { return {s->left, s->len, s->base, s->ptr}; }

TEST(CharStream, NewStreamStartsAtZeroWhereverTheFileStood) {
    Stream st(5000);
    api().BlockSeek(st.file.handle(), 1234, 0);
    // A second stream over the same host file. The fixture's own stream has fetched nothing and is
    // still released by its destructor.
    CharStream* s = api().BlockToChar(st.file.handle());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->block, st.file.handle());
    EXPECT_EQ(s->left, 0);
    EXPECT_EQ(s->len, 0u);
    EXPECT_EQ(s->base, 0u);
    EXPECT_EQ(api().CharTell(s), 0u);
    EXPECT_EQ(fetch(s), st.file.bytes()[0]);
    EXPECT_EQ(s->len, 2048u);
    // The refill took 2048 bytes and the fetch handed out one of them, which leaves 2047; the
    // position is therefore 0 + 2048 - 2047 = 1.
    EXPECT_EQ(s->left, 2047);
    EXPECT_EQ(s->ptr, s->data + 1);
    EXPECT_EQ(api().CharTell(s), 1u);
    EXPECT_EQ(api().CharToBlock(s), st.file.handle());
    EXPECT_FALSE(st.file.closed());
}

TEST(CharStream, RefillPositionsTheHostFileOnlyWhenItStandsElsewhere) {
    Stream st(5000);
    st.file.set_logging(true);
    fetch(st.s);  // the host file stands at 0 already
    ASSERT_EQ(st.file.log().size(), 2u);
    EXPECT_EQ(st.file.log()[0].op, FileOp::Tell);
    EXPECT_EQ(st.file.log()[1].op, FileOp::Read);
    EXPECT_EQ(st.file.log()[1].a, 2048);

    // With the fetch above this makes 2048, exactly the whole buffer, so the next fetch has to
    // refill at 2048.
    for (int i = 0; i < 2047; ++i) fetch(st.s);
    EXPECT_EQ(st.file.log().size(), 2u) << "bytes in the buffer need no host call";
    api().BlockSeek(st.file.handle(), 10, 0);  // somebody else moves the host file
    st.file.clear_log();
    EXPECT_EQ(fetch(st.s), st.file.bytes()[2048]);
    ASSERT_EQ(st.file.log().size(), 3u);
    EXPECT_EQ(st.file.log()[1].op, FileOp::Seek);
    // The log keeps a seek's mode in a and its distance in b.
    EXPECT_EQ(st.file.log()[1].a, 0);
    EXPECT_EQ(st.file.log()[1].b, 2048);
    EXPECT_EQ(st.s->base, 2048u);
}

TEST(CharStream, RefillSeeksWhenTellFails) {
    Stream st(5000);
    st.file.fail_call(FileOp::Tell, 1);
    EXPECT_EQ(fetch(st.s), st.file.bytes()[0]);
    // The host file already stood at 0, but without an answer from Tell the refill cannot know
    // that, so it positions the file anyway.
    EXPECT_EQ(st.file.calls(FileOp::Seek), 1u);
}

TEST(CharSeek, InsideTheBufferMakesNoHostCall) {
    Stream st(6000);
    // The buffer begins at the target itself, not at a multiple of 2048: the next fetch loads
    // bytes 3000 to 5047, which is why 3010 and 3000 are both served from it below.
    ASSERT_EQ(api().CharSeek(st.s, 3000, 0), 0);
    EXPECT_EQ(fetch(st.s), st.file.bytes()[3000]);
    const uint64_t calls = st.host_calls();
    EXPECT_EQ(api().CharSeek(st.s, 3010, 0), 0);
    EXPECT_EQ(api().CharTell(st.s), 3010u);
    EXPECT_EQ(fetch(st.s), st.file.bytes()[3010]);
    EXPECT_EQ(api().CharSeek(st.s, 3000, 0), 0);  // the buffer's first byte
    EXPECT_EQ(fetch(st.s), st.file.bytes()[3000]);
    EXPECT_EQ(st.host_calls(), calls);
}

TEST(CharSeek, JustPastTheBufferGoesToTheHost) {
    Stream st(6000);
    fetch(st.s);
    st.file.set_logging(true);
    // The buffer holds offsets 0 to 2047, so 2048 is the first one outside. The seek only empties
    // the buffer and moves base; reading waits for the next fetch.
    EXPECT_EQ(api().CharSeek(st.s, 2048, 0), 0);
    ASSERT_EQ(st.file.log().size(), 1u);
    EXPECT_EQ(st.file.log()[0].op, FileOp::Seek);
    EXPECT_EQ(st.file.log()[0].b, 2048);
    EXPECT_EQ(st.s->len, 0u);
    EXPECT_EQ(st.s->left, 0);
    EXPECT_EQ(st.s->base, 2048u);
    EXPECT_EQ(fetch(st.s), st.file.bytes()[2048]);
}

TEST(CharSeek, RelativeDistancesWrapAroundThePosition) {
    Stream st(6000);
    api().CharSeek(st.s, 100, 0);
    fetch(st.s);
    const uint64_t calls = st.host_calls();
    // The distance counts from the stream's position, 101, and not from the host file, which the
    // refill left at 100 + 2048 = 2148.
    EXPECT_EQ(api().CharSeek(st.s, 0, 1), 0);
    EXPECT_EQ(api().CharTell(st.s), 101u);
    // As an unsigned value -51 is 4294967245; added to 101 modulo 2^32 it gives 50, which lies
    // before the buffer's base of 100.
    EXPECT_EQ(api().CharSeek(st.s, static_cast<uint32_t>(-51), 1), 0);
    EXPECT_EQ(api().CharTell(st.s), 50u);
    EXPECT_EQ(fetch(st.s), st.file.bytes()[50]);
    // The fetch moved the position to 51, so 51 + 20 = 71, inside the buffer that now begins at
    // 50.
    EXPECT_EQ(api().CharSeek(st.s, 20, 1), 0);
    EXPECT_EQ(fetch(st.s), st.file.bytes()[71]);
    EXPECT_EQ(st.host_calls(), calls + 3);  // only the backward step left the buffer: Seek, then Tell and Read
}

TEST(CharSeek, AnyOtherModeCountsFromTheStart) {
    for (int16_t mode : {int16_t{3}, int16_t{-1}, int16_t{9}}) {
        SCOPED_TRACE(mode);
        Stream st(6000);
        EXPECT_EQ(api().CharSeek(st.s, 4321, mode), 0);
        EXPECT_EQ(api().CharTell(st.s), 4321u);
        EXPECT_EQ(fetch(st.s), st.file.bytes()[4321]);
    }
}

TEST(CharSeek, FromTheEndTakesThePositionTheHostReports) {
    Stream st(5000);
    EXPECT_EQ(api().CharSeek(st.s, 0, 2), 0);
    EXPECT_EQ(api().CharTell(st.s), 5000u);
    EXPECT_EQ(fetch(st.s), -1);
    EXPECT_EQ(api().CharSeek(st.s, static_cast<uint32_t>(-10), 2), 0);
    EXPECT_EQ(api().CharTell(st.s), 4990u);
    EXPECT_EQ(fetch(st.s), st.file.bytes()[4990]);
}

TEST(CharSeek, FromTheEndFailingLeavesTheStreamAsItWas) {
    // Seeking from the end takes two host calls, a Seek and then a Tell to learn where it landed.
    // Either one failing must leave the stream unchanged.
    for (FileOp op : {FileOp::Seek, FileOp::Tell}) {
        Stream st(5000);
        api().CharSeek(st.s, 100, 0);
        fetch(st.s);
        const Fields before = fields(st.s);
        st.file.fail_call(op, 1);
        EXPECT_EQ(api().CharSeek(st.s, 0, 2), -1);
        EXPECT_TRUE(fields(st.s) == before);
        // When Tell is the call that fails, the host file has already moved to its end, yet byte
        // 101 still comes from the untouched buffer.
        EXPECT_EQ(fetch(st.s), st.file.bytes()[101]);
    }
}

TEST(CharSeek, FailedHostSeekStillTakesTheTarget) {
    Stream st(5000);
    fetch(st.s);
    st.file.fail_call(FileOp::Seek, 1);
    // Unlike a seek from the end, this target is known without asking the host, so it is kept
    // despite the failure. A caller must not read -1 as "position unchanged".
    EXPECT_EQ(api().CharSeek(st.s, 3000, 0), -1);
    EXPECT_EQ(st.s->len, 0u);
    EXPECT_EQ(st.s->left, 0);
    EXPECT_EQ(st.s->base, 3000u);
    EXPECT_EQ(fetch(st.s), st.file.bytes()[3000]);  // the refill positions the host file itself
}

TEST(CharStreamEnd, ShortFileIsOneRefillThenMinusOneForEver) {
    Stream st(100);
    std::vector<uint8_t> got;
    for (int i = 0; i < 100; ++i) got.push_back(static_cast<uint8_t>(fetch(st.s)));
    EXPECT_EQ(got, st.file.bytes());
    EXPECT_EQ(st.s->len, 100u);
    EXPECT_EQ(st.file.calls(FileOp::Read), 1u);
    // Far more fetches than a 16-bit count holds: the count must stay at -1, never wrap.
    for (int i = 0; i < 70000; ++i) ASSERT_EQ(fetch(st.s), -1) << i;
    // left is an int16_t. Were it lowered on every fetch, it would pass -32768 and turn positive,
    // and fetches would again take bytes from the buffer.
    EXPECT_EQ(st.s->left, -1);
    EXPECT_EQ(st.s->base, 100u);
    // The stream is still usable after a seek.
    EXPECT_EQ(api().CharSeek(st.s, 5, 0), 0);
    EXPECT_EQ(fetch(st.s), st.file.bytes()[5]);
}

TEST(CharStreamEnd, FailedReadIsRetriedAtTheSamePlace) {
    Stream st(3000);
    st.file.fail_call(FileOp::Read, 1);
    // The caller sees the same -1 as at the end of the file. Since base does not move, the next
    // fetch reads at 0 again.
    EXPECT_EQ(fetch(st.s), -1);
    EXPECT_EQ(st.s->len, 0u);
    EXPECT_EQ(fetch(st.s), st.file.bytes()[0]);
    EXPECT_EQ(st.s->base, 0u);
}

TEST(CharStreamEnd, ShortHostReadsStillDeliverEveryByte) {
    for (uint32_t limit : {1u, 100u, 2047u}) {
        SCOPED_TRACE(limit);
        Stream st(5000);
        st.file.set_read_limit(limit);
        std::vector<uint8_t> got;
        for (int c = fetch(st.s); c >= 0; c = fetch(st.s)) got.push_back(static_cast<uint8_t>(c));
        EXPECT_EQ(got, st.file.bytes());
        // The division rounds up, and the last Read is the one that finds the end: 5001 for a
        // limit of 1, 51 for 100, and 3 + 1 = 4 for 2047.
        EXPECT_EQ(st.file.calls(FileOp::Read), (5000 + limit - 1) / limit + 1);
    }
}

TEST(CharStreamEnd, ACountAboveTheBufferIsTakenAsTheBuffer) {
    Stream st(5000);
    st.file.set_over_report(100000);
    EXPECT_EQ(fetch(st.s), st.file.bytes()[0]);
    // Taken as reported, 100000 would not fit the 16-bit left and would let fetches run beyond the
    // 2048 bytes of data.
    EXPECT_EQ(st.s->len, 2048u);
    EXPECT_EQ(st.s->left, 2047);
    EXPECT_EQ(api().CharTell(st.s), 1u);
}

TEST(CharBlockOpen, WrapsAFileOpenedThroughTheStreamsFile) {
    Stream st(100);
    st.file.add_sibling("other.dat", {5, 6, 7});
    st.file.set_logging(true);
    CharStream* other = api().CharBlockOpen(st.s, "dir/other.dat", 3);
    ASSERT_NE(other, kNoStream);
    ASSERT_EQ(st.file.opened().size(), 1u);
    TestFile& sibling = *st.file.opened()[0];
    EXPECT_EQ(other->block, sibling.handle());
    EXPECT_EQ(api().CharTell(other), 0u);
    EXPECT_EQ(fetch(other), 5);
    // The open is logged with the first file, while the sibling's own reads are not, so it is
    // still the last entry after the fetch.
    EXPECT_EQ(st.file.log().back().name, "other.dat");  // found by the bare name
    EXPECT_EQ(api().CharBlockClose(other), 0);
    EXPECT_TRUE(sibling.closed());
    EXPECT_FALSE(st.file.closed());
}

TEST(CharBlockOpen, CloseAnswersZeroEvenWhenTheHostFails) {
    Stream st(100);
    st.file.add_sibling("other.dat", {5});
    CharStream* other = api().CharBlockOpen(st.s, "other.dat", 0);
    ASSERT_NE(other, kNoStream);
    st.file.opened()[0]->fail_call(FileOp::Close, 1);
    // The host's failure is not passed on, and the count below shows that the close is not tried
    // again.
    EXPECT_EQ(api().CharBlockClose(other), 0);
    EXPECT_EQ(st.file.opened()[0]->calls(FileOp::Close), 1u);
}

TEST(CharBlockOpen, FailedOpenIsMinusOne) {
    Stream st(100);
    for (const char* name : {"", "missing.dat", "dir/missing.dat"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(api().CharBlockOpen(st.s, name, 0), kNoStream);
    }
    EXPECT_TRUE(st.file.opened().empty());
}

}  // namespace
}  // namespace sc5::testing
