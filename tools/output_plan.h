// output_plan.h - where each input's output goes, decided before anything is converted.
#pragma once

#include "options.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sc5view {

struct Target {
    enum class Kind {
        Stdout,      // standard output
        File,        // one file: `path`
        SheetFiles,  // one file per sheet in the folder `path`, named <stem>.sheet<N>.csv
    };
    Kind kind = Kind::Stdout;
    std::filesystem::path path;
    std::string stem;
    bool follows_output = false;  // Stdout: an earlier input's output stands before this one's

    // The file of sheet `index` (from 0) for SheetFiles.
    std::filesystem::path sheet_file(int index) const;
};

struct Plan {
    std::vector<Target> targets;  // one per input, in order
    bool to_stdout = false;       // outputs share standard output, so inputs go one at a time
};

// Throws UsageError for options that name no possible output (csv of every sheet or xlsx without -o,
// -o naming a file for many inputs, two inputs with the same output, an output that is an input) and
// ConvertError(Output) when the output folder cannot be created.
Plan plan_outputs(const Options& options);

}  // namespace sc5view
