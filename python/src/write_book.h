// write_book.h - a stored workbook written in one of sc5view's output formats, by the writer the
// format table makes for it, into a file that appears only once it is complete.
#pragma once

#include "stored_book.h"

#include "formats.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace sc5py {

struct WriteRequest {
    sc5view::Format format = sc5view::Format::Text;
    std::string path;   // the file to write
    std::string input;  // the input as it was given, "-" for one held in memory (sc5view's standard input)
    // The sheets (from 0) the end of the file ended, and the cells it cut on them, as the read found
    // them: the writers' documents end with the report of them.
    std::vector<int> cut_sheets;
    std::map<int, std::string> cut_cells;
    std::optional<unsigned> width;  // text: the page width of the grid, none for unlimited
    bool guard_formulas = false;    // csv
    sc5view::CsvStyle csv;
};

// Writes `sheets`, each as the filter delivered it. Throws Failure: Usage for a format that cannot
// be written from stored sheets (or a CSV of several sheets, or a bad SOURCE_DATE_EPOCH), Output when
// the file cannot be written; whatever was written of it is then removed.
void write_book(const std::vector<std::shared_ptr<const StoredSheet>>& sheets, const WriteRequest& request);

// The formats write_book can write: every format of the table whose writer takes sheets, not the
// filter's calls.
bool writable_from_sheets(const sc5view::FormatInfo& format);

// Those formats as the package lists them: name, extensions (its own first), whether a file holds
// one sheet only, whether this build has it.
using FormatEntry = std::tuple<std::string, std::vector<std::string>, bool, bool>;
std::vector<FormatEntry> writable_formats();

// A request for the format of that name (as sc5view's --format names it). Throws Failure(Usage) for
// a name of no format the package writes.
WriteRequest write_request(const std::string& path, const std::string& format, const std::string& input,
                           std::optional<unsigned> width, bool guard_formulas, const sc5view::CsvStyle& csv);

}  // namespace sc5py
