// options.h - the command line of sc5view.
#pragma once

#include "column_names.h"
#include "formats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sc5view {

struct Options {
    Format format = Format::Text;       // --format, else what the -o extension names, else text
    std::vector<int> sheets;            // --sheet, from 1 as the headings number sheets, sorted; empty: all
    ColumnRange columns;
    std::optional<std::string> output;  // -o: a file, a folder, or - for standard output
    std::optional<std::string> filter;  // --filter: another filter build
    std::optional<std::string> manifest;  // --manifest: one JSON line per input, written at the end
    std::optional<std::string> name_template;  // --name: the file names in an output folder
    bool recursive = false;             // -r: folders among the inputs are walked
    bool no_clobber = false;            // --no-clobber: an existing output file is never replaced
    CsvStyle csv;
    std::optional<unsigned> width;      // --width: the text grid's page width (0: unlimited)
    unsigned jobs = 0;                  // -j: 0 means one worker per core
    uint64_t stop_every = 4096;         // cells the filter delivers before the host stops it and resumes
    bool guard_formulas = false;        // --guard-formulas: texts a spreadsheet would take for formulas get a '
    bool info = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;

    // Exactly one sheet was asked for, so a one-stream format holds the whole result.
    bool one_sheet() const { return sheets.size() == 1; }
    bool wants_sheet(int index) const;  // `index` from 0
};

// Parses argv; throws UsageError with a one-line reason.
Options parse_options(int argc, char** argv);

std::string help_text();

}  // namespace sc5view
