// test_page_setup.cpp - the printed width of a sheet as its rows come, and the page setup chosen from
// it at the edges of a portrait page, a landscape page and the smallest legible scale.
#include "page_setup.h"

#include <gtest/gtest.h>

#include <vector>

namespace sc5view {
namespace {

// Letter paper less 0.7 inches a side, in points: 511.2 portrait, 691.2 landscape; 538.1 is the widest
// that the portrait width holds at 95%, 864 the widest that the landscape width holds at 80%.
TEST(PageSetup, ChosenAtTheEdgesOfThePagesAndTheLegibleScale) {
    const struct {
        double points;
        PageSetup page;
    } cases[] = {
        {0, {false, true, false}},
        {511.2, {false, true, false}},
        {538.1, {false, true, false}},
        {538.2, {true, true, false}},
        {691.2, {true, true, false}},
        {864, {true, true, false}},
        {864.1, {true, false, true}},
        {8448, {true, false, true}},
    };
    for (const auto& c : cases) {
        const PageSetup got = page_setup(c.points);
        EXPECT_EQ(got.landscape, c.page.landscape) << c.points;
        EXPECT_EQ(got.fit_to_width, c.page.fit_to_width) << c.points;
        EXPECT_EQ(got.headings, c.page.headings) << c.points;
    }
}

Cell text(std::string s, uint16_t alignment = kAlignLeft) {
    Cell c;
    c.kind = CellKind::Text;
    c.text = std::move(s);
    c.alignment = alignment;
    return c;
}

Cell number() {
    Cell c;
    c.kind = CellKind::Number;
    return c;
}

// Columns B to D of widths 10, 1 and 20 (75, 12 and 145 points), after column A at the default width.
SheetLayout three_columns() {
    SheetLayout layout;
    layout.columns = {{"A", 9}, {"B", 10}, {"C", 1}, {"D", 20}};
    layout.first = 1;
    layout.last = 3;
    return layout;
}

TEST(PrintedWidth, ReachesTheLastCellOrTheEndOfATextThatRunsOn) {
    const std::string thirty(30, 'x');  // 215 points as a text
    const struct {
        const char* what;
        std::vector<Cell> cells;
        double points;
    } cases[] = {
        {"no cell", {Cell{}, Cell{}, Cell{}}, 0},
        {"a number in B", {number(), Cell{}, Cell{}}, 64 + 75},
        {"a number in D", {Cell{}, Cell{}, number()}, 64 + 75 + 12 + 145},
        {"an empty text in D", {Cell{}, Cell{}, text("")}, 0},
        {"a short text in B", {text("abc"), Cell{}, Cell{}}, 64 + 75},
        {"a long text in B runs on", {text(thirty), Cell{}, Cell{}}, 64 + 215},
        {"a long text in D runs on", {Cell{}, Cell{}, text(thirty)}, 64 + 75 + 12 + 215},
        {"a right-aligned one stays", {text(thirty, kAlignRight), Cell{}, Cell{}}, 64 + 75},
        {"a repeating one runs on too", {text(thirty, kAlignRepeat), Cell{}, Cell{}}, 64 + 215},
        // From the middle of C (64 + 75 + 6), half of the text's 215 to the right.
        {"a centred one runs on half", {Cell{}, text(thirty, kAlignCentre), Cell{}}, 64 + 75 + 6 + 107.5},
    };
    for (const auto& c : cases) {
        PrintedWidth width(three_columns());
        width.row(c.cells);
        EXPECT_DOUBLE_EQ(width.points(), c.points) << c.what;
    }
}

TEST(PrintedWidth, IsTheWidestOfItsRows) {
    PrintedWidth width(three_columns());
    width.row(std::vector<Cell>{text(std::string(30, 'x')), Cell{}, Cell{}});
    width.row(std::vector<Cell>{number(), Cell{}, Cell{}});
    EXPECT_DOUBLE_EQ(width.points(), 64 + 215);
}

TEST(PrintedWidth, OfASheetWithoutColumnsIsZero) {
    PrintedWidth width;
    width.row({});
    EXPECT_DOUBLE_EQ(width.points(), 0);
}

}  // namespace
}  // namespace sc5view
