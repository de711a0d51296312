// writers.h - the output formats, each a SheetWriter (the trace is an OutputSink of its own).
#pragma once

#include "input_record.h"
#include "output_files.h"
#include "formats.h"
#include "output_target.h"
#include "sheet.h"

#include "sc5host.h"

#include <cstdio>
#include <memory>
#include <string>

namespace sc5view {

// Each sheet under a heading, as a grid with the column names and widths of its description;
// `follows_output`: a blank line first, to part it from what stands before it in the stream. A sheet
// wider than `page_width` characters (0: unlimited) is split into column pages, one after another.
std::unique_ptr<SheetWriter> make_text_writer(FILE* out, std::string title, bool follows_output = false,
                                              unsigned page_width = 0);
// RFC 4180: all sheets' rows to `single` when it is set (one sheet asked for), else each sheet to its
// own file of `target`, created through `files`. `guard_formulas`: texts a spreadsheet would read as
// formulas get a ' in front. `style`: line ends, delimiter, byte-order mark.
std::unique_ptr<SheetWriter> make_csv_writer(FILE* single, const Target& target, OutputFiles& files,
                                             bool guard_formulas = false, const CsvStyle& style = CsvStyle{});
// One JSON document: every non-empty cell with its kind, value, raw bytes, display description and
// alignment, ended by the status of `record` (when given), which the caller settles before finish().
// `one_line`: the document on one line, for JSON lines.
std::unique_ptr<SheetWriter> make_json_writer(FILE* out, std::string file_name,
                                              const InputRecord* record = nullptr, bool one_line = false);
// One worksheet per sheet into the xlsx package at `path`, written in constant memory; its document
// properties name sc5view and `source_name`, the input's file name.
std::unique_ptr<SheetWriter> make_xlsx_writer(const std::string& path, const std::string& source_name);
// One table per sheet into the OpenDocument spreadsheet at `path`, written in constant memory.
std::unique_ptr<SheetWriter> make_ods_writer(const std::string& path);
// Each sheet's columns and widths, rows, non-empty cells and date base; as text, or as one JSON
// document ended by the status of `record`, which the caller settles before finish().
std::unique_ptr<SheetWriter> make_info_writer(FILE* out, std::string title, const InputRecord& record,
                                              bool json = false);
// Takes what it is given and writes nothing: the trace needs the assembler's answers only.
std::unique_ptr<SheetWriter> make_null_writer();

// Every output call, query included, as one describe() line, passed on to `inner` for the answers.
std::unique_ptr<sc5::OutputSink> make_trace_sink(FILE* out, sc5::OutputSink& inner);

// Whether this build can write xlsx.
bool xlsx_available();
// Whether this build can write ods.
bool ods_available();

}  // namespace sc5view
