// test_formats.cpp - the table of output formats as the command line reads it: each format is found
// by its name and by each of its extensions, and no name or extension leads to two formats.
#include "exit_status.h"
#include "formats.h"
#include "options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace sc5view {
namespace {

// Runs parse_options over the rows of output_formats() and checks that names and extensions lead
// back to the same row. The helper adds a program name and one input, so a test passes only its
// options. The last test splits the refusal message into words and compares them with the table as
// sets, whatever their order.
Options parsed(std::vector<std::string> args) {
    args.insert(args.begin(), "sc5view");
    args.push_back("book.cal");
    // The pointers lead into the strings of args, so they are collected after both insertions,
    // which may move the strings.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return parse_options(static_cast<int>(argv.size()), argv.data());
}

TEST(FormatTable, EveryNameAndExtensionChoosesItsFormat) {
    for (const FormatInfo& f : output_formats()) {
        EXPECT_EQ(parsed({"--format", f.name}).format, f.format) << f.name;
        EXPECT_EQ(format_info(f.format).name, f.name);
        for (std::string_view ext : f.extensions) {
            if (ext.empty()) continue;
            const std::string upper = "OUT" + std::string(ext);  // extensions are case-insensitive
            for (const std::string& file : {"out" + std::string(ext), upper})
                EXPECT_EQ(parsed({"-o", file}).format, f.format) << file;
        }
    }
}

TEST(FormatTable, NamesAndExtensionsAreEachOneFormats) {
    std::set<std::string> names, extensions;
    for (const FormatInfo& f : output_formats()) {
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_FALSE(f.extensions[0].empty()) << f.name << " has no extension of its own";
        for (std::string_view ext : f.extensions) {
            if (!ext.empty()) {
                EXPECT_TRUE(extensions.insert(std::string(ext)).second) << ext;
            }
        }
        EXPECT_EQ(f.available == nullptr, f.built_without == nullptr) << f.name;
    }
}

// The words of `list` parted by `separator`.
std::set<std::string> words(std::string_view list, std::string_view separator) {
    std::set<std::string> out;
    // A search that finds no separator gives npos, which min turns into the end of the list. For
    // "a b" and a space, at goes 0, 2, 4 and the loop ends; an empty list gives one empty word.
    for (size_t at = 0; at <= list.size();) {
        const size_t end = std::min(list.find(separator, at), list.size());
        out.insert(std::string(list.substr(at, end - at)));
        at = end + separator.size();
    }
    return out;
}

TEST(FormatTable, AnUnknownExtensionIsRefusedWithTheTablesFormats) {
    std::set<std::string> names, extensions;
    for (const FormatInfo& f : output_formats()) {
        names.insert(f.name);
        for (std::string_view ext : f.extensions)
            if (!ext.empty()) extensions.insert(std::string(ext));
    }
    try {
        parsed({"-o", "out.xsl"});
        FAIL() << "out.xsl was taken";
    } catch (const UsageError& e) {
        const std::string_view message = e.what();
        const size_t open = message.find('('), close = message.find(')'), named = message.find("--format ");
        // A missing parenthesis is npos, the largest size_t, and fails the ordering; a missing
        // "--format " would pass it, hence the last condition.
        ASSERT_TRUE(open < close && close < named && named != std::string_view::npos) << message;
        EXPECT_EQ(words(message.substr(open + 1, close - open - 1), " "), extensions) << message;
        // Skips the 9 characters of "--format "; the names must run to the end of the message, or
        // the last word differs.
        EXPECT_EQ(words(message.substr(named + 9), ", "), names) << message;
    }
}

}  // namespace
}  // namespace sc5view
