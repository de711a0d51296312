// output_target.h - where one input's output goes: standard output, a file, or a file per sheet.
#pragma once

#include <filesystem>
#include <string>

namespace sc5view {

struct Target {
    enum class Kind {
        Stdout,      // standard output
        File,        // one file: `path`
        SheetFiles,  // one file per sheet in the folder `path`, named by `name` with the sheet's number
    };
    Kind kind = Kind::Stdout;
    std::filesystem::path path;
    std::string stem;
    std::string name;             // SheetFiles: the name template, its {sheet} still in it
    bool follows_output = false;  // Stdout: an earlier input's output stands before this one's
    // A one-stream CSV without --sheet: a workbook of several sheets cannot be written to it.
    bool one_sheet_only = false;

    // The file of sheet `index` (from 0) for SheetFiles.
    std::filesystem::path sheet_file(int index) const;
};

// How the outputs of several inputs share standard output, so that it carries one document per run.
enum class StdoutJoin {
    Concatenate,  // text and trace: one after another, each under its heading
    JsonArray,    // json of several inputs: one array of workbooks
    JsonLines,    // jsonl: one workbook per line
};

// The name an input is shown and its outputs are named by: its file name, "stdin" for -.
std::string input_name(const std::string& input);

// The file name of an output of `stem` by the name template `name` (--name, else the default):
// {stem}, {sheet} (the sheet numbers, from 1, joined by commas) and {ext} (the format's extension
// without its dot) replaced. Throws UsageError for a template the names cannot come from.
std::string expand_name(const std::string& name, const std::string& stem, const std::string& sheet,
                        const std::string& ext);

}  // namespace sc5view
