// test_xlsx_parts.cpp - the pieces of the xlsx package that its readers are least forgiving about: the
// string escapes, the package date from SOURCE_DATE_EPOCH, and file names made fit for XML.
#include "exit_status.h"
#include "package_date.h"
#include "xlsx_parts.h"
#include "xlsx_text.h"

#include <gtest/gtest.h>

#include <string>

namespace sc5view {
namespace {

std::string escaped(std::string_view utf8) {
    std::string out;
    append_xlsx_text(utf8, out);
    return out;
}

TEST(XlsxText, EscapesWhatAReaderWouldReadOtherwise) {
    const struct {
        std::string text, written;
    } cases[] = {
        {"plain text", "plain text"},
        {"a < b & c > d", "a &lt; b &amp; c &gt; d"},
        // A literal escape sequence keeps its underscore, so it is not read as the character it names.
        {"_x0041_", "_x005F_x0041_"},
        {"x_x00e9_y_X0041_", "x_x005F_x00e9_y_X0041_"},
        {"__x0041__", "__x005F_x0041__"},
        {"_x004_ _x00G1_ _x0041", "_x004_ _x00G1_ _x0041"},
        {"snake_case_name", "snake_case_name"},
        // Control characters XML cannot hold, as the format's escape; tab and line feed as they are.
        {std::string("a\x01" "b\x1F" "c\x00" "d", 7), "a_x0001_b_x001F_c_x0000_d"},
        {"a\tb\nc", "a\tb\nc"},
        {"a\rb", "a&#13;b"},
        {"Caf\xC3\xA9 \xE2\x98\xBA", "Caf\xC3\xA9 \xE2\x98\xBA"},
    };
    for (const auto& c : cases) EXPECT_EQ(escaped(c.text), c.written) << c.text;
}

TEST(XlsxText, KeepsSpacesWhereAReaderWouldTrimThem) {
    const struct {
        const char* text;
        bool preserve;
    } cases[] = {
        {"", false}, {"a b c", false}, {" a", true}, {"a ", true}, {"a  b", true},
        {"a\tb", true}, {"a\nb", true}, {"\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(xlsx_text_needs_preserve(c.text), c.preserve) << '"' << c.text << '"';
}

TEST(PackageDate, SourceDateEpochOrTheFirstZipDate) {
    const struct {
        const char* value;
        uint16_t dos_date, dos_time;
    } cases[] = {
        {nullptr, 0x0021, 0},                                     // 1980-01-01 00:00:00
        {"", 0x0021, 0},                                          // set empty: as not set
        {"0", 0x0021, 0},                                         // before 1980: the first date
        {"1700000000", (43 << 9) | (11 << 5) | 14, (22 << 11) | (13 << 5) | 10},  // 2023-11-14 22:13:20
        {"1700000001", (43 << 9) | (11 << 5) | 14, (22 << 11) | (13 << 5) | 10},  // 2-second steps
        {"4354819198", (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},  // 2107-12-31 23:59:58
        {"9999999999", (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},  // after 2107: the last
    };
    for (const auto& c : cases) {
        const PackageDate d = package_date_of(c.value);
        EXPECT_EQ(d.dos_date, c.dos_date) << (c.value ? c.value : "unset");
        EXPECT_EQ(d.dos_time, c.dos_time) << (c.value ? c.value : "unset");
        EXPECT_EQ(d.epoch.has_value(), c.value && *c.value) << (c.value ? c.value : "unset");
    }
    EXPECT_EQ(w3c_date_time(*package_date_of("1700000000").epoch), "2023-11-14T22:13:20Z");
    for (const char* bad : {"now", "-1", "1.5", "17e8", " 1", "253402300800", "99999999999999999999"}) {
        try {
            package_date_of(bad);
            ADD_FAILURE() << bad << " was taken";
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.code(), Exit::Usage) << bad;
        }
    }
}

TEST(XmlSafeUtf8, ReplacesWhatXmlCannotHold) {
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"budget.cal", "budget.cal"},
        {"Caf\xC3\xA9.cal", "Caf\xC3\xA9.cal"},
        {"Caf\xE9.cal", "Caf\xEF\xBF\xBD.cal"},             // code page byte, not UTF-8
        {"a\x01" "b", "a\xEF\xBF\xBD" "b"},                 // a control character
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xE2\x98", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // cut short
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_safe_utf8(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace sc5view
