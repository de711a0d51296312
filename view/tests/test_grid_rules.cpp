// test_grid_rules.cpp - the grid's rules for one row from the conformance file that every renderer's
// tests read (tests/conformance/grid_rules.tsv): each case's cells laid out in its widths must give its
// line.
#include "grid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace sc5view {
namespace {

// One data line of the file. widths and cells pair up by index, and line is the expected text
// without the row number.
struct Case {
    int line_number = 0;
    std::vector<unsigned> widths;
    std::vector<Cell> cells;
    std::string line;
};

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    // getline drops an empty part after the last separator. A case whose expected line is empty
    // ends in a tab, and without this it would have two fields and be rejected.
    if (!s.empty() && s.back() == sep) parts.emplace_back();
    return parts;
}

// The double's bytes as the filter hands them over: least significant first.
void put_value(DataCell& data, double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // Shifting the number, not copying its memory, gives the same bytes on a host of either byte
    // order: 1.0 puts 0xF0 in value[6] and 0x3F in value[7].
    for (int i = 0; i < 8; ++i) data.value[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// A token is a kind letter, an alignment digit, one character that is skipped, then the content; a
// lone dot is an empty cell. So N1, a separator and 2.5 make the number 2.5 with alignment 1.
Cell cell_of(const std::string& token) {
    Cell cell;
    if (token == ".") return cell;
    if (token.size() < 2) throw std::runtime_error("bad cell '" + token + "'");
    cell.alignment = static_cast<uint16_t>(token[1] - '0');
    const std::string rest = token.size() > 3 ? token.substr(3) : std::string();
    switch (token[0]) {
    case 'T':
        cell.kind = CellKind::Text;
        cell.text = rest;
        break;
    case 'N':
        cell.kind = CellKind::Number;
        cell.data.rec_size = sizeof(DataCell);
        cell.data.cell_kind = SC5_CELL_NUMBER;
        cell.data.alignment = cell.alignment;
        put_value(cell.data, std::strtod(rest.c_str(), nullptr));
        break;
    case 'E':
        cell.kind = CellKind::Error;
        cell.data.rec_size = sizeof(DataCell);
        cell.data.cell_kind = SC5_CELL_ERROR;
        cell.data.alignment = cell.alignment;
        break;
    default: throw std::runtime_error("bad cell '" + token + "'");
    }
    return cell;
}

std::vector<Case> read_cases(const char* path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::vector<Case> cases;
    std::string text;
    // Skipped lines count too, so the numbers in messages match the file.
    for (int n = 1; std::getline(in, text); ++n) {
        if (text.empty() || text[0] == '#') continue;
        const std::vector<std::string> fields = split(text, '\t');
        if (fields.size() != 3) throw std::runtime_error("line " + std::to_string(n) + ": not three fields");
        Case c;
        c.line_number = n;
        for (const std::string& w : split(fields[0], ' ')) c.widths.push_back(static_cast<unsigned>(std::stoul(w)));
        for (const std::string& token : split(fields[1], '|')) c.cells.push_back(cell_of(token));
        if (c.cells.size() != c.widths.size())
            throw std::runtime_error("line " + std::to_string(n) + ": cells and widths differ in number");
        c.line = fields[2];
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(GridRules, EveryCaseOfTheConformanceFile) {
    const std::vector<Case> cases = read_cases(SC5_GRID_RULES);
    // Without this a file holding only comments would pass with nothing compared.
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        SheetLayout layout;
        for (unsigned w : c.widths) layout.columns.push_back(Column{"", w});
        layout.first = 0;
        layout.last = static_cast<unsigned>(c.widths.size() - 1);
        // The row index 0 prints as 1, right-aligned in five characters; a space follows only when
        // the row shows something, so an expected c becomes four spaces, 1, a space and c.
        const std::string expected = c.line.empty() ? "    1" : "    1 " + c.line;
        EXPECT_EQ(grid_row(layout, 0, c.cells), expected) << "grid_rules.tsv line " << c.line_number;
    }
}

}  // namespace
}  // namespace sc5view
