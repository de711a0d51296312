// The filter frame as a host meets it: loading a build, the entry table, the information answers, the
// identification record, instance records and save blocks, the output routine slots, the order and the
// answer of the output calls, and the records in which cells arrive.
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <fstream>

#include "frame_fixture.h"

namespace sc5::testing {
namespace {

using build::Bytes;

// ---- loading ---------------------------------------------------------------------------------------

TEST(FilterLoad, EveryFailureIsOneLineNamingThePath) {
    // Three ways a load can go wrong: a path with nothing at it, a header that exists but is plain
    // text and no library, and the path in SC5_NO_ENTRY_PATH, which the build supplies.
    const std::string missing = std::string(SC5_SOURCE_DIR) + "/no/such/libsc5filter.so";
    const std::string not_library = std::string(SC5_SOURCE_DIR) + "/include/sc5filter.h";
    const std::string no_entry = SC5_NO_ENTRY_PATH;
    for (const std::string& path : {missing, not_library, no_entry}) {
        SCOPED_TRACE(path);
        try {
            // Reaching the next line means load returned instead of throwing. An exception of
            // another type passes the handler below and fails the whole test, so the remaining
            // paths would not be tried.
            FilterLibrary::load(path);
            ADD_FAILURE() << "loaded";
        } catch (const LoadError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(path), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

// Equal addresses from two loads show that both handles refer to one mapping. A second private
// copy of the library would put its functions at other addresses.
TEST(FilterLoad, SecondLoadSharesTheMappingAndFindsEveryName) {
    auto again = FilterLibrary::load(SC5_FILTER_PATH);
    EXPECT_EQ(again->symbol("VwGetRtns"), filter()->symbol("VwGetRtns"));
    EXPECT_EQ(again->api().StreamRead, api().StreamRead);
    // Function pointers are cast to plain pointers so that they fit one array with the last two
    // entries, which are data pointers and need no cast. A new entry point that has no slot in the
    // entry table belongs in this list.
    const FilterApi& a = again->api();
    const void* by_name[] = {
        reinterpret_cast<const void*>(a.GetSectionData), reinterpret_cast<const void*>(a.SetSectionData),
        reinterpret_cast<const void*>(a.SUAlloc),        reinterpret_cast<const void*>(a.SODummy),
        reinterpret_cast<const void*>(a.BlockOpen),      reinterpret_cast<const void*>(a.BlockRead),
        reinterpret_cast<const void*>(a.BlockSeek),      reinterpret_cast<const void*>(a.BlockTell),
        reinterpret_cast<const void*>(a.BlockClose),     reinterpret_cast<const void*>(a.BlockToChar),
        reinterpret_cast<const void*>(a.CharToBlock),    reinterpret_cast<const void*>(a.CharTell),
        reinterpret_cast<const void*>(a.CharFill),       reinterpret_cast<const void*>(a.CharSeek),
        reinterpret_cast<const void*>(a.CharBlockOpen),  reinterpret_cast<const void*>(a.CharBlockClose),
        a.OverlayId,                                     a.Signature};
    for (const void* p : by_name) EXPECT_NE(p, nullptr);
}

// ---- entry table -----------------------------------------------------------------------------------

TEST(EntryTable, SlotsHoldTheExportedEntryPoints) {
    // The position in this array is the slot number, so the two null entries must stay: they stand
    // for slots 15 and 16, and without them VwStreamReadRecord would no longer be compared with
    // slot 17.
    const char* names[SC5_SLOT_COUNT] = {
        "VwStreamOpen", "VwStreamSection", "VwStreamRead", "VwStreamTell",  "VwStreamSeek",
        "VwGetInfo",    "VwGetData",       "VwSetData",    "VwLocalUp",     "VwLocalDown",
        "VwAllocProc",  "VwFreeProc",      "VwSetUser",    "VwSetSoRtn",    "VwStreamClose",
        nullptr,        nullptr,           "VwStreamReadRecord", "VwDoSpecial"};
    const std::vector<SoRoutine>& table = filter()->table();
    ASSERT_EQ(table.size(), static_cast<size_t>(SC5_SLOT_COUNT));
    for (int slot = 0; slot < SC5_SLOT_COUNT; ++slot) {
        SCOPED_TRACE(slot);
        void* expected = names[slot] ? filter()->symbol(names[slot]) : nullptr;
        // Without this check a symbol that was not found and a slot left empty would compare equal
        // below, and the missing entry would go unnoticed.
        if (names[slot]) {
            EXPECT_NE(expected, nullptr);
        }
        EXPECT_EQ(reinterpret_cast<void*>(table[static_cast<size_t>(slot)]), expected);
    }
}

// Levels 18 and 19 sit on either side of the limit, 0 and 65535 are the ends of the 16-bit range.
// Below 19 the filter must leave slot 18 as the host had it, not write null there, since a host of
// that level may have a shorter table.
TEST(EntryTable, SlotEighteenOnlyFromLevelNineteen) {
    struct Case {
        uint16_t level;
        bool do_special;
    };
    // A recognisable value that is compared but not called. An entry that still holds it after
    // GetRtns was not written.
    const SoRoutine sentinel = reinterpret_cast<SoRoutine>(static_cast<uintptr_t>(0x5A5A5A5A));
    for (Case c : {Case{0, false}, Case{18, false}, Case{19, true}, Case{65535, true}}) {
        SCOPED_TRACE(c.level);
        // One entry more than the table has, so a write just past the last slot lands in memory
        // the test owns and can check.
        std::vector<SoRoutine> table(SC5_SLOT_COUNT + 1, sentinel);
        api().GetRtns(table.data(), c.level);
        for (int slot = 0; slot < SC5_SLOT_DO_SPECIAL; ++slot)
            EXPECT_EQ(table[static_cast<size_t>(slot)], filter()->table()[static_cast<size_t>(slot)]) << slot;
        EXPECT_EQ(table[SC5_SLOT_DO_SPECIAL],
                  c.do_special ? reinterpret_cast<SoRoutine>(api().DoSpecial) : sentinel);
        EXPECT_EQ(table[SC5_SLOT_COUNT], sentinel);  // nothing past the last slot
    }
}

// ---- information answers ---------------------------------------------------------------------------

constexpr uint8_t kUntouched = 0xAA;

// The answer to `request` in a buffer of untouched bytes that starts at an odd address.
struct Answer {
    // The fill has to come before the call, because the other methods tell written bytes from
    // unwritten ones by this pattern alone.
    explicit Answer(uint16_t request) {
        std::memset(storage, kUntouched, sizeof storage);
        result = api().GetInfo(buf(), request, 0);
    }
    uint8_t* buf() { return storage + 1; }
    // Copied byte by byte because buf() is at an odd address, where reading through a uint16_t
    // pointer would be undefined.
    uint16_t u16() {
        uint16_t v;
        std::memcpy(&v, buf(), sizeof v);
        return v;
    }
    // Scans back from the end to the last byte that differs from the fill. Gaps inside an answer
    // are therefore counted as written, and an answer whose last byte is 0xAA would come out too
    // short; the tests that use it expect no such ending.
    size_t written() {
        size_t n = sizeof storage - 1;
        while (n > 0 && buf()[n - 1] == kUntouched) --n;
        return n;
    }
    // Must stay the first member. The uint16_t after it gives the struct an even address, so
    // storage starts even and storage + 1 is odd. 32 bytes remain for an answer.
    uint8_t storage[33];
    uint16_t result = 0;
};

TEST(GetInfo, SixteenBitAnswersTakeExactlyTwoBytes) {
    struct Case {
        uint16_t request, value;
    };
    // The value for request 7 is the same number that the identification record carries as its id,
    // so the two tests have to change together.
    for (Case c : {Case{1, 20}, Case{3, 14}, Case{4, 400}, Case{5, 440}, Case{6, 1}, Case{7, 0x0582},
                   Case{10, 0}, Case{11, 0}}) {
        SCOPED_TRACE(c.request);
        Answer a(c.request);
        EXPECT_EQ(a.result, 1);
        EXPECT_EQ(a.u16(), c.value);
        EXPECT_EQ(a.buf()[2], kUntouched);
        for (size_t i = 2; i < sizeof a.storage - 1; ++i) EXPECT_EQ(a.buf()[i], kUntouched) << i;
    }
}

// The instance record's fields ahead of the output table, in their order and widths.
struct LeadingFields {
    // A mirror of the record's start from which the compiler works out the expected offset,
    // padding included. With 4-byte pointers: 20 for the save block, 540 after buf, 548 after the
    // two pointers, 565 after cell_val, padded to 566, 1596 after sheet_pos, 2375 after row_fmt2
    // and 2632 after cell_text. A field added, moved or resized in the record has to be changed
    // here too.
    Sc5Save save;
    int16_t buf_left, buf_len;
    int32_t buf_base;
    uint8_t buf[512];
    uint8_t* buf_ptr;
    CharStream* hstream;
    int16_t rec_type, rec_len;
    uint8_t rec_hdr_len, cell_fmt, cell_fmt2, cell_val[10];
    int16_t last_sheet, file_max_row, file_max_col;
    int32_t sheet_pos[256];
    int16_t info_sheet, max_row, max_col;
    uint8_t def_width, col_width[256], sheet_fmt, sheet_fmt2, col_fmt[256], col_fmt2[256], row_fmt, row_fmt2;
    char cell_text[257];
    SoRoutine so_rtns[65];
};

TEST(GetInfo, OutputTableOffsetIsWhereTheTableLies) {
    Answer a(2);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.written(), 2u);
    // The expected offset follows the pointer size of the build, so it is computed; only for
    // 4-byte pointers is there also a fixed number to hold.
    EXPECT_EQ(a.u16(), offsetof(LeadingFields, so_rtns));
    if (sizeof(void*) == 4) {
        EXPECT_EQ(a.u16(), 2632);
    }

    // The table really is there: binding fills it with SODummy, an install lands in its first slot.
    Sc5Proc* proc = api().AllocProc();
    // An empty file is enough, since nothing is read. A new record is all zero, so the dummies
    // seen after LocalUp were put there by the binding, and SetSoRtn is called only after it so
    // that the binding cannot overwrite the marker.
    TestFile file({});
    CharStream* stream = nullptr;
    api().LocalUp(file.handle(), &stream, proc);
    for (SoRoutine r : routine_slots(proc)) EXPECT_EQ(r, dummy());
    const SoRoutine marker = reinterpret_cast<SoRoutine>(static_cast<uintptr_t>(0x1234));
    api().SetSoRtn(1, marker, proc);
    EXPECT_EQ(routine_slots(proc)[0], marker);
    BlockFile* back = nullptr;
    // Unbinding needs the instance record, so it comes before FreeProc.
    api().LocalDown(stream, &back, proc);
    api().FreeProc(proc);
}

TEST(GetInfo, BuildStampsAreTerminatedTexts) {
    struct Case {
        uint16_t request;
        const char* text;
    };
    for (Case c : {Case{8, "Oct 12 1995"}, Case{9, "17:02:59"}}) {
        SCOPED_TRACE(c.request);
        Answer a(c.request);
        // The terminator counts as part of the answer: a text of 11 characters takes 12 bytes. As
        // the terminator is 0 and not the fill byte, written() includes it.
        const size_t n = std::strlen(c.text) + 1;
        EXPECT_EQ(a.result, 1);
        EXPECT_EQ(a.written(), n);
        EXPECT_EQ(std::memcmp(a.buf(), c.text, n), 0);
        EXPECT_EQ(a.buf()[n], kUntouched);
    }
}

// The answer is the 32-bit number 0x12345678 as the machine stores it: bytes 78 56 34 12 on a
// little-endian machine, 12 34 56 78 on a big-endian one.
TEST(GetInfo, RequestTwelveIsInMachineOrder) {
    const bool big = std::endian::native == std::endian::big;
    const uint8_t expected[4] = {static_cast<uint8_t>(big ? 0x12 : 0x78), static_cast<uint8_t>(big ? 0x34 : 0x56),
                                 static_cast<uint8_t>(big ? 0x56 : 0x34), static_cast<uint8_t>(big ? 0x78 : 0x12)};
    // Aligned for a 32-bit word, unlike the buffer in Answer, so this test says nothing about an
    // odd address for request 12.
    alignas(4) uint8_t buf[8];
    std::memset(buf, kUntouched, sizeof buf);
    EXPECT_EQ(api().GetInfo(buf, 12, 0), 1);
    EXPECT_EQ(std::memcmp(buf, expected, 4), 0);
    EXPECT_EQ(buf[4], kUntouched);
}

// Covers 0, the numbers just past the last known request 12, and the top of the range. A host can
// tell an unknown request by the result 0, and its buffer keeps what it held.
TEST(GetInfo, UnknownRequestsAnswerNothing) {
    for (uint16_t request : {uint16_t{0}, uint16_t{13}, uint16_t{14}, uint16_t{100}, uint16_t{65535}}) {
        SCOPED_TRACE(request);
        Answer a(request);
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(a.written(), 0u);
    }
}

TEST(Identification, OverlayRecordAndSignature) {
    const Sc5OverlayId* id = api().OverlayId;
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->id, 0x0582);
    EXPECT_EQ(id->flag, 0x79);
    EXPECT_STREQ(id->name, "SuperCalc 5");
    // Starts at the terminator and runs to the end of the field, because the string comparison
    // above stops at the terminator and would miss leftovers after it.
    for (size_t i = std::strlen("SuperCalc 5"); i < sizeof id->name; ++i) EXPECT_EQ(id->name[i], 0) << i;
    ASSERT_NE(api().Signature, nullptr);
    // 12 characters and two zero bytes make the 14. The zeros are spelled out because a comparison
    // by length does not stop at the first one.
    EXPECT_EQ(std::memcmp(api().Signature, "SuperCalc90b\0\0", 14), 0);
}

TEST(Stubs, ChangeNeitherArgumentsNorInstance) {
    Opened o(workbook_of({sheet_of({build::number_body(1)})}));
    Sc5Proc* proc = o.inst.proc();
    // Different patterns in the two buffers, so that a copy from one to the other would show as
    // well as a plain write.
    uint8_t a[64], b[64];
    std::memset(a, 0x11, sizeof a);
    std::memset(b, 0x22, sizeof b);
    const std::vector<uint8_t> before = record_bytes(proc);
    const auto w = [](const void* p) { return reinterpret_cast<SoWord>(p); };
    api().StreamClose(w(o.inst.stream()), w(proc));
    api().StreamReadRecord(w(a), w(b), w(proc));
    api().DoSpecial(w(o.inst.stream()), w(a), w(b), 0, 1, w(proc));
    api().GetSectionData(w(a), w(proc));
    api().SetSectionData(w(b), w(proc));
    // Compared before the workbook is read, since reading changes the record.
    EXPECT_EQ(record_bytes(proc), before);
    for (uint8_t x : a) EXPECT_EQ(x, 0x11);
    for (uint8_t x : b) EXPECT_EQ(x, 0x22);
    // The stream still reads the same afterwards.
    EXPECT_EQ(read_workbook(o.inst, 10), 1);
    EXPECT_EQ(calls_of(o.rec, SC5_SO_DATA_CELL).size(), 1u);
}

// ---- instances and save blocks ---------------------------------------------------------------------

TEST(InstanceRecord, AllocGivesZeroedRecordsAndFreeTakesNull) {
    for (int round = 0; round < 3; ++round) {
        Sc5Proc* proc = api().AllocProc();
        ASSERT_NE(proc, nullptr);
        for (uint8_t byte : record_bytes(proc)) ASSERT_EQ(byte, 0);
        // Leave the memory dirty for the next round's allocation to reuse.
        uint8_t save[20];
        // Nonzero bytes go in at both places a host can set directly, the save block and the user
        // words, so a reused block that was not cleared would fail the check in the next round.
        std::memset(save, 0xEE, sizeof save);
        api().SetData(save, proc);
        api().SetUser(~SoWord{0}, ~SoWord{0}, proc);
        api().FreeProc(proc);
    }
    // Has no result to check: the test passes if the call returns.
    api().FreeProc(nullptr);
}

TEST(InstanceRecord, SUAllocZeroesEveryByte) {
    for (uint32_t size : {1u, 20u, 4096u, 100000u}) {
        SCOPED_TRACE(size);
        for (int round = 0; round < 2; ++round) {
            // The caller owns the block and releases it with std::free below, so SUAlloc has to
            // take its memory from the matching C allocator.
            auto* p = static_cast<uint8_t*>(api().SUAlloc(size, 0));
            ASSERT_NE(p, nullptr);
            for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << i;
            std::memset(p, 0xFF, size);  // dirty, for the second round
            std::free(p);
        }
    }
}

TEST(SaveBlock, MovesTwentyBytesExactlyReservedIncluded) {
    Sc5Proc* proc = api().AllocProc();
    uint8_t in[21], out[33];
    // The values differ from byte to byte, 0xC1 to 0xD4 in the 20 bytes that are moved, so a
    // shifted, swapped or skipped byte shows. None of them equals the fill of the output buffer.
    for (int i = 0; i < 21; ++i) in[i] = static_cast<uint8_t>(0xC0 + i);
    std::memset(out, kUntouched, sizeof out);
    const std::vector<uint8_t> before = record_bytes(proc);

    api().SetData(in + 1, proc);  // unaligned host copies
    std::vector<uint8_t> after = record_bytes(proc);
    // The save block lies at the very start of the record, so the first 20 record bytes are
    // compared with the host's copy and the rest with the earlier snapshot.
    EXPECT_EQ(std::memcmp(after.data(), in + 1, 20), 0);
    EXPECT_TRUE(std::equal(after.begin() + 20, after.end(), before.begin() + 20)) << "wrote past the save block";

    api().GetData(out + 1, proc);
    EXPECT_EQ(std::memcmp(out + 1, in + 1, 20), 0);
    EXPECT_EQ(out[0], kUntouched);
    for (size_t i = 21; i < sizeof out; ++i) EXPECT_EQ(out[i], kUntouched) << i;
    api().FreeProc(proc);
}

// ---- output routine slots ----------------------------------------------------------------------------

SoRoutine marker(int number) { return reinterpret_cast<SoRoutine>(static_cast<uintptr_t>(0x10000 + number)); }

// An instance bound to an empty file for as long as the object lives. The destructor unbinds first
// and frees second, and the file member is destroyed only after the destructor body, so it is
// still there when LocalDown runs.
struct BoundProc {
    BoundProc() : proc(api().AllocProc()) { api().LocalUp(file.handle(), &stream, proc); }
    ~BoundProc() {
        BlockFile* back = nullptr;
        api().LocalDown(stream, &back, proc);
        api().FreeProc(proc);
    }
    TestFile file{{}};
    Sc5Proc* proc;
    CharStream* stream = nullptr;
};

TEST(SetSoRtn, SlotsRunInTheirOwnOrder) {
    BoundProc b;
    for (int n = 1; n <= SC5_SO_COUNT; ++n) api().SetSoRtn(static_cast<int16_t>(n), marker(n), b.proc);
    std::vector<int> order;
    // Number n sits in slot n - 1 except for three: slot 13 holds routine 15, slot 14 holds 16 and
    // slot 15 holds 14. The other tests index the table by these slots, 12 for the break and 15
    // for the data cell.
    for (int n = 1; n <= 13; ++n) order.push_back(n);
    order.insert(order.end(), {15, 16, 14});
    for (int n = 17; n <= SC5_SO_COUNT; ++n) order.push_back(n);
    const std::vector<SoRoutine> slots = routine_slots(b.proc);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(slots[i], marker(order[i])) << "slot " << i;
}

TEST(SetSoRtn, NumbersOutsideTheRangeChangeNothing) {
    BoundProc b;
    const std::vector<uint8_t> before = record_bytes(b.proc);
    // 0 and 66 lie just outside the valid range of 1 to 65, and the others are negative or at the
    // ends of the 16-bit type. An index computed from them without a range check would write
    // elsewhere in the record, which the comparison of the whole record catches.
    for (int n : {0, -1, 66, 32767, -32768}) api().SetSoRtn(static_cast<int16_t>(n), marker(1), b.proc);
    EXPECT_EQ(record_bytes(b.proc), before);
}

TEST(SetSoRtn, LaterInstallWinsAndNullRestoresTheDummy) {
    BoundProc b;
    api().SetSoRtn(SC5_SO_BREAK, marker(1), b.proc);
    api().SetSoRtn(SC5_SO_BREAK, marker(2), b.proc);
    EXPECT_EQ(routine_slots(b.proc)[12], marker(2));
    // Null is not stored as such: the slot gets the dummy back, so it always holds something that
    // can be called.
    api().SetSoRtn(SC5_SO_BREAK, nullptr, b.proc);
    EXPECT_EQ(routine_slots(b.proc)[12], dummy());
}

TEST(SetUser, WordsComeBackOnEveryOutputCall) {
    Opened o(workbook_of({sheet_of({build::number_body(1), long_text(letters(200))}), sheet_of({})}));
    EXPECT_EQ(read_workbook(o.inst, 10), 2);
    // Guards the next check, which would also hold if hardly any calls had been made. The long
    // text and the second sheet bring in more kinds of call.
    EXPECT_GT(o.rec.calls.size(), 20u);
    EXPECT_EQ(o.inst.bad_user_words(), 0u);
}

// ---- order and answer of the output calls -------------------------------------------------------------

// The routine numbers of a recording, with a break's kind after a colon.
std::vector<std::string> shape(const Recorder& rec) {
    std::vector<std::string> out;
    for (const OutputCall& c : rec.calls)
        out.push_back(std::to_string(c.routine) + (c.routine == SC5_SO_BREAK ? ":" + std::to_string(c.arg) : ""));
    return out;
}

TEST(OutputOrder, SectionThenCellsEachWithABreakThenTheSheetEnd) {
    Opened o(workbook_of({sheet_of({build::number_body(1), build::label_body('\'', "x")}),
                          sheet_of({build::number_body(2)})}));
    ASSERT_EQ(o.open_result, 0);
    EXPECT_EQ(read_workbook(o.inst, 10), 2);
    // These eight calls open each sheet and are repeated in full for the second one.
    const std::vector<std::string> section = {"26", "28", "20", "22", "22", "22", "24", "32"};
    std::vector<std::string> expected = section;
    // Break kind 4 follows each cell, kind 3 ends a sheet that has another after it, and kind 2
    // ends the last sheet. Hence 13:3 here and 13:2 at the very end.
    expected.insert(expected.end(), {"14", "13:4", "15", "13:4", "13:3"});
    expected.insert(expected.end(), section.begin(), section.end());
    expected.insert(expected.end(), {"14", "13:4", "13:2"});
    EXPECT_EQ(shape(o.rec), expected);
    for (const OutputCall& c : calls_of(o.rec, SC5_SO_SECTION_TYPE)) EXPECT_EQ(c.arg, 1u);
    for (const OutputCall& c : calls_of(o.rec, SC5_SO_DATE_BASE)) {
        EXPECT_EQ(c.arg, static_cast<uint32_t>(SC5_DATE_BASE));
        EXPECT_EQ(c.arg2, 1u);
    }
    for (const OutputCall& c : calls_of(o.rec, SC5_SO_BREAK)) EXPECT_EQ(c.arg2, 0u);
    for (const OutputCall& c : calls_of(o.rec, SC5_SO_QUERY)) EXPECT_EQ(c.arg, 1u);
}

TEST(OutputOrder, OnlyAnAnswerOfOneStopsTheRead) {
    struct Case {
        int32_t answer;
        size_t cells_per_read;
    };
    // The break after the first cell gets the answer. With 1 the single read ends there after one
    // cell; 0, 2 and -1 let it go on through all three, so the filter must compare with 1 and not
    // merely test for nonzero.
    for (Case c : {Case{1, 1}, Case{0, 3}, Case{2, 3}, Case{-1, 3}}) {
        SCOPED_TRACE(c.answer);
        Opened o(workbook_of({sheet_of({build::number_body(1), build::number_body(2), build::number_body(3)})}));
        o.rec.on_break = [&](const OutputCall&) { return c.answer; };
        o.inst.section();
        o.inst.read();
        EXPECT_EQ(calls_of(o.rec, SC5_SO_DATA_CELL).size(), c.cells_per_read);
    }
}

TEST(OutputOrder, StoppedReadsResumeWhereTheyStopped) {
    const build::Workbook wb = workbook_of(
        {sheet_of({build::number_body(1), long_text(letters(150)), build::error_body()}),
         sheet_of({build::label_body('\'', "z"), build::number_body(5)})});
    Opened whole(wb);
    read_workbook(whole.inst, 10);
    Opened stepped(wb);
    stepped.rec.on_break = [](const OutputCall&) { return SC5_STOP; };
    // Needs far more rounds than the unstopped run, because each read now ends at the next break.
    read_workbook(stepped.inst, 100);
    // Every read asks for the column range once; everything else is the same.
    const auto without_queries = [](const Recorder& rec) {
        Recorder copy;
        for (const OutputCall& c : rec.calls)
            if (c.routine != SC5_SO_QUERY) copy.calls.push_back(c);
        return copy.trace();
    };
    // Three cells, two cells and two sheet ends make 7. The text of 150 letters counts once
    // although it goes out in two pieces, 128 and 22, because there is no break between the
    // pieces.
    EXPECT_EQ(calls_of(stepped.rec, SC5_SO_QUERY).size(), 7u);  // one per cell and one per sheet end
    EXPECT_EQ(without_queries(stepped.rec), without_queries(whole.rec));
}

TEST(OutputOrder, WithoutABreakRoutineOneReadRunsTheSheetThrough) {
    Opened o(workbook_of({sheet_of({build::number_body(1), build::number_body(2), build::number_body(3)}),
                          sheet_of({build::number_body(4)})}));
    // The recorder would stop the read at the first cell if its break routine were still called.
    // Removing it must therefore give all three cells, and the read still ends with its sheet: the
    // cell of the second sheet is not delivered.
    o.rec.on_break = [](const OutputCall&) { return SC5_STOP; };
    api().SetSoRtn(SC5_SO_BREAK, nullptr, o.inst.proc());
    o.inst.section();
    o.inst.read();
    EXPECT_EQ(calls_of(o.rec, SC5_SO_DATA_CELL).size(), 3u);
    EXPECT_TRUE(calls_of(o.rec, SC5_SO_BREAK).empty());
}

// The filter looks the routines up once per binding: a routine installed or removed between two reads
// must be the one the next read calls, for the cells and for the breaks.
TEST(OutputOrder, ARoutineChangedBetweenReadsIsTheOneTheNextReadCalls) {
    Opened o(workbook_of({sheet_of({build::number_body(1), build::number_body(2), build::number_body(3)})}));
    o.rec.on_break = [](const OutputCall&) { return SC5_STOP; };
    o.inst.section();
    Sc5Proc* proc = o.inst.proc();
    // Slot 15 is the data cell's place. The recorder's routine is kept from here, before it is
    // removed, so that it can be put back.
    const SoRoutine data = routine_slots(proc)[15];
    o.inst.read();
    api().SetSoRtn(SC5_SO_DATA_CELL, nullptr, proc);
    // Cell 2 goes to the dummy and is not recorded, but the break after it still is and stops the
    // read. The next read therefore starts at cell 3, which gives the values 1 and 3 and two
    // breaks.
    o.inst.read();
    api().SetSoRtn(SC5_SO_DATA_CELL, data, proc);
    api().SetSoRtn(SC5_SO_BREAK, nullptr, proc);
    o.inst.read();
    std::vector<double> values;
    for (const OutputCall& c : calls_of(o.rec, SC5_SO_DATA_CELL)) values.push_back(sc5::test::value_of(c.data));
    EXPECT_EQ(values, (std::vector<double>{1, 3})) << o.rec.trace();
    EXPECT_EQ(calls_of(o.rec, SC5_SO_BREAK).size(), 2u) << "breaks after cells 1 and 2, none once removed";
}

TEST(TextPieces, PiecesOfAtMost128WithTheMoreFlag) {
    struct Piece {
        int routine;
        uint32_t count, more;
    };
    struct Case {
        size_t length;
        std::vector<Piece> pieces;
    };
    // The first piece goes to routine 15 and the rest to 16, and the flag is 1 only while more
    // follows. 200 letters give 128 with flag 1, then 72 with flag 0. The lengths 128 and 256 show
    // that an exact multiple ends with a full piece and no empty one after it.
    const std::vector<Case> cases = {
        {6, {{15, 6, 0}}},
        {127, {{15, 127, 0}}},
        {128, {{15, 128, 0}}},
        {129, {{15, 128, 1}, {16, 1, 0}}},
        {200, {{15, 128, 1}, {16, 72, 0}}},
        {256, {{15, 128, 1}, {16, 128, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text = letters(c.length);
        Opened o(workbook_of({sheet_of({long_text(text)})}));
        read_workbook(o.inst, 10);
        std::vector<OutputCall> got;
        std::string joined;
        for (const OutputCall& call : o.rec.calls) {
            if (call.routine != SC5_SO_TEXT_CELL && call.routine != SC5_SO_MORE_TEXT) continue;
            got.push_back(call);
            joined += call.text;
        }
        // Stops the test on a different count, as the loop below indexes both lists with the same
        // number.
        ASSERT_EQ(got.size(), c.pieces.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].routine, c.pieces[i].routine) << i;
            EXPECT_EQ(got[i].arg, c.pieces[i].count) << i;
            EXPECT_EQ(got[i].arg2, c.pieces[i].more) << i;
        }
        EXPECT_EQ(joined, text);
    }
}

// ---- cell records --------------------------------------------------------------------------------------

TEST(CellRecords, NumberCellCarriesTheFileBytesOfItsDouble) {
    for (double v : {1.5, -2.25e10, 0.0, 1e-300, 123456.789}) {
        SCOPED_TRACE(v);
        Opened o(workbook_of({sheet_of({build::number_body(v)})}));
        read_workbook(o.inst, 10);
        const std::vector<OutputCall> cells = calls_of(o.rec, SC5_SO_DATA_CELL);
        ASSERT_EQ(cells.size(), 1u);
        const DataCell& d = cells[0].data;
        Bytes file_order;
        // The expected bytes come from the same helper family that builds the workbook, not from
        // the double in memory, so the comparison also holds on a machine with another byte order.
        build::put_double(file_order, v);
        EXPECT_EQ(d.rec_size, 32);
        EXPECT_EQ(d.cell_kind, SC5_CELL_NUMBER);
        EXPECT_EQ(std::memcmp(d.value, file_order.data(), 8), 0);
        EXPECT_EQ(d.value_aux, 0);
        // Four zero bytes serve all three comparisons; each takes only as many as its padding
        // field has.
        const uint8_t zero[4] = {};
        EXPECT_EQ(std::memcmp(d.pad6, zero, 2), 0);
        EXPECT_EQ(std::memcmp(d.pad18, zero, 2), 0);
        EXPECT_EQ(std::memcmp(d.pad28, zero, 4), 0);
    }
}

TEST(CellRecords, EmptyAndErrorCellsCarryNothingButTheirFields) {
    build::SheetSpec sheet;
    build::RowSpec row;
    row.cells.push_back({0, false, build::error_body(8)});
    // The gap at column 1 is delivered as an empty cell of its own, which makes three calls from
    // two stored cells.
    row.cells.push_back({2, false, build::error_body(22)});  // column 1 stays empty
    sheet.rows.push_back(row);
    Opened o(workbook_of({sheet}));
    read_workbook(o.inst, 10);
    const std::vector<OutputCall> cells = calls_of(o.rec, SC5_SO_DATA_CELL);
    ASSERT_EQ(cells.size(), 3u);
    const uint16_t kinds[] = {SC5_CELL_ERROR, SC5_CELL_EMPTY, SC5_CELL_ERROR};
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        DataCell expected{};
        expected.rec_size = 32;
        expected.cell_kind = kinds[i];
        // An error cell's alignment is copied from the record itself, so it is not tested here.
        // The comparison of the whole record still requires 0 for an empty cell's alignment and
        // for the other fields, so the error codes 8 and 22 must not appear in it.
        expected.alignment = kinds[i] == SC5_CELL_ERROR ? cells[i].data.alignment : uint16_t{0};
        EXPECT_EQ(std::memcmp(&cells[i].data, &expected, sizeof expected), 0) << cells[i].describe();
    }
}

TEST(CellRecords, TextAndColumnRecordsAreZeroFilled) {
    Opened o(workbook_of({sheet_of({build::label_body('\'', "abc"), long_text(letters(140))})}));
    read_workbook(o.inst, 10);
    const std::vector<OutputCall> texts = calls_of(o.rec, SC5_SO_TEXT_CELL);
    // The 140 letters go out as 128 and 12, but the second piece uses the routine for further
    // text, so there are two text cell calls and not three.
    ASSERT_EQ(texts.size(), 2u);
    for (const OutputCall& t : texts) {
        EXPECT_EQ(t.text_cell.rec_size, 6);
        EXPECT_EQ(t.text_cell.reserved, 0);
    }
    const std::vector<OutputCall> columns = calls_of(o.rec, SC5_SO_COLUMN);
    // Without any column call the loop below would check nothing and the test would pass.
    ASSERT_FALSE(columns.empty());
    for (const OutputCall& c : columns) {
        EXPECT_EQ(c.column.reserved, 0u);
        for (size_t i = std::strlen(c.column.name); i < sizeof c.column.name; ++i)
            EXPECT_EQ(c.column.name[i], 0) << c.describe();
    }
}

}  // namespace
}  // namespace sc5::testing
