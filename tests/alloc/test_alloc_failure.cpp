// Heap exhaustion inside the filter. This binary replaces malloc for the whole process with one that can
// refuse chosen requests, so it runs apart from the other tests and only in builds without sanitizers
// (which bring their own malloc).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "sc5host.h"
#include "recorder.h"
#include "test_file.h"

// Both malloc and the guard work through two file-wide variables: RefuseNext arms them, and malloc
// uses up the refusal or passes the request on to glibc's own allocator. Each test prepares its
// files and instances first, arms one refusal for the call under test, then checks the failure
// answer. Asking used() confirms that the refusal was really met, so a call that never made the
// expected request cannot pass unnoticed.
extern "C" void* __libc_malloc(std::size_t size);

namespace {
constexpr std::size_t kAnySize = ~std::size_t{0};
std::size_t refused_size = 0;  // 0: refuse nothing
int refusals_left = 0;
}  // namespace

extern "C" void* malloc(std::size_t size) noexcept {
    // A specific size must match exactly, so requests of other sizes made on the way pass through
    // and leave the refusal armed.
    if (refusals_left > 0 && (refused_size == kAnySize || size == refused_size)) {
        --refusals_left;
        return nullptr;
    }
    return __libc_malloc(size);
}

namespace sc5 {
namespace {

// Refuses the next request of `size` bytes (kAnySize: of any size) until it goes out of scope.
struct RefuseNext {
    // The state is shared, so two guards must not overlap: the second would overwrite the first's
    // size, and whichever ends first disarms both.
    explicit RefuseNext(std::size_t size) {
        refused_size = size;
        refusals_left = 1;
    }
    // Drops a refusal nobody took, which would otherwise hit some later, unrelated allocation.
    ~RefuseNext() { refusals_left = 0; }
    bool used() const { return refusals_left == 0; }
};

const FilterApi& api() {
    static std::shared_ptr<FilterLibrary> lib = FilterLibrary::load(SC5_FILTER_PATH);
    return lib->api();
}

SoRoutine marker(int n) { return reinterpret_cast<SoRoutine>(static_cast<uintptr_t>(0x30000 + n)); }

std::vector<SoRoutine> routine_slots(const Sc5Proc* proc) {
    uint8_t buf[2];
    api().GetInfo(buf, 2, 0);
    uint16_t offset;
    // Request 2 answers with a 16-bit byte offset from the start of the instance to its routine
    // table.
    std::memcpy(&offset, buf, 2);
    std::vector<SoRoutine> slots(SC5_SO_COUNT);
    std::memcpy(slots.data(), reinterpret_cast<const uint8_t*>(proc) + offset, SC5_SO_COUNT * sizeof(SoRoutine));
    return slots;
}

TEST(OutOfMemory, AllocatorsAnswerNull) {
    api();  // load before refusing anything
    {
        RefuseNext refuse(kAnySize);
        EXPECT_EQ(api().AllocProc(), nullptr);
        EXPECT_TRUE(refuse.used());
    }
    {
        RefuseNext refuse(kAnySize);
        EXPECT_EQ(api().SUAlloc(64, 0), nullptr);
        EXPECT_TRUE(refuse.used());
    }
    TestFile file({1});
    RefuseNext refuse(sizeof(CharStream));
    EXPECT_EQ(api().BlockToChar(file.handle()), nullptr);
    EXPECT_TRUE(refuse.used());
}

TEST(OutOfMemory, LocalUpWithoutAStreamStillResetsTheRoutines) {
    Sc5Proc* proc = api().AllocProc();
    ASSERT_NE(proc, nullptr);
    for (int n = 1; n <= SC5_SO_COUNT; ++n) api().SetSoRtn(static_cast<int16_t>(n), marker(n), proc);
    TestFile file({1});
    // A non-null start value, so the null expected below can only have been written by LocalUp.
    CharStream* stream = reinterpret_cast<CharStream*>(static_cast<uintptr_t>(0x77));
    {
        RefuseNext refuse(sizeof(CharStream));
        api().LocalUp(file.handle(), &stream, proc);
        EXPECT_TRUE(refuse.used());
    }
    EXPECT_EQ(stream, nullptr);
    for (SoRoutine r : routine_slots(proc)) EXPECT_EQ(r, reinterpret_cast<SoRoutine>(api().SODummy));
    EXPECT_FALSE(file.closed());
    api().FreeProc(proc);
}

TEST(OutOfMemory, CharBlockOpenClosesTheFileItCannotWrap) {
    TestFile file({1, 2, 3});
    file.add_sibling("other.dat", {4, 5, 6, 7, 8});
    CharStream* stream = api().BlockToChar(file.handle());
    ASSERT_NE(stream, nullptr);
    {
        RefuseNext refuse(sizeof(CharStream));
        // Failure here is the pointer value -1, unlike the null that BlockToChar returns.
        EXPECT_EQ(api().CharBlockOpen(stream, "other.dat", 0), reinterpret_cast<CharStream*>(intptr_t{-1}));
        EXPECT_TRUE(refuse.used());
    }
    ASSERT_EQ(file.opened().size(), 1u);
    EXPECT_TRUE(file.opened()[0]->closed());
    EXPECT_FALSE(file.closed());
    api().CharToBlock(stream);
}

TEST(OutOfMemory, HostInstanceReportsWhatItCouldNotGet) {
    TestFile file({1});
    Recorder rec;
    {
        RefuseNext refuse(sizeof(CharStream));
        EXPECT_THROW(Instance(FilterLibrary::load(SC5_FILTER_PATH), file.handle(), rec), std::runtime_error);
        EXPECT_TRUE(refuse.used());
    }
    EXPECT_FALSE(file.closed());
}

}  // namespace
}  // namespace sc5
