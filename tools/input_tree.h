// input_tree.h - the inputs of a run: the files named, and with -r every regular file of the folders
// named, found in a walk that follows a symlink to a folder only once.
#pragma once

#include "exit_status.h"
#include "options.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sc5view {

struct InputEntry {
    std::string path;                   // as given, or the folder as given joined with the names found
    std::filesystem::path mirror;       // with -r: the folder its outputs go in below -o DIR/
    bool found_in_folder = false;       // found by the walk of a folder rather than named
    std::optional<Exit> problem;        // the walk could not take it (a symlink loop, an unreadable
    std::string problem_message;        // folder or entry): reported as this input's failure
};

// The inputs of `o`: each named file as it is; with o.recursive, each named folder walked, its
// entries in name order, every regular file (by what a symlink leads to) an input, whatever its name.
// A folder that the walk has already entered (a symlink loop, or two ways to one folder) is not entered
// again but reported; so is an entry that cannot be read.
std::vector<InputEntry> expand_inputs(const Options& o);

// The folder below -o DIR/ that the outputs of `path` go in under -r: the path's folders as given,
// without a root, "." or "..", so that inputs of the same name in different folders stay apart.
std::filesystem::path mirror_folder(const std::string& path);

}  // namespace sc5view
