// test_xlsx_error_results.cpp - the streaming mark of error results: the same output whatever the
// pieces the worksheet arrives in, cells split across pieces included, and nothing else touched.
#include "xlsx_error_results.h"

#include <gtest/gtest.h>

#include <string>

namespace sc5view {
namespace {

// Feeds a worksheet to ErrorResultMarker in pieces and compares the joined output with the
// expected text. A1 and D1, with the formula NA(), change from t="str" to t="e". C1 has the same
// result from another formula and stays, as does B1, whose escaped text only imitates such a cell.
const std::string kSheet =
    R"(<row r="1"><c r="A1" s="2" t="str"><f>NA()</f><v>#N/A</v></c><c r="B1" t="inlineStr"><is><t>)"
    R"(t="str"&gt;&lt;f&gt;NA()&lt;/f&gt;&lt;v&gt;#N/A&lt;/v&gt;</t></is></c>)"
    R"(<c r="C1" t="str"><f>A1</f><v>#N/A</v></c><c r="D1" t="str"><f>NA()</f><v>#N/A</v></c></row>)";
const std::string kMarked =
    R"(<row r="1"><c r="A1" s="2" t="e"><f>NA()</f><v>#N/A</v></c><c r="B1" t="inlineStr"><is><t>)"
    R"(t="str"&gt;&lt;f&gt;NA()&lt;/f&gt;&lt;v&gt;#N/A&lt;/v&gt;</t></is></c>)"
    R"(<c r="C1" t="str"><f>A1</f><v>#N/A</v></c><c r="D1" t="e"><f>NA()</f><v>#N/A</v></c></row>)";

TEST(ErrorResultMarker, MarksErrorFormulasOnlyInPiecesOfAnySize) {
    // Size 1 splits the sheet between every two characters; the last size passes it whole.
    for (size_t piece = 1; piece <= kSheet.size(); ++piece) {
        ErrorResultMarker marker;
        std::string out;
        for (size_t at = 0; at < kSheet.size(); at += piece) out += marker.feed(kSheet.data() + at, std::min(piece, kSheet.size() - at));
        // The output is complete only with what finish returns, added after the last feed.
        out += marker.finish();
        ASSERT_EQ(out, kMarked) << "pieces of " << piece;
    }
}

TEST(ErrorResultMarker, LeavesASheetWithoutErrorsAsItIs) {
    ErrorResultMarker marker;
    const std::string plain = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";
    std::string out = marker.feed(plain.data(), plain.size());
    out += marker.finish();
    EXPECT_EQ(out, plain);
}

}  // namespace
}  // namespace sc5view
