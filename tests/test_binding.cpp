// Binding an instance to a host file: VwLocalUp wraps the handle in a new stream and resets every output
// routine; VwLocalDown gives the very handle back, unclosed. Then the host core's own pieces that every
// other test relies on: the Instance, read_workbook's loop and the text form of an output call.
#include <bit>
#include <filesystem>

#include "frame_fixture.h"

namespace sc5::testing {
namespace {

// A made-up address, different for each routine number. It is only stored and compared here, so it
// need not point at a function.
SoRoutine marker(int n) { return reinterpret_cast<SoRoutine>(static_cast<uintptr_t>(0x20000 + n)); }

TEST(LocalUp, ResetsEveryRoutineButKeepsTheUserWords) {
    Sc5Proc* proc = api().AllocProc();
    // Filling each slot with something other than the dummy makes a slot that the reset skips show
    // up below.
    for (int n = 1; n <= SC5_SO_COUNT; ++n) api().SetSoRtn(static_cast<int16_t>(n), marker(n), proc);
    api().SetUser(0x1111, 0x2222, proc);
    TestFile file({1, 2, 3});
    CharStream* stream = nullptr;
    api().LocalUp(file.handle(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    for (SoRoutine r : routine_slots(proc)) EXPECT_EQ(r, dummy());
    EXPECT_EQ(user_words(proc), (std::pair<SoWord, SoWord>{0x1111, 0x2222}));
    EXPECT_EQ(stream->block, file.handle());
    EXPECT_EQ(api().CharTell(stream), 0u);
    // Binding alone must not touch the host file: the new stream stands at position 0 without a
    // read, seek or tell having been made.
    EXPECT_EQ(file.calls(FileOp::Read) + file.calls(FileOp::Seek) + file.calls(FileOp::Tell), 0u);
    BlockFile* back = nullptr;
    api().LocalDown(stream, &back, proc);
    api().FreeProc(proc);
}

TEST(LocalDown, GivesTheSameHandleBackStillOpen) {
    TestFile file({10, 20, 30, 40});
    file.set_logging(true);
    Recorder rec;
    Instance inst(filter(), file.handle(), rec);
    // Fetching a byte makes the stream use the file first, so the handle is given back after real
    // reading and not just after binding.
    fetch(inst.stream());
    BlockFile* back = inst.unbind();
    EXPECT_EQ(back, file.handle());
    // The first unbind gives the handle up, so a second one has nothing left to return.
    EXPECT_EQ(inst.unbind(), nullptr);
    EXPECT_FALSE(file.closed());
    for (const FileCall& c : file.log()) EXPECT_NE(c.op, FileOp::Close);
    uint8_t buf[4];
    uint16_t got = 0;
    // The handle must still work for its owner. Seeking to offset 1 of the four-byte file and
    // asking for 4 bytes yields the remaining 3, starting with 20.
    EXPECT_EQ(api().BlockSeek(back, 1, 0), 0);
    EXPECT_EQ(api().BlockRead(back, buf, 4, &got), 0);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(buf[0], 20);
}

TEST(LocalUp, EachBindingHasItsOwnStream) {
    TestFile a({1}), b({2});
    Recorder ra, rb;
    Instance ia(filter(), a.handle(), ra), ib(filter(), b.handle(), rb);
    EXPECT_NE(ia.stream(), ib.stream());
    // Reading the two streams in turn gives each file's own byte, so neither stream shares a
    // buffer or position with the other.
    EXPECT_EQ(fetch(ia.stream()), 1);
    EXPECT_EQ(fetch(ib.stream()), 2);
}

// ---- the Instance of the host core -------------------------------------------------------------------

TEST(HostInstance, InstallsOnlyTheRoutinesAskedFor) {
    const build::Workbook wb = workbook_of({sheet_of({build::number_body(1)})});
    Opened only_cells(wb, {SC5_SO_DATA_CELL, SC5_SO_BREAK});
    read_workbook(only_cells.inst, 10);
    for (const OutputCall& c : only_cells.rec.calls)
        EXPECT_TRUE(c.routine == SC5_SO_DATA_CELL || c.routine == SC5_SO_BREAK) << c.describe();
    // Without this count the loop above would also pass if nothing had been recorded at all.
    EXPECT_EQ(calls_of(only_cells.rec, SC5_SO_DATA_CELL).size(), 1u);

    TestFile file(wb.build());
    Recorder rec;
    // A number that is no output routine is refused in the constructor, before anything is read.
    EXPECT_THROW(Instance(filter(), file.handle(), rec, {SC5_SO_BREAK, 17}), std::invalid_argument);
}

TEST(HostInstance, QueryIsAnsweredAndRecordedWithTheRangeUsed) {
    const build::Workbook wb = workbook_of({sheet_of({build::number_body(1), build::number_body(2),
                                                      build::number_body(3)})});
    Opened o(wb);
    // The range packs the first column in the low 16 bits and the last in the high 16. Here both
    // are 1, so one of the three cells is delivered, and the recorded query must hold this answer.
    o.rec.range = SC5_RANGE(1, 1);
    read_workbook(o.inst, 10);
    const std::vector<OutputCall> queries = calls_of(o.rec, SC5_SO_QUERY);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].arg2 & 0xFFFF, 1u);
    EXPECT_EQ(queries[0].arg2 >> 16, 1u);
    EXPECT_EQ(calls_of(o.rec, SC5_SO_DATA_CELL).size(), 1u);
}

TEST(ReadWorkbook, RereadsStoppedSheetsAndGivesUpAfterMaxReads) {
    const build::Workbook wb = workbook_of({sheet_of({build::number_body(1), build::number_body(2)}),
                                            sheet_of({build::number_body(3)}), sheet_of({})});
    Opened o(wb);
    // Stopping at each break 4 limits a read to one cell, and a further read is needed to reach
    // the sheet's end. The sheets with two, one and no cells therefore take 3, 2 and 1 reads,
    // while the result and the end breaks count 3 sheets.
    o.rec.on_break = [](const OutputCall&) { return SC5_STOP; };
    EXPECT_EQ(read_workbook(o.inst), 3);
    EXPECT_EQ(o.inst.last_end_break(), SC5_BREAK_LAST_SHEET);
    EXPECT_EQ(o.inst.end_breaks(), 3u);

    Opened limited(wb);
    limited.rec.on_break = [](const OutputCall&) { return SC5_STOP; };
    EXPECT_THROW(read_workbook(limited.inst, 2), std::runtime_error);  // sheet 0 needs three reads
}

// ---- the text form of an output call --------------------------------------------------------------------

TEST(Describe, EveryFieldAsANumberAndTheDoubleInFileOrder) {
    OutputCall cell;
    cell.routine = SC5_SO_DATA_CELL;
    cell.data.rec_size = 32;
    cell.data.cell_kind = 4;
    cell.data.display_type = 2;
    // Printed in decimal: 1 * 65536 + 2 * 256 + 3 = 66051. The value bytes are printed in file
    // order instead, so the text is the same on machines of either byte order.
    cell.data.display_flags = 0x10203;
    cell.data.display_detail = 3;
    cell.data.alignment = 1;
    const uint8_t value[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    std::memcpy(cell.data.value, value, 8);
    EXPECT_EQ(cell.describe(),
              "14 data_cell size=32 kind=4 type=2 pad6=0000 flags=66051 detail=3 align=1 aux=0 pad18=0000 "
              "value=000000000000f83f pad28=00000000");

    OutputCall text;
    text.routine = SC5_SO_MORE_TEXT;
    text.arg = 5;
    text.arg2 = 0;
    // The explicit length keeps all six characters. The quote, the backslash and the two
    // unprintable bytes come out as \x escapes, so a quote inside the text cannot be taken for its
    // end.
    text.text = std::string("a\"b\\\x01\xff", 6);
    EXPECT_EQ(text.describe(), "16 more_text count=5 more=0 text=\"a\\x22b\\x5c\\x01\\xff\"");

    OutputCall query;
    query.routine = SC5_SO_QUERY;
    query.arg = 1;
    query.arg2 = SC5_RANGE(2, 300);
    EXPECT_EQ(query.describe(), "32 query request=1 first=2 last=300");

    OutputCall column;
    column.routine = SC5_SO_COLUMN;
    column.column.width = 9;
    // The name is shown up to its NUL, while name_bytes also shows the x behind it (78), so
    // leftover bytes in the field stay visible.
    std::memcpy(column.column.name, "AB\0x", 4);
    EXPECT_EQ(column.describe().substr(0, 41), "22 column reserved=0 width=9 name=\"AB\" na");
    EXPECT_NE(column.describe().find("name_bytes=41420078"), std::string::npos);
}

TEST(Describe, EqualCallsAndOnlyThoseCompareEqual) {
    OutputCall a;
    a.routine = SC5_SO_TEXT_CELL;
    a.text = "x";
    OutputCall b = a;
    EXPECT_TRUE(a == b);
    b.text_cell.alignment = 2;
    EXPECT_FALSE(a == b);
    b = a;
    // The call is a text cell, yet a padding byte of its data record makes it unequal: the
    // comparison covers the records that the routine does not use as well.
    b.data.pad28[3] = 1;
    EXPECT_FALSE(a == b);
}

TEST(DefaultFilterPath, FindsTheBuildTreesFilterByItsSoname) {
    // The test binary lives in tests/ beside filter/ in the build tree.
    const std::filesystem::path path = default_filter_path();
    // The file name is held against the soname and the directory against SC5_FILTER_PATH, whose
    // own file name plays no part.
    EXPECT_EQ(path.filename(), filter_soname());
    EXPECT_EQ(path.parent_path(), std::filesystem::path(SC5_FILTER_PATH).parent_path());
    EXPECT_NO_THROW(FilterLibrary::load(path.string()));
}

}  // namespace
}  // namespace sc5::testing
