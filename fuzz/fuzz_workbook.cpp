// fuzz_workbook.cpp - the whole order of calls of a viewer host over one input taken as a worksheet.
//
// The input is a 32-byte host header followed by the file:
//
//   0-1   first column of the range the host answers (little-endian)
//   2-3   last column
//   4     flags: 0x01 answer the column query (else the query routine is not installed)
//                0x02 return to every save point afterwards and compare with the first read
//                0x04 finally put back the foreign save block of bytes 12-31 and read on
//                0x08 describe only the first sheet (later sheets are read without VwStreamSection,
//                     after recording the position with VwStreamTell)
//                0x10 shift the range by the number of the read call (a host that scrolls)
//                0x20 describe every sheet twice
//                0x40 take a save point right after the open
//                0x80 return to the save points in reverse order
//   5     answer 1 (stop) to every nth cell break; 0: never
//   6     take a save point at every nth pause (a stop or a sheet break); 0: never
//   7     host reads deliver at most this many bytes; 0: no limit
//   8-9   the interface level passed to VwGetRtns
//   10    an information request for VwGetInfo
//   11    unused
//   12-31 the foreign save block
//
// Every read must end; every record the filter hands over and the instance itself must stay sound; and
// a return to a save point must yield exactly the calls the first read made from there.
#include "fuzz_support.h"
#include "workbook_header.h"

#include <algorithm>

namespace {

using fuzz::Bound;
using fuzz::FuzzFile;
using fuzz::FuzzHost;

constexpr size_t kHeaderSize = fuzz::WorkbookHeader::kSize;
constexpr uint64_t kCellBudget = 4000;  // per read of the workbook; then the host stops
constexpr int kMaxSections = 40;        // a foreign block may name a sheet far below 0
constexpr size_t kMaxSavePoints = 6;
constexpr size_t kMaxReturns = 4;

using namespace fuzz;  // the header's flags
using Control = fuzz::WorkbookHeader;

// A point to return to, with what the host had done up to it.
struct SavePoint {
    Sc5Save block;
    size_t events;      // calls delivered before it
    bool need_section;  // taken at a sheet break, before the next sheet was described
    int sections;       // sheets described before it
};

// The viewer's loop from wherever the instance stands. Save points are taken at pauses when `saves`
// is given. Returns whether the workbook ended with its last sheet.
bool stream(Bound& b, const Control& ctl, bool need_section, int sections, std::vector<SavePoint>* saves) {
    FuzzHost& host = b.host;
    uint64_t pauses = 0;
    uint32_t calls = 0;
    auto pause = [&](bool at_break) {
        ++pauses;
        if (saves && ctl.save_every != 0 && pauses % ctl.save_every == 0 && saves->size() < kMaxSavePoints)
            saves->push_back({b.save_point(), host.events.size(), at_break, sections});
    };
    for (;;) {
        if (need_section) {
            if (sections == 0 || !(ctl.flags & kFirstSectionOnly)) {
                b.section();
                if (ctl.flags & kSectionTwice) b.section();
            }
            ++sections;
            need_section = false;
        }
        if (ctl.flags & kScroll) {
            const uint16_t shift = (uint16_t)(calls & 7);
            host.range = SC5_RANGE(ctl.first + shift, ctl.last + shift);
        }
        ++calls;
        b.read();
        if (host.end_kind == SC5_BREAK_LAST_SHEET) return true;
        if (host.end_kind == SC5_BREAK_SHEET) {
            if (sections >= kMaxSections) return false;
            need_section = true;
            // A read that comes before the next sheet's description continues at the last recorded
            // position, so a host that skips the description records where it stands.
            if (ctl.flags & kFirstSectionOnly) b.save_point();
            pause(true);
            continue;
        }
        FUZZ_CHECK(host.stopped);
        if (host.budget_spent()) return false;
        pause(false);
    }
}

// Returns to `sp` and reads on; every call must be the one the first read made at the same place.
void return_to(Bound& b, const Control& ctl, const SavePoint& sp, const std::vector<uint64_t>& first_read,
               bool first_read_complete) {
    FuzzHost& host = b.host;
    host.events.clear();
    host.cells = 0;
    host.breaks4 = 0;
    // Other stop points than in the first read: where a call ends must not change what is delivered.
    host.stop_every = ctl.stop_every == 0 ? 0 : ctl.stop_every + 1u;
    // A position the host cannot seek to fails here as it failed in the first read's refill.
    b.restore(sp.block);
    const bool complete = stream(b, ctl, sp.need_section, sp.sections, nullptr);
    const size_t expected = first_read.size() - sp.events;
    const size_t n = std::min(host.events.size(), expected);
    for (size_t i = 0; i < n; ++i)
        if (host.events[i] != first_read[sp.events + i]) fuzz::fuzz_fail("a save point did not resume the same calls");
    if (complete && first_read_complete) FUZZ_CHECK(host.events.size() == expected);
}

// What a host asks before it allocates an instance: the entry table and one information answer.
void ask_filter(const Control& ctl) {
    SoRoutine table[SC5_SLOT_COUNT];
    const SoRoutine marker = (SoRoutine)&ask_filter;
    for (SoRoutine& r : table) r = marker;
    VwGetRtns(table, ctl.level);
    FUZZ_CHECK(table[SC5_SLOT_STREAM_READ] == (SoRoutine)&VwStreamRead && table[15] == nullptr && table[16] == nullptr);
    FUZZ_CHECK(table[SC5_SLOT_DO_SPECIAL] == (ctl.level >= SC5_LEVEL_DO_SPECIAL ? (SoRoutine)&VwDoSpecial : marker));
    uint8_t answer[16];
    std::memset(answer, 0xA5, sizeof answer);
    const uint16_t known = VwGetInfo(answer, ctl.info_request, 0);
    FUZZ_CHECK(known == (ctl.info_request >= 1 && ctl.info_request <= 12 ? 1 : 0));
    for (size_t i = 12; i < sizeof answer; ++i) FUZZ_CHECK(answer[i] == 0xA5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderSize) return 0;
    const Control ctl = Control::decode(data);
    ask_filter(ctl);
    FuzzFile file(data + kHeaderSize, size - kHeaderSize);
    file.set_read_limit(ctl.read_limit);
    FuzzHost host;
    host.cell_budget = kCellBudget;
    host.answer_query = true;
    host.range = SC5_RANGE(ctl.first, ctl.last);
    host.stop_every = ctl.stop_every;
    Bound b(file.handle(), host, true, (ctl.flags & kAnswerQuery) != 0);
    if (b.open() != 0) return 0;

    std::vector<SavePoint> saves;
    if (ctl.flags & kSaveAfterOpen) saves.push_back({b.save_point(), 0, true, 0});
    const bool complete = stream(b, ctl, true, 0, &saves);
    // After the last sheet's end a further read reads on past it and ends with the end break again.
    if (complete) {
        const std::vector<uint64_t> kept = host.events;
        b.read();
        FUZZ_CHECK(host.end_kind == SC5_BREAK_LAST_SHEET || host.stopped);
        host.events = kept;
    }

    // A host that scrolls asks other ranges on the way back; only a fixed range must repeat itself.
    if ((ctl.flags & kReturn) && !(ctl.flags & kScroll)) {
        const std::vector<uint64_t> first_read = host.events;
        if (ctl.flags & kReverse) std::reverse(saves.begin(), saves.end());
        for (size_t i = 0; i < saves.size() && i < kMaxReturns; ++i) return_to(b, ctl, saves[i], first_read, complete);
    }

    if (ctl.flags & kForeign) {
        host.record = false;
        host.cells = 0;
        host.stop_every = ctl.stop_every;
        b.restore(ctl.foreign);
        stream(b, ctl, true, 1, nullptr);
    }
    return 0;
}
