// Column pages of the text grid: which columns share a page, and what a page's lines hold.
#include "grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc5view {
namespace {

SheetLayout layout_of(const std::vector<uint32_t>& widths) {
    SheetLayout layout;
    const char* names[] = {"A", "B", "C", "D", "E", "F"};
    for (size_t i = 0; i < widths.size(); ++i) layout.columns.push_back(Column{names[i], widths[i]});
    layout.first = 0;
    layout.last = static_cast<unsigned>(widths.size() - 1);
    return layout;
}

std::vector<std::pair<unsigned, unsigned>> pages_of(const SheetLayout& layout, unsigned width) {
    std::vector<std::pair<unsigned, unsigned>> out;
    for (const GridPage& p : grid_pages(layout, width)) out.emplace_back(p.first, p.last);
    return out;
}

using Pages = std::vector<std::pair<unsigned, unsigned>>;

TEST(GridPages, AsManyColumnsToAPageAsFit) {
    // Row numbers take 6 characters, each column its width and one space before it but the first.
    const SheetLayout four = layout_of({10, 10, 10, 10});  // 6 + 10 + 11 + 11 + 11 = 49
    struct Case {
        unsigned width;
        Pages pages;
    };
    const Case cases[] = {
        {0, {{0, 3}}},                          // unlimited: one page
        {49, {{0, 3}}},                         // exactly wide enough
        {48, {{0, 2}, {3, 3}}},                 // one character short
        {27, {{0, 1}, {2, 3}}},                 // 6 + 10 + 11
        {16, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, // one column a page
        {5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},  // too narrow for any column: still one each
    };
    for (const Case& c : cases) EXPECT_EQ(pages_of(four, c.width), c.pages) << "width " << c.width;
}

TEST(GridPages, ARangeIsPagedWithinItselfAndNoColumnsGiveNoPage) {
    SheetLayout layout = layout_of({10, 30, 10, 10});
    layout.first = 1;
    layout.last = 3;
    EXPECT_EQ(pages_of(layout, 40), (Pages{{1, 1}, {2, 3}}));
    layout.first = 1;
    layout.last = 0;
    EXPECT_TRUE(grid_pages(layout, 40).empty());
}

TEST(GridPages, EachPageHasItsHeadingsRowNumbersAndCells) {
    const SheetLayout layout = layout_of({4, 4, 4});
    std::vector<Cell> cells(3);
    cells[0].kind = CellKind::Text;
    cells[0].text = "a long text";  // runs on over B and C when they are on its page
    cells[2].kind = CellKind::Text;
    cells[2].text = "c";
    const GridPage first{0, 1}, second{2, 2};
    EXPECT_EQ(grid_heading(layout, first), std::string(7, ' ') + "A    B");
    EXPECT_EQ(grid_heading(layout, second), std::string(7, ' ') + "C");
    // Cut at the edge of its page, since the page after it goes on with other columns.
    EXPECT_EQ(grid_row(layout, 0, cells, first), "    1 a long te");
    EXPECT_EQ(grid_row(layout, 0, cells, second), "    1 c");
    // On one page the whole row is the grid of before.
    EXPECT_EQ(grid_row(layout, 0, cells, GridPage{0, 2}), grid_row(layout, 0, cells));
    cells[2].kind = CellKind::Empty;
    EXPECT_EQ(grid_row(layout, 0, cells, GridPage{1, 2}), "    1");
    EXPECT_EQ(grid_row(layout, 0, cells), "    1 a long text");  // past the last column: whole
}

}  // namespace
}  // namespace sc5view
