// test_empty_workbook.cpp - a workbook of no sheet, finished as soon as it is begun, still makes a
// package its readers open: every part well-formed XML; the xlsx workbook with the one empty sheet its
// format requires, the ods spreadsheet with no table, which its format allows.
#include "writers.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace sc5view {
namespace {

namespace fs = std::filesystem;

// Every part of the ZIP package at `path`, by name.
std::map<std::string, std::string> package_parts(const fs::path& path) {
    std::map<std::string, std::string> parts;
    int err = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!zip) {
        ADD_FAILURE() << path << " does not open as a ZIP package: libzip error " << err;
        return parts;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
        std::string bytes(st.size, '\0');
        zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(f, bytes.data(), st.size), static_cast<zip_int64_t>(st.size)) << st.name;
        zip_fclose(f);
        parts[st.name] = bytes;
    }
    zip_close(zip);
    return parts;
}

// The elements named `name` (its local name, in any namespace; none: every element) in the XML
// document `xml`; -1 when it is not well-formed.
int count_elements(const std::string& xml, const char* name = nullptr) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!doc) return -1;
    int count = 0;
    const std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE && (!name || xmlStrcmp(node->name, BAD_CAST name) == 0)) ++count;
            walk(node->children);
        }
    };
    walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return count;
}

TEST(EmptyWorkbook, EachPackageIsWholeWithTheSheetsItsFormatRequires) {
    const struct {
        const char* format;
        std::function<std::unique_ptr<SheetWriter>(const std::string&)> make;
        const char* book_part;  // the part that lists the sheets
        const char* sheet_element;
        int sheets;
        std::map<const char*, int> sheet_part;  // the one sheet's part: its elements counted
    } cases[] = {
        {"xlsx", [](const std::string& p) { return make_xlsx_writer(p, "book.cal"); }, "xl/workbook.xml", "sheet", 1,
         {{"cols", 0}, {"row", 0}, {"c", 0}}},
        {"ods", [](const std::string& p) { return make_ods_writer(p); }, "content.xml", "table", 0, {}},
    };
    const fs::path dir = fs::temp_directory_path() / ("sc5view-empty-workbook-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const fs::path path = dir / (std::string("book.") + c.format);
        c.make(path.string())->finish();
        const std::map<std::string, std::string> parts = package_parts(path);
        ASSERT_TRUE(parts.count(c.book_part));
        for (const auto& [name, bytes] : parts) {
            if (name.ends_with(".xml") || name.ends_with(".rels")) {
                EXPECT_GT(count_elements(bytes), 0) << name;
            }
        }
        EXPECT_EQ(count_elements(parts.at(c.book_part), c.sheet_element), c.sheets);
        if (c.sheets == 1) {
            const auto sheet = parts.find("xl/worksheets/sheet1.xml");
            ASSERT_NE(sheet, parts.end());
            for (const auto& [element, count] : c.sheet_part)
                EXPECT_EQ(count_elements(sheet->second, element), count) << element;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace sc5view
