// formats.h - every output format of sc5view in one table: its names, where its output can go, how
// several inputs share standard output, whether this build has it, and the writer that makes it.
// The options, the output plan, the conversion and the version line all read this table, so that a
// new format is one row of it.
#pragma once

#include "input_record.h"
#include "output_files.h"
#include "output_target.h"
#include "sheet.h"

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sc5view {

class SqliteDatabase;

enum class Format { Text, Csv, Json, Jsonl, Xlsx, Ods, Sqlite, Trace };

// How CSV records are written: line ends, the field delimiter, a byte-order mark.
struct CsvStyle {
    bool crlf = true;       // --crlf (the default, RFC 4180) or --lf
    char delimiter = ',';   // --delimiter C, --tsv for a tab
    bool bom = false;       // --bom: a UTF-8 byte-order mark first, for spreadsheets that want one
};

// Where a format's output can be written.
enum class Destination {
    Stream,    // any file or standard output, written as the workbook is read
    File,      // a whole file (a ZIP package): standard output takes one input's, when it is no terminal
    Database,  // one database file (-o FILE) that every input of the run writes into
};

// What a writer is made from: the conversion's options and target, with the stream of a one-stream
// output opened only when the writer asks for it.
struct WriterSetup {
    const Target& target;
    std::optional<unsigned> width;  // --width: the text grid's page width in a file
    bool guard_formulas;            // --guard-formulas
    const CsvStyle& csv;
    OutputFiles& files;
    std::function<FILE*()> stream;  // the target's file, or this input's part of standard output
    const std::string& input;       // as given
    const std::string& name;        // as shown: its file name, "stdin" for -
    unsigned page_width;            // the text grid's column pages on standard output (0: one page)
    const InputRecord& record;
    SqliteDatabase* database;       // Destination::Database: the run's database
};

struct FormatInfo {
    Format format;
    const char* name;  // as --format names it
    // The extension of its files, with its dot, first; then further ones -o FILE is known by ("" pads).
    std::array<std::string_view, 3> extensions;
    Destination destination;
    // A stream holds one sheet: several sheets are one file each, in a folder.
    bool one_sheet_per_stream;
    // Standard output gets an input's output only once it has converted completely (machine-read
    // formats, where a cut document would be taken for a whole one).
    bool staged;
    // How the outputs of several inputs share standard output; none: they cannot. JsonArray joins
    // only several inputs, one input's document stands alone.
    std::optional<StdoutJoin> join;
    // Its writer takes the filter's output calls themselves, through a sink of its own (see
    // make_trace_sink), and the cells go to the writer made below, which writes nothing.
    bool takes_calls;
    bool (*available)();        // whether this build has it; nullptr: always
    const char* built_without;  // what a build without it lacks
    std::unique_ptr<SheetWriter> (*make)(const WriterSetup&);
};

// Every format, in the order --help and the messages list them.
std::span<const FormatInfo> output_formats();
const FormatInfo& format_info(Format f);

// The name --format knows it by.
const char* format_name(Format f);
// The extension of a format's files, with its dot.
const char* format_extension(Format f);
// Whether this build can write `f`.
bool format_available(Format f);
// Why it cannot: "this sc5view was built without ...: --format NAME is not available".
std::string unavailable_message(Format f);

}  // namespace sc5view
