// output_plan.h - where each input's output goes, decided before anything is converted.
#pragma once

#include "input_tree.h"
#include "options.h"

#include <filesystem>
#include <string>
#include <vector>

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

struct Plan {
    std::vector<Target> targets;  // one per input, in order
    bool to_stdout = false;       // outputs share standard output, so inputs go one at a time
    // Standard output gets each input's output only once it has converted completely (machine-read
    // formats, where a cut document would be taken for a whole one); text and trace stream.
    bool stage_stdout = false;
    StdoutJoin join = StdoutJoin::Concatenate;
    std::filesystem::path folder;  // the output folder, when outputs go into one; empty otherwise
    // The folders below `folder` that mirrored inputs (-r) write into, each once, outermost first.
    std::vector<std::filesystem::path> subfolders;
};

// The name an input is shown and its outputs are named by: its file name, "stdin" for -.
std::string input_name(const std::string& input);

// The file name of an output of `stem` by the name template `name` (--name, else the default):
// {stem}, {sheet} (the sheet numbers, from 1, joined by commas) and {ext} (the format's extension
// without its dot) replaced. Throws UsageError for a template the names cannot come from.
std::string expand_name(const std::string& name, const std::string& stem, const std::string& sheet,
                        const std::string& ext);

// Throws UsageError for options that name no possible output (several files without a folder, csv
// of several inputs or xlsx to standard output, two inputs with the same output, an output that is an
// input, standard input twice). Creates nothing.
Plan plan_outputs(const Options& options, const std::vector<InputEntry>& inputs);

// The folder of the plan and its subfolders, created when missing; the folders it made, outermost
// first. Throws ConvertError(Output) when one cannot be created.
std::vector<std::filesystem::path> create_output_folder(const Plan& plan);
// Removes those of `made` that are still empty (every input failed), innermost first.
void remove_if_empty(const std::vector<std::filesystem::path>& made);

}  // namespace sc5view
