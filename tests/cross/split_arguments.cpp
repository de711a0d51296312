// split_arguments - checks that a local function receives a by-value std::optional of a struct with a
// 64-bit member, and the arguments after it, exactly as its callers passed them.
//
// GCC 12 for mips o32, optimising with IPA-SRA (which splits such an argument into its members), lets
// the caller and the callee disagree about where the arguments after the split one lie on the stack:
// the callee sees them one word off, so an empty optional reads as engaged and a true flag as false.
// cmake/mips-linux-gnu.cmake turns the pass off; this program fails when a build is still exposed.
//
// Exit status: 0 when every call saw its own arguments, 1 otherwise (the mismatches are printed).
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

enum class Op { Read, Seek, Tell };

struct Injected {
    Op op = Op::Read;
    uint64_t nth = 0;
    bool sticky = false;
};

// Out of line, so the callee below has a real use for each member.
__attribute__((noinline)) void inject(Injected& into, Op op, uint64_t nth, bool sticky) {
    into.op = op;
    into.nth = nth;
    into.sticky = sticky;
}

struct Fault {
    Op op;
    uint64_t nth;
    bool sticky;
};

struct Seen {
    bool engaged = false;
    bool flag = false;
    Injected fault;
    std::vector<int> copied;
    std::string note;
};

// The shape that goes wrong: a reference, the optional by value, then a defaulted flag, with a result
// returned in memory.
Seen observe(const std::vector<int>& items, std::optional<Fault> fault, bool flag = false) {
    Seen seen;
    if (fault) {
        seen.engaged = true;
        inject(seen.fault, fault->op, fault->nth, fault->sticky);
    }
    seen.note = std::to_string(static_cast<int>(fault ? fault->op : Op::Tell));
    if (flag) {
        seen.flag = true;
        seen.copied = items;
    }
    return seen;
}

struct Case {
    std::optional<Fault> fault;
    bool flag;
};

int mismatches = 0;

void expect(bool ok, const char* what, size_t index) {
    if (ok) return;
    std::printf("call %zu: %s\n", index, what);
    ++mismatches;
}

}  // namespace

int main() {
    const std::vector<int> items{3, 1, 4};
    const Case cases[] = {
        {std::nullopt, true},
        {std::nullopt, false},
        {Fault{Op::Seek, 7, true}, true},
        {Fault{Op::Tell, 1ull << 40, false}, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        const Seen seen = observe(items, c.fault, c.flag);
        expect(seen.engaged == c.fault.has_value(), "the optional's state changed", i);
        expect(seen.flag == c.flag, "the flag after the optional changed", i);
        expect(seen.copied == (c.flag ? items : std::vector<int>{}), "the flag after the optional changed", i);
        if (c.fault && seen.engaged) {
            expect(seen.fault.op == c.fault->op && seen.fault.nth == c.fault->nth &&
                       seen.fault.sticky == c.fault->sticky,
                   "the optional's members changed", i);
        }
    }
    // The defaulted flag, too.
    const Seen defaulted = observe(items, Fault{Op::Read, 9, true});
    expect(defaulted.engaged && !defaulted.flag && defaulted.fault.nth == 9, "the defaulted call changed", 4);
    if (mismatches == 0) std::printf("split arguments arrive intact\n");
    return mismatches == 0 ? 0 : 1;
}
