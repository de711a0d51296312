// convert.h - one input through the filter into its output.
#pragma once

#include "input_record.h"
#include "options.h"
#include "sqlite_database.h"
#include "output_plan.h"
#include "stdout_document.h"

#include "sc5host.h"

#include <atomic>
#include <memory>
#include <string>

namespace sc5view {

struct ConvertContext {
    const Options& options;
    std::shared_ptr<sc5::FilterLibrary> filter;
    const std::atomic<bool>* cancel = nullptr;
    StdoutDocument* stdout_document = nullptr;  // where Stdout targets write
    unsigned page_width = 0;                    // the text grid's column pages on standard output (0: one page)
    bool input_headings = false;                // the trace puts a heading before each input
    bool digest = false;                        // the manifest wants sizes and SHA-256 of inputs and outputs
    SqliteDatabase* database = nullptr;         // --format sqlite: the batch's database
};

// Converts `input` into `target` with a filter instance of its own, and says in `record` what became
// of it. Throws ConvertError with a one-line reason that does not name the input; whatever it wrote to
// files is then removed (a damaged workbook, Exit::Damaged, is written as far as it could be read).
void convert_input(const std::string& input, const Target& target, const ConvertContext& context,
                   InputRecord& record);

}  // namespace sc5view
