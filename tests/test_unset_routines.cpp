// Hosts that install only some output routines, or none: every slot left as it was bound (or set back
// to the do-nothing routine) must act as a routine that answers 0, through every entry point. The
// do-nothing routine takes no arguments, so the filter must not call it through another routine's
// type; the sanitized build (function-type check) catches any such call in these tests.
#include "frame_fixture.h"

#include <algorithm>

namespace sc5::testing {
namespace {

// Two sheets with every kind of output: numbers, a long text in pieces, labels, an error, a row format.
build::Workbook every_kind_of_cell() {
    build::SheetSpec first = sheet_of({build::number_body(1.5), long_text(letters(200)),
                                       build::label_body('\'', "fill"), build::error_body()});
    first.rows[0].code = 0x22;
    build::SheetSpec second = sheet_of({build::display_text_body("shown"), build::number_body(-2)});
    return workbook_of({first, second}, 2, 4);
}

// The save block after each step of a whole read that goes through every entry point: open, then per
// sheet the description, a save point, the read, and a return to the save point with a second read.
struct Steps {
    std::vector<int32_t> results;
    std::vector<std::vector<uint8_t>> saves;
};

std::vector<uint8_t> save_bytes(const Instance& inst) {
    const Sc5Save s = inst.save();
    const auto* p = reinterpret_cast<const uint8_t*>(&s);
    return std::vector<uint8_t>(p, p + sizeof s);
}

Steps walk_every_entry_point(Instance& inst, int sheets) {
    Steps steps;
    auto step = [&](int32_t result) {
        steps.results.push_back(result);
        steps.saves.push_back(save_bytes(inst));
    };
    step(inst.open());
    for (int sheet = 0; sheet < sheets; ++sheet) {
        step(inst.section());
        step(inst.tell());
        const Sc5Save point = inst.save();
        step(inst.read());
        inst.restore(point);
        step(inst.seek());
        step(inst.read());
    }
    return steps;
}

std::vector<OutputCall> calls_of_routines(const Recorder& rec, const std::vector<int16_t>& routines) {
    std::vector<OutputCall> out;
    for (const OutputCall& c : rec.calls)
        if (std::find(routines.begin(), routines.end(), c.routine) != routines.end()) out.push_back(c);
    return out;
}

}  // namespace

// With breaks answered 0 a full host reads each sheet through in one read, as a host without a break
// routine does; every step must leave the same save block and result as with all ten routines.
TEST(UnsetRoutines, AHostWithoutRoutinesGoesThroughEveryEntryPointAsAFullHost) {
    const build::Workbook wb = every_kind_of_cell();
    Opened full(wb);
    Opened none(wb, {});
    const Steps want = walk_every_entry_point(full.inst, 2);
    const Steps got = walk_every_entry_point(none.inst, 2);
    EXPECT_EQ(got.results, want.results);
    EXPECT_EQ(got.saves, want.saves);
    EXPECT_TRUE(none.rec.calls.empty());
    EXPECT_EQ(calls_of(full.rec, SC5_SO_BREAK).back().arg, static_cast<uint32_t>(SC5_BREAK_LAST_SHEET));
}

// A host that installs a few routines gets exactly the calls of those routines a full host gets.
TEST(UnsetRoutines, AHostWithAFewRoutinesGetsExactlyTheirCalls) {
    const build::Workbook wb = every_kind_of_cell();
    Opened full(wb);
    walk_every_entry_point(full.inst, 2);
    const std::vector<std::vector<int16_t>> subsets = {
        {SC5_SO_DATA_CELL, SC5_SO_BREAK},
        {SC5_SO_TEXT_CELL, SC5_SO_MORE_TEXT},
        {SC5_SO_MORE_TEXT},
        {SC5_SO_COLUMNS_BEGIN, SC5_SO_COLUMN, SC5_SO_COLUMNS_END},
        {SC5_SO_SECTION_TYPE, SC5_SO_DATE_BASE, SC5_SO_QUERY},
    };
    for (const std::vector<int16_t>& routines : subsets) {
        Opened few(wb, routines);
        walk_every_entry_point(few.inst, 2);
        EXPECT_EQ(few.rec.calls, calls_of_routines(full.rec, routines)) << "routines from " << routines[0];
    }
}

// The do-nothing routine installed by its own address, or restored by a null install, is the same as
// a slot never set.
TEST(UnsetRoutines, TheDoNothingRoutineInstalledByHandIsNotCalled) {
    const build::Workbook wb = every_kind_of_cell();
    Opened full(wb);
    const Steps want = walk_every_entry_point(full.inst, 2);
    Opened cleared(wb, {SC5_SO_DATA_CELL});
    for (int16_t n : filter_routines()) {
        if (n == SC5_SO_DATA_CELL) continue;
        api().SetSoRtn(n, n % 2 ? dummy() : nullptr, cleared.inst.proc());
    }
    const Steps got = walk_every_entry_point(cleared.inst, 2);
    EXPECT_EQ(got.saves, want.saves);
    EXPECT_EQ(cleared.rec.calls, calls_of_routines(full.rec, {SC5_SO_DATA_CELL}));
}

}  // namespace sc5::testing
