// options.cpp - parses the command line with getopt_long and checks each value.
#include "options.h"

#include "column_names.h"
#include "exit_status.h"

#include <getopt.h>

#include <charconv>
#include <string_view>

namespace sc5view {

namespace {

enum LongOnly { kFormat = 256, kSheet, kColumns, kInfo, kFilter, kVersion, kStopEvery };

const option kLongOptions[] = {
    {"format", required_argument, nullptr, kFormat},
    {"sheet", required_argument, nullptr, kSheet},
    {"columns", required_argument, nullptr, kColumns},
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"info", no_argument, nullptr, kInfo},
    {"filter", required_argument, nullptr, kFilter},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"stop-every", required_argument, nullptr, kStopEvery},
    {nullptr, 0, nullptr, 0},
};

Format parse_format(std::string_view s) {
    if (s == "text") return Format::Text;
    if (s == "csv") return Format::Csv;
    if (s == "json") return Format::Json;
    if (s == "xlsx") return Format::Xlsx;
    if (s == "ods") return Format::Ods;
    if (s == "trace") return Format::Trace;
    throw UsageError("unknown format '" + std::string(s) + "' (text, csv, json, xlsx, ods or trace)");
}

uint64_t parse_count(std::string_view s, const char* what, uint64_t min, uint64_t max) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max)
        throw UsageError(std::string(what) + " wants a number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not '" + std::string(s) + "'");
    return v;
}

uint16_t parse_column(std::string_view s, std::string_view whole) {
    std::optional<unsigned> c = column_index(s);
    if (!c) throw UsageError("--columns wants column names A to IV as FIRST:LAST, not '" + std::string(whole) + "'");
    return static_cast<uint16_t>(*c);
}

// "B:F", or "C" for one column.
ColumnRange parse_columns(std::string_view s) {
    const size_t colon = s.find(':');
    ColumnRange r;
    r.first = parse_column(s.substr(0, colon), s);
    r.last = colon == std::string_view::npos ? r.first : parse_column(s.substr(colon + 1), s);
    if (r.last < r.first) throw UsageError("--columns " + std::string(s) + " ends before it begins");
    return r;
}

}  // namespace

Options parse_options(int argc, char** argv) {
    Options o;
    opterr = 0;  // the messages below replace getopt's own
    optind = 1;
    int c = 0;
    while ((c = getopt_long(argc, argv, ":o:j:h", kLongOptions, nullptr)) != -1) {
        const std::string_view arg = optarg ? optarg : "";
        switch (c) {
        case kFormat: o.format = parse_format(arg); break;
        case kSheet: o.sheet = static_cast<int>(parse_count(arg, "--sheet", 1, 32767)); break;
        case kColumns: o.columns = parse_columns(arg); break;
        case 'o': o.output = std::string(arg); break;
        case 'j': o.jobs = static_cast<unsigned>(parse_count(arg, "-j", 1, 1024)); break;
        case kInfo: o.info = true; break;
        case kFilter: o.filter = std::string(arg); break;
        case 'h': o.help = true; break;
        case kVersion: o.version = true; break;
        case kStopEvery: o.stop_every = parse_count(arg, "--stop-every", 0, UINT64_MAX); break;
        case ':': throw UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
        default: throw UsageError(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    for (int i = optind; i < argc; ++i) o.inputs.emplace_back(argv[i]);
    return o;
}

const char* format_name(Format f) {
    switch (f) {
    case Format::Text: return "text";
    case Format::Csv: return "csv";
    case Format::Json: return "json";
    case Format::Xlsx: return "xlsx";
    case Format::Ods: return "ods";
    case Format::Trace: return "trace";
    }
    return "?";
}

const char* format_extension(Format f) {
    switch (f) {
    case Format::Text: return ".txt";
    case Format::Csv: return ".csv";
    case Format::Json: return ".json";
    case Format::Xlsx: return ".xlsx";
    case Format::Ods: return ".ods";
    case Format::Trace: return ".trace";
    }
    return "";
}

std::string help_text() {
    return R"(Usage: sc5view [options] FILE...

Shows SuperCalc 5 worksheets, or converts them, through the worksheet filter libsc5filter.so.

Options:
  --format FORMAT   text (default): each sheet as a grid with column names, widths and row numbers
                    csv: RFC 4180, one file per sheet (OUT/<name>.sheet<N>.csv), or one stream with --sheet
                    json: every cell with kind, value (and its raw bytes), display description, alignment
                    xlsx: one worksheet per sheet, with column widths and number formats (needs -o)
                    ods: the same as an OpenDocument spreadsheet (needs -o)
                    trace: every output call of the filter, in order, one line each
  --sheet N         only sheet N (from 1)
  --columns A:F     only these columns: the range the viewer answers to the filter's column query
  -o, --output PATH a file for one output; a folder (created when missing) for one file per sheet
                    or for many inputs, named after each input
  -j, --jobs N      convert N inputs at a time, each worker with its own filter instance
                    (default: one per core; output to standard output is always one at a time)
  --info            list each input's sheets with their columns and widths
  --filter PATH     load this filter build instead of the one installed beside sc5view
  --stop-every N    stop the filter after every N cells and resume it from its save block
                    (default 4096; 0 never stops; a check of the resume path)
  -h, --help        this text
  --version         the version of sc5view and of the filter it loads

Exit codes:
  0    every input was converted
  1    unexpected internal failure
  2    bad options, or an output the options cannot name
  3    the filter library could not be loaded
  4    an input could not be opened or read
  5    an input is not a SuperCalc 5 worksheet
  6    an output could not be written
  7    --sheet names a sheet the workbook does not have
  130  interrupted
With several failed inputs the code is that of the first one on the command line. Inputs that fail
leave no output behind; the others are still converted.
)";
}

}  // namespace sc5view
