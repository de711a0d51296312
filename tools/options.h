// options.h - the command line of sc5view.
#pragma once

#include "column_names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sc5view {

enum class Format { Text, Csv, Json, Xlsx, Ods, Trace };

struct Options {
    Format format = Format::Text;
    std::optional<int> sheet;           // from 1, as the headings number sheets
    ColumnRange columns;
    std::optional<std::string> output;  // -o: a file, or a folder
    std::optional<std::string> filter;  // --filter: another filter build
    unsigned jobs = 0;                  // -j: 0 means one worker per core
    uint64_t stop_every = 4096;         // cells the filter delivers before the host stops it and resumes
    bool info = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;
};

// Parses argv; throws UsageError with a one-line reason.
Options parse_options(int argc, char** argv);

const char* format_name(Format f);
// File name extension of a format's output, with its dot.
const char* format_extension(Format f);

std::string help_text();

}  // namespace sc5view
