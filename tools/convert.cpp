// convert.cpp - opens the input as a host file, binds a filter instance to it, checks that it is a
// worksheet, streams it through the cell assembler into the chosen writer and commits the outputs.
#include "convert.h"

#include "cell_assembler.h"
#include "exit_status.h"
#include "workbook_reader.h"
#include "writers.h"

#include <filesystem>
#include <system_error>

namespace sc5view {

namespace {

std::string display_name(const std::string& input) { return std::filesystem::path(input).filename().string(); }

// Where a writer that writes one stream goes: standard output, or a new file of `files`.
FILE* stream_for(const Target& target, OutputFiles& files) {
    return target.kind == Target::Kind::File ? files.create(target.path) : stdout;
}

std::unique_ptr<SheetWriter> make_writer(const Options& o, const std::string& input, const Target& target,
                                         OutputFiles& files) {
    if (o.info) return make_info_writer(stdout, input);
    switch (o.format) {
    case Format::Text: return make_text_writer(stream_for(target, files), display_name(input), target.follows_output);
    case Format::Csv:
        return make_csv_writer(target.kind == Target::Kind::SheetFiles ? nullptr : stream_for(target, files), target,
                               files);
    case Format::Json: return make_json_writer(stream_for(target, files), display_name(input));
    case Format::Xlsx: return make_xlsx_writer(files.create_named(target.path));
    case Format::Ods: return make_ods_writer(files.create_named(target.path));
    case Format::Trace: return make_null_writer();
    }
    return make_null_writer();
}

AssemblySettings assembly_settings(const Options& o, const std::atomic<bool>* cancel) {
    AssemblySettings s;
    s.range = o.columns;
    if (o.info) s.range = ColumnRange{1, 0};  // no column: the filter passes over every sheet's cells
    if (o.sheet) s.only_sheet = *o.sheet - 1;
    s.stop_every = o.stop_every;
    s.cancel = cancel;
    return s;
}

void check_reads(const sc5::PosixFile& file) {
    if (file.failure()) throw ConvertError(Exit::Input, "read error: " + file.failure().message());
}

}  // namespace

void convert_input(const std::string& input, const Target& target, const ConvertContext& context) {
    const Options& o = context.options;
    std::unique_ptr<sc5::PosixFile> file;
    try {
        file = sc5::PosixFile::open_path(input);
    } catch (const std::system_error& e) {
        throw ConvertError(Exit::Input, "cannot open: " + e.code().message());
    }

    // Declared before the writer, so that a writer that fails is gone before its files are removed.
    OutputFiles files;
    std::unique_ptr<SheetWriter> writer = make_writer(o, input, target, files);
    CellAssembler assembler(*writer, assembly_settings(o, context.cancel));
    std::unique_ptr<sc5::OutputSink> trace;
    if (o.format == Format::Trace && !o.info) trace = make_trace_sink(stream_for(target, files), assembler);
    sc5::OutputSink& sink = trace ? *trace : static_cast<sc5::OutputSink&>(assembler);

    sc5::Instance instance(context.filter, file->handle(), sink);
    uint8_t file_info[SC5_FILE_INFO_SIZE] = {};
    const int32_t opened = instance.open(file_info);
    check_reads(*file);
    if (opened != 0) throw ConvertError(Exit::NotWorksheet, "not a SuperCalc 5 worksheet");

    int sheets = 0;
    try {
        sheets = stream_workbook(instance, assembler, context.cancel);
    } catch (const StreamInterrupted& e) {
        throw ConvertError(Exit::Interrupted, e.what());
    }
    check_reads(*file);
    if (o.sheet && *o.sheet > sheets)
        throw ConvertError(Exit::NoSuchSheet, "no sheet " + std::to_string(*o.sheet) + ": the workbook has " +
                                                  std::to_string(sheets) + (sheets == 1 ? " sheet" : " sheets"));
    writer->finish();
    if (target.kind == Target::Kind::Stdout || o.info) flush_stdout();
    files.commit();
}

}  // namespace sc5view
