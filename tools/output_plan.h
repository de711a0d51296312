// output_plan.h - where each input's output goes, decided before anything is converted.
#pragma once

#include "input_tree.h"
#include "options.h"
#include "output_target.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sc5view {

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
