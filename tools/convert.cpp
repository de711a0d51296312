// convert.cpp - opens the input as a host file, binds a filter instance to it, checks that it is a
// worksheet, streams it through the cell assembler into the chosen writer and commits the outputs.
#include "convert.h"

#include "damage_report.h"
#include "exit_status.h"
#include "file_digest.h"
#include "formats.h"
#include "shown_name.h"
#include "input_file.h"
#include "workbook_reader.h"
#include "writers.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace sc5view {

namespace {

// Where a writer that writes one stream goes: standard output, or a new file of `files`.
FILE* stream_for(const Target& target, OutputFiles& files, const std::optional<StdoutDocument::Part>& part) {
    return target.kind == Target::Kind::File ? files.create(target.path) : part->stream();
}

// A one-stream CSV holds one sheet: a workbook of more is refused before its second sheet is written
// (and the first is dropped with the rest of the output), rather than run into one table.
class OneSheetOnly : public SheetWriter {
public:
    OneSheetOnly(std::unique_ptr<SheetWriter> inner, const char* format) : inner_(std::move(inner)), format_(format) {}
    void begin_sheet(const SheetLayout& layout) override {
        if (sheets_++ > 0)
            throw ConvertError(Exit::Usage, std::string("the workbook has more than one sheet, and a ") + format_ +
                                                " file holds one: name a folder with -o DIR/ for one file per "
                                                "sheet, or pick a sheet with --sheet N");
        inner_->begin_sheet(layout);
    }
    void row(int row, std::span<const Cell> cells) override { inner_->row(row, cells); }
    void end_sheet() override { inner_->end_sheet(); }
    void finish() override { inner_->finish(); }

private:
    std::unique_ptr<SheetWriter> inner_;
    const char* format_;
    int sheets_ = 0;
};

// Counts the sheets and non-empty cells read into the input's record on their way to `inner`.
class ReadCount : public SheetWriter {
public:
    ReadCount(SheetWriter& inner, InputRecord& record) : inner_(inner), record_(record) {}
    void begin_sheet(const SheetLayout& layout) override {
        ++record_.sheets;
        inner_.begin_sheet(layout);
    }
    void row(int row, std::span<const Cell> cells) override {
        for (const Cell& c : cells) record_.cells += c.kind != CellKind::Empty;
        inner_.row(row, cells);
    }
    void end_sheet() override { inner_.end_sheet(); }
    void finish() override { inner_.finish(); }

private:
    SheetWriter& inner_;
    InputRecord& record_;
};

std::unique_ptr<SheetWriter> make_writer(const ConvertContext& c, const std::string& input, const Target& target,
                                         OutputFiles& files, const std::optional<StdoutDocument::Part>& part,
                                         const InputRecord& record) {
    const Options& o = c.options;
    const std::string name = input_name(input);
    if (o.info) return make_info_writer(part->stream(), o.format == Format::Json ? input : name, record,
                                        o.format == Format::Json);
    const FormatInfo& format = format_info(o.format);
    const WriterSetup setup{target,     o.width, o.guard_formulas, o.csv, files, [&] { return stream_for(target, files, part); },
                            input,      name,    c.page_width,     record, c.database};
    std::unique_ptr<SheetWriter> writer = format.make(setup);
    if (target.one_sheet_only) return std::make_unique<OneSheetOnly>(std::move(writer), format.name);
    return writer;
}

sc5::AssemblySettings assembly_settings(const Options& o, const std::atomic<bool>* cancel) {
    sc5::AssemblySettings s;
    s.range = o.columns;
    for (int sheet : o.sheets) s.only_sheets.push_back(sheet - 1);
    s.stop_every = o.stop_every;
    s.cancel = cancel;
    return s;
}

// The tool that unpacks a file beginning with `head`, when it is a compressed file: worksheets kept
// in archives often are.
const char* decompressor_of(const std::vector<uint8_t>& head) {
    struct Magic {
        std::string_view bytes;
        const char* tool;
    };
    static constexpr Magic kMagic[] = {
        {"\x1f\x8b", "zcat"}, {"BZh", "bzcat"}, {"\xfd" "7zXZ", "xzcat"}, {"\x28\xb5\x2f\xfd", "zstdcat"},
    };
    for (const Magic& m : kMagic)
        if (head.size() >= m.bytes.size() && std::memcmp(head.data(), m.bytes.data(), m.bytes.size()) == 0) return m.tool;
    return nullptr;
}

// A failure of the read in sc5view's terms. A file the filter refused that is a worksheet cut short
// within its header is damaged, with nothing that could be read; a compressed one is named as such.
[[noreturn]] void fail_read(const sc5::ReadFailure& failure, const std::string& input) {
    switch (failure.kind()) {
    case sc5::ReadFailure::Kind::Unreadable: throw ConvertError(Exit::Input, failure.what());
    case sc5::ReadFailure::Kind::NoSuchSheet: throw ConvertError(Exit::NoSuchSheet, failure.what());
    case sc5::ReadFailure::Kind::Interrupted: throw ConvertError(Exit::Interrupted, failure.what());
    case sc5::ReadFailure::Kind::NotWorksheet: break;
    }
    if (failure.ends_within_header()) throw ConvertError(Exit::Damaged, sc5::header_cut_report());
    if (const char* tool = decompressor_of(failure.head()))
        throw ConvertError(Exit::NotWorksheet, std::string(failure.what()) + ": it is compressed (" + tool + " " +
                                                   (input == "-" ? "FILE" : shown_name(input)) + " | sc5view -)");
    throw ConvertError(Exit::NotWorksheet, failure.what());
}

// The workbook through its writer into `files` or `part`, which outlive the writer, so that a writer
// that fails is gone before its files are removed.
void write_outputs(const std::string& input, const Target& target, const ConvertContext& context,
                   InputRecord& record, InputFile& file, OutputFiles& files,
                   std::optional<StdoutDocument::Part>& part) {
    const Options& o = context.options;
    std::unique_ptr<SheetWriter> writer = make_writer(context, input, target, files, part, record);
    ReadCount counted(*writer, record);
    sc5::ReadOptions read_options;
    read_options.assembly = assembly_settings(o, context.cancel);
    FILE* trace_out = nullptr;
    if (format_info(o.format).takes_calls && !o.info) {
        trace_out = stream_for(target, files, part);
        read_options.wrap = [trace_out](sc5::OutputSink& assembler) { return make_trace_sink(trace_out, assembler); };
    }
    sc5::WorkbookReading reading(context.filter, file.host_file(), counted, std::move(read_options));
    sc5::BookRead read;
    try {
        reading.open();
        if (trace_out && context.input_headings) std::fprintf(trace_out, "== %s ==\n", input_name(input).c_str());
        read = reading.finish();
    } catch (const sc5::ReadFailure& failure) {
        fail_read(failure, input);
    }
    // A workbook the end of the file cut short is written as far as it could be read, and said so.
    if (!read.damage.empty()) {
        record.code = Exit::Damaged;
        record.message = read.damage;
    } else {
        record.code = Exit::Ok;
    }
    writer->finish();
    if (context.digest)
        files.commit([&](const std::filesystem::path& out, const std::string& temp) {
            const std::optional<FileDigest> d = digest_of_file(temp);
            if (!d) throw ConvertError(Exit::Output, "cannot read back " + out.string() + " for its digest");
            record.outputs.push_back(OutputRecord{out.string(), *d});
        });
    else
        files.commit();
    if (part) part->commit();
    record.written = true;
}

// The conversion itself; throws ConvertError as convert_input() does.
void convert_into(const std::string& input, const Target& target, const ConvertContext& context,
                  InputRecord& record) {
    const Options& o = context.options;
    InputFile file(input);
    if (context.digest) {
        const std::optional<FileDigest> d = file.digest(input);
        record.digested = d.has_value();
        if (d) record.digest = *d;
    }

    OutputFiles files(o.no_clobber, context.digest);
    std::optional<StdoutDocument::Part> part;
    if (target.kind == Target::Kind::Stdout || o.info) part.emplace(*context.stdout_document);
    try {
        write_outputs(input, target, context, record, file, files, part);
    } catch (const ConvertError& e) {
        // An output that had grown past what a stream target holds back is there in part.
        if (part && part->cut_short())
            throw ConvertError(e.code(), std::string(e.what()) + "; the output on standard output is cut short");
        if (const std::filesystem::path* to = files.cut_short())
            throw ConvertError(e.code(), std::string(e.what()) + "; the output in " + to->string() + " is cut short");
        throw;
    }
    if (record.code == Exit::Damaged) throw ConvertError(Exit::Damaged, record.message);
}

// Machine-read outputs on standard output name every input: one that failed gets a document of its
// status where its workbook would have stood.
bool documents_failures(const ConvertContext& c) {
    const Options& o = c.options;
    if (o.info) return o.format == Format::Json;
    const std::optional<StdoutJoin> join = format_info(o.format).join;
    return join == StdoutJoin::JsonArray || join == StdoutJoin::JsonLines;
}

}  // namespace

void convert_input(const std::string& input, const Target& target, const ConvertContext& context,
                   InputRecord& record) {
    record.started = true;
    try {
        convert_into(input, target, context, record);
    } catch (const ConvertError& e) {
        record.code = e.code();
        record.message = e.what();
        if (record.written) throw;  // damaged, and written as far as it could be read: its outputs stay
        record.outputs.clear();
        if (context.database) context.database->note(record.index, record);
        if (e.code() == Exit::Interrupted) throw;
        // A part already cut short has no place left for the document.
        const bool cut_short = context.stdout_document && context.stdout_document->take_cut_short();
        if (target.kind == Target::Kind::Stdout && documents_failures(context) && !cut_short) {
            StdoutDocument::Part part(*context.stdout_document);
            const std::string doc = status_document(record);
            std::fwrite(doc.data(), 1, doc.size(), part.stream());
            part.commit();
        }
        throw;
    }
}

}  // namespace sc5view
