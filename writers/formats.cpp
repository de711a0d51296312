// formats.cpp - the table of output formats, with the writer each row makes.
#include "formats.h"

#include "sqlite_database.h"
#include "writers.h"

namespace sc5view {

namespace {

// On standard output the width is page_width, where 0 means one page; in a file it is --width, and
// 0 when that was not given.
std::unique_ptr<SheetWriter> text_writer(const WriterSetup& s) {
    const bool to_stdout = s.target.kind == Target::Kind::Stdout;
    return make_text_writer(s.stream(), s.name, s.target.follows_output,
                            to_stdout ? s.page_width : s.width.value_or(0));
}

// A null stream makes the CSV writer create and close one file per sheet through s.files.
// s.stream() is then not called, so no single output is opened beside them. With a stream, all
// sheets go into it one after another.
std::unique_ptr<SheetWriter> csv_writer(const WriterSetup& s) {
    FILE* single = s.target.kind == Target::Kind::SheetFiles ? nullptr : s.stream();
    return make_csv_writer(single, s.target, s.files, s.guard_formulas, s.csv);
}

std::unique_ptr<SheetWriter> json_writer(const WriterSetup& s) { return make_json_writer(s.stream(), s.input, &s.record); }
std::unique_ptr<SheetWriter> json_lines_writer(const WriterSetup& s) {
    return make_json_writer(s.stream(), s.input, &s.record, true);
}

// Creates its file from the target's path instead of calling s.stream(), as the format is written
// as a whole file.
std::unique_ptr<SheetWriter> xlsx_writer(const WriterSetup& s) {
    return make_xlsx_writer(s.files.create_named(s.target.path), s.name);
}

std::unique_ptr<SheetWriter> ods_writer(const WriterSetup& s) { return make_ods_writer(s.files.create_named(s.target.path)); }

// s.database is dereferenced unchecked, so it must be set whenever this row's writer is made.
std::unique_ptr<SheetWriter> database_writer(const WriterSetup& s) {
    return s.database->writer(s.record.index, s.record);
}

// The cells are dropped here because the trace output comes from the filter's calls, which
// takes_calls routes to a sink.
std::unique_ptr<SheetWriter> no_writer(const WriterSetup&) { return make_null_writer(); }

constexpr const char* kZipLibraries = "libzip and libxml2";

using D = Destination;
using J = StdoutJoin;
constexpr std::nullopt_t kNoJoin = std::nullopt;

// name, extensions, destination, one sheet per stream, staged, join, takes calls, available, built without, writer
const FormatInfo kFormats[] = {
    {Format::Text, "text", {".txt"}, D::Stream, false, false, J::Concatenate, false, nullptr, nullptr, text_writer},
    {Format::Csv, "csv", {".csv", ".tsv"}, D::Stream, true, true, kNoJoin, false, nullptr, nullptr, csv_writer},
    {Format::Json, "json", {".json"}, D::Stream, false, true, J::JsonArray, false, nullptr, nullptr, json_writer},
    {Format::Jsonl, "jsonl", {".jsonl"}, D::Stream, false, true, J::JsonLines, false, nullptr, nullptr, json_lines_writer},
    {Format::Xlsx, "xlsx", {".xlsx"}, D::File, false, false, kNoJoin, false, xlsx_available, kZipLibraries, xlsx_writer},
    {Format::Ods, "ods", {".ods"}, D::File, false, false, kNoJoin, false, ods_available, kZipLibraries, ods_writer},
    {Format::Sqlite, "sqlite", {".sqlite", ".db", ".sqlite3"}, D::Database, false, false, kNoJoin, false, nullptr,
     nullptr, database_writer},
    {Format::Trace, "trace", {".trace"}, D::Stream, false, false, J::Concatenate, true, nullptr, nullptr, no_writer},
};

}  // namespace

// The span views a static table, so it stays valid after the call.
std::span<const FormatInfo> output_formats() { return kFormats; }

// Matches on the format field, so the order of the rows need not follow the enum.
const FormatInfo& format_info(Format f) {
    for (const FormatInfo& i : kFormats)
        if (i.format == f) return i;
    return kFormats[0];  // every Format has its row
}

const char* format_name(Format f) { return format_info(f).name; }

// data() ends in a NUL only because the table's extensions are string literals; a view of part of
// a longer string would break this.
const char* format_extension(Format f) { return format_info(f).extensions[0].data(); }

bool format_available(Format f) {
    const FormatInfo& i = format_info(f);
    // A null function means always available, so it is tested before the call.
    return !i.available || i.available();
}

// For Xlsx this gives "this sc5view was built without libzip and libxml2: --format xlsx is not
// available"; a row with no library text says "it" instead.
std::string unavailable_message(Format f) {
    const FormatInfo& i = format_info(f);
    return std::string("this sc5view was built without ") + (i.built_without ? i.built_without : "it") +
           ": --format " + i.name + " is not available";
}

}  // namespace sc5view
