// options.cpp - parses the command line with getopt_long and checks each value.
#include "options.h"

#include "column_names.h"
#include "exit_status.h"
#include "formats.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>

namespace sc5view {

namespace {

// Values start at 256, above any character code, so that in parse_options a long-only option can't
// be taken for a short letter: 'o' is 111, kFormat 256, kSheet 257. getopt's own results ':' and
// '?' stay apart from them for the same reason.
enum LongOnly { kFormat = 256, kSheet, kColumns, kInfo, kFilter, kVersion, kStopEvery, kWidth, kGuardFormulas, kManifest, kName, kNoClobber,
                kLf, kCrlf, kDelimiter, kTsv, kBom };

// The last field is what getopt_long returns, since the flag pointer before it is null. Options
// that also have a short form carry its letter here, so --output and -o reach the same case in
// parse_options. The row of zeros marks the end of the table for getopt_long and has to stay last.
const option kLongOptions[] = {
    {"format", required_argument, nullptr, kFormat},
    {"sheet", required_argument, nullptr, kSheet},
    {"columns", required_argument, nullptr, kColumns},
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"info", no_argument, nullptr, kInfo},
    {"width", required_argument, nullptr, kWidth},
    {"guard-formulas", no_argument, nullptr, kGuardFormulas},
    {"filter", required_argument, nullptr, kFilter},
    {"manifest", required_argument, nullptr, kManifest},
    {"recursive", no_argument, nullptr, 'r'},
    {"name", required_argument, nullptr, kName},
    {"no-clobber", no_argument, nullptr, kNoClobber},
    {"lf", no_argument, nullptr, kLf},
    {"crlf", no_argument, nullptr, kCrlf},
    {"delimiter", required_argument, nullptr, kDelimiter},
    {"tsv", no_argument, nullptr, kTsv},
    {"bom", no_argument, nullptr, kBom},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"stop-every", required_argument, nullptr, kStopEvery},
    {nullptr, 0, nullptr, 0},
};

// Changes the letters A to Z only, whatever the locale, and leaves other bytes alone, so UTF-8 in
// a file name passes through unharmed. "CSV" gives "csv".
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Built from output_formats() for the error messages, so a format added to that table appears in
// them without a change here.
std::string format_list() {
    std::string list;
    for (const FormatInfo& f : output_formats()) list += (list.empty() ? "" : ", ") + std::string(f.name);
    return list;
}

// The argument is lowered but the table's name is not, so the names in output_formats() must be
// lower case to be found. The error quotes the argument as it was typed.
Format parse_format(std::string_view s) {
    const std::string name = lower(s);
    for (const FormatInfo& f : output_formats())
        if (name == f.name) return f.format;
    throw UsageError("unknown format '" + std::string(s) + "' (" + format_list() + ")");
}

// Each format's own extension, then the further ones.
std::string extension_list() {
    std::string list;
    for (const FormatInfo& f : output_formats()) list += (list.empty() ? "" : " ") + std::string(f.extensions[0]);
    // A second pass, so that the main extensions stand together at the front. It starts at index
    // 1, because the first pass took index 0, and ends at a format's first empty slot, so the used
    // slots must come before the empty ones.
    for (const FormatInfo& f : output_formats())
        for (size_t i = 1; i < f.extensions.size() && !f.extensions[i].empty(); ++i) list += " " + std::string(f.extensions[i]);
    return list;
}

// The format a file name's extension names; nothing for a name without one. Throws UsageError for
// an extension that names no format when `strict` (no --format given), rather than writing text under
// a name that promises another.
std::optional<Format> format_of_extension(const std::string& path, bool strict) {
    // Only the last extension counts, and the leading dot stays on it: "out/Book.CSV" gives
    // ".csv", to be compared with table entries that begin with a dot too. A name such as ".csv"
    // is all stem to std::filesystem and so has no extension.
    const std::string ext = lower(std::filesystem::path(path).extension().string());
    if (ext.empty()) return std::nullopt;
    for (const FormatInfo& f : output_formats())
        for (std::string_view e : f.extensions)
            if (!e.empty() && ext == e) return f.format;
    // With --format given, an unfamiliar extension is no obstacle: "-o notes.dat --format csv"
    // writes CSV to notes.dat.
    if (!strict) return std::nullopt;
    throw UsageError("-o " + path + ": " + ext + " names no format (" + extension_list() +
                     "); name one with --format " + format_list());
}

// A tab can be given as itself, as the word tab, or as a backslash and a t, which is what the
// program receives when the shell leaves \t alone. The length is counted in bytes, so an empty
// value is refused and so is a character that takes several bytes in UTF-8. A quote or line break
// as delimiter would clash with CSV's own quoting and row ends.
char parse_delimiter(std::string_view s) {
    if (s == "\\t" || s == "tab") return '\t';
    if (s.size() != 1 || s[0] == '"' || s[0] == '\r' || s[0] == '\n')
        throw UsageError("--delimiter wants one character other than a quote or a line break (or tab), not '" +
                         std::string(s) + "'");
    return s[0];
}

// Accepts plain decimal digits only, with both limits included. `what` is the option's name for
// the message.
uint64_t parse_count(std::string_view s, const char* what, uint64_t min, uint64_t max) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Three kinds of bad input meet here: ec is set for an empty text, a sign, or a number too
    // large for 64 bits; `end` falls short of the text's end for "12x"; and the limits catch the
    // rest, such as 0 for -j, whose least value is 1.
    if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max)
        throw UsageError(std::string(what) + " wants a number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not '" + std::string(s) + "'");
    return v;
}

// "1", or a list "1,3".
void add_sheets(std::string_view list, std::vector<int>& sheets) {
    // For "1,3" the first turn reads "1" and cuts off "1,"; the second finds no comma, reads "3"
    // and stops. An empty piece, as in "1,,3" or "1,", reaches parse_count and is refused. Numbers
    // are appended as they come; parse_options sorts them later.
    for (;;) {
        const size_t comma = list.find(',');
        sheets.push_back(static_cast<int>(parse_count(list.substr(0, comma), "--sheet", 1, 32767)));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
}

// `s` is the one name to look up, `whole` the complete --columns value, which the message quotes
// so that the user sees the argument as typed.
uint16_t parse_column(std::string_view s, std::string_view whole) {
    std::optional<unsigned> c = column_index(s);
    if (!c)
        throw UsageError("--columns wants column names A to IV as FIRST:LAST, FIRST: or :LAST, not '" +
                         std::string(whole) + "'");
    return static_cast<uint16_t>(*c);
}

// "B:F", "C" for one column, "B:" from B on, ":D" up to D.
ColumnRange parse_columns(std::string_view s) {
    const size_t colon = s.find(':');
    ColumnRange r;
    // Without a colon the one column is both ends of the range, so "C" selects C alone.
    if (colon == std::string_view::npos) {
        r.first = r.last = parse_column(s, s);
        return r;
    }
    // An end left out keeps the default that ColumnRange gives it: "B:" sets only first, ":D" only
    // last. The check on the order below therefore also compares a named end with a default one.
    if (colon > 0) r.first = parse_column(s.substr(0, colon), s);
    if (colon + 1 < s.size()) r.last = parse_column(s.substr(colon + 1), s);
    if (r.last < r.first) throw UsageError("--columns " + std::string(s) + " ends before it begins");
    return r;
}

// Tells whether -o stands for a single file whose extension can be trusted to name a format. It
// looks at the disk: "out.csv" is a folder if one of that name exists. A path that doesn't exist
// yet counts as a file, and the error_code overload keeps a failed lookup from throwing.
bool names_file(const std::string& output) {
    std::error_code ec;
    return output != "-" && !output.empty() && output.back() != '/' && !std::filesystem::is_directory(output, ec);
}

// --format when given, else what the -o file's extension names; the two must agree.
void settle_format(Options& o, std::optional<Format> given, bool delimiter_given) {
    // Under --info the extension is not consulted, nor is it for standard output or a folder. The
    // strict argument is !given: an unknown extension is an error only when nothing else names the
    // format.
    const std::optional<Format> implied =
        o.output && !o.info && names_file(*o.output) ? format_of_extension(*o.output, !given) : std::nullopt;
    if (given && implied && *given != *implied)
        throw UsageError("-o " + *o.output + " names " + format_name(*implied) + " output, but --format " +
                         format_name(*given) + " was given");
    // Text is the fallback when neither source names a format, as with "-o out/" alone.
    o.format = given ? *given : implied.value_or(Format::Text);
    // A .tsv file is CSV with tabs, unless the delimiter was named.
    if (implied && lower(std::filesystem::path(*o.output).extension().string()) == ".tsv" && !delimiter_given)
        o.csv.delimiter = '\t';
}

// Needs the final o.format, so it runs after settle_format: "--guard-formulas -o out.csv" passes
// although --format is absent.
void check_combinations(const Options& o) {
    // Since settle_format ignores the extension under --info, only an explicit --format can lead
    // to this error.
    if (o.info && o.format != Format::Text && o.format != Format::Json)
        throw UsageError("--info writes text or json, not " + std::string(format_name(o.format)));
    // o.width is tested for being present, not for its value, so --width 0 is refused here too.
    if (o.width && (o.format != Format::Text || o.info)) throw UsageError("--width lays out the text grid only");
    if (o.guard_formulas && o.format != Format::Csv) throw UsageError("--guard-formulas applies to --format csv only");
    // A default-made CsvStyle is the yardstick, so only settings that differ from the defaults
    // count as CSV options in use.
    const CsvStyle plain;
    if (o.format != Format::Csv && (o.csv.crlf != plain.crlf || o.csv.delimiter != plain.delimiter || o.csv.bom))
        throw UsageError("--lf, --delimiter, --tsv and --bom apply to --format csv only");
}

}  // namespace

// `index` counts from 0 while the list holds the user's numbers from 1: with sheets 1 and 3, index
// 2 is wanted and index 1 is not. An empty list means every sheet. The binary search relies on
// parse_options having sorted the list.
bool Options::wants_sheet(int index) const {
    return sheets.empty() || std::binary_search(sheets.begin(), sheets.end(), index + 1);
}

// First collects all the options, then settles what depends on several of them, so their order on
// the command line doesn't matter. Throws UsageError at the first bad one, even if --help was also
// given, since that only sets a flag. An empty input list is left for the caller to judge.
Options parse_options(int argc, char** argv) {
    Options o;
    std::optional<Format> given;
    bool delimiter_given = false;
    opterr = 0;  // the messages below replace getopt's own
    optind = 1;
    int c = 0;
    // The leading colon in the short option string makes getopt_long return ':' for a missing
    // value instead of '?', which lets the cases below word the two errors differently.
    while ((c = getopt_long(argc, argv, ":o:j:hr", kLongOptions, nullptr)) != -1) {
        // optarg is null for an option without a value, and a string_view must not be made from a
        // null pointer.
        const std::string_view arg = optarg ? optarg : "";
        switch (c) {
        case kFormat: given = parse_format(arg); break;
        // Repeated --sheet options add up, while for options with a single value the last one
        // wins.
        case kSheet: add_sheets(arg, o.sheets); break;
        case kColumns: o.columns = parse_columns(arg); break;
        case 'o': o.output = std::string(arg); break;
        case 'j': o.jobs = static_cast<unsigned>(parse_count(arg, "-j", 1, 1024)); break;
        case kInfo: o.info = true; break;
        case kWidth: o.width = static_cast<unsigned>(parse_count(arg, "--width", 0, 1000000)); break;
        case kGuardFormulas: o.guard_formulas = true; break;
        case kFilter: o.filter = std::string(arg); break;
        case kManifest: o.manifest = std::string(arg); break;
        case 'r': o.recursive = true; break;
        case kName: o.name_template = std::string(arg); break;
        case kNoClobber: o.no_clobber = true; break;
        case kLf: o.csv.crlf = false; break;
        case kCrlf: o.csv.crlf = true; break;
        case kDelimiter:
            o.csv.delimiter = parse_delimiter(arg);
            // Noted apart from the value, because a comma named outright equals the default:
            // "--delimiter , -o out.tsv" has to keep its commas in settle_format.
            delimiter_given = true;
            break;
        case kTsv:
            o.csv.delimiter = '\t';
            delimiter_given = true;
            break;
        case kBom: o.csv.bom = true; break;
        case 'h': o.help = true; break;
        case kVersion: o.version = true; break;
        case kStopEvery: o.stop_every = parse_count(arg, "--stop-every", 0, UINT64_MAX); break;
        case ':': throw UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
        default: throw UsageError(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    // GNU getopt_long moves the arguments that are no options behind the others, so files named
    // between options are found here too. A lone - counts as such an argument and arrives as an
    // input.
    for (int i = optind; i < argc; ++i) o.inputs.emplace_back(argv[i]);
    // std::unique drops only neighbouring duplicates, so the sort must come first: 3,1,3 becomes
    // 1,3,3 and then 1,3.
    std::sort(o.sheets.begin(), o.sheets.end());
    o.sheets.erase(std::unique(o.sheets.begin(), o.sheets.end()), o.sheets.end());
    settle_format(o, given, delimiter_given);
    check_combinations(o);
    return o;
}

// Fixed text, printed as it stands, indentation included. The formats, extensions, limits and
// defaults in it are written by hand, so a change to kLongOptions, to a range in parse_options or
// to the format table has to be repeated here. A closing parenthesis directly followed by a double
// quote would end the raw string early.
std::string help_text() {
    return R"(Usage: sc5view [options] FILE...

Shows SuperCalc 5 worksheets, or converts them, through the worksheet filter
libsc5filter.so. FILE - is standard input (sc5view - <book.cal); it and any
input that cannot seek (a pipe, process substitution) is read into memory
first. A compressed file is read through its tool: zcat book.cal.gz | sc5view -

Options:
  --format FORMAT   text (default): each sheet as a grid with column names,
                      widths and row numbers
                    csv: RFC 4180; a one-sheet result to a file or standard
                      output, else one file per sheet (-o DIR/)
                    json: every cell with kind, value (and its raw bytes),
                      display description, alignment; several inputs make
                      one array of workbooks, each with its status
                    jsonl: the same, one workbook per line
                    xlsx: one worksheet per sheet, with column widths and
                      number formats (to -o FILE, or to standard output
                      when it is no terminal)
                    ods: the same as an OpenDocument spreadsheet
                    sqlite: one database of all inputs (-o FILE), with
                      tables files, sheets, columns and cells
                    Without --format, the extension of -o FILE names the
                    format (.txt .csv .tsv .json .jsonl .xlsx .ods .sqlite
                    .db); names are case-insensitive, other extensions are
                    refused.
  --sheet N[,M...]  only these sheets (from 1); may be repeated
  --columns RANGE   only these columns: A:F, C, B: (B to the last), :D (up
                    to D)
  -o, --output PATH a file for one output (a device, FIFO or - is written as
                    a stream, a symlink's target is replaced); a folder,
                    given with a trailing / or existing, for one file per
                    sheet or per input, named after each input
  -r, --recursive   walk the folders among the inputs: every regular file
                    in them is tried, worksheets are known by their content
                    (others are passed over), a folder is entered once only
                    (a symlink loop is reported); the outputs below -o DIR/
                    mirror the folders of the inputs as given
  --name TEMPLATE   the file names in -o DIR/: {stem} (the input's name
                    without its extension), {sheet} (the sheet number) and
                    {ext} (the format's); default {stem}.{ext}, and
                    {stem}.sheet{sheet}.{ext} for one file per sheet or
                    whenever --sheet picks sheets
  --no-clobber      never replace an existing output file (exit code 6)
  -j, --jobs N      convert N inputs at a time, each worker with its own
                    filter instance (default: one per core; output to
                    standard output is always one at a time)
  --width N         split the text grid into column pages N characters wide
                    (default: the terminal's width when standard output is
                    one, else unlimited; 0 unlimited)
  --manifest FILE   one JSON line per input: path, size, SHA-256, status
                    (ok, damaged, not-a-worksheet, unreadable, failed,
                    interrupted, not-started), message, sheets and cells
                    read, and each output with its size and SHA-256; written
                    whole at the end of the run, an interrupted one included
  --info            each input's sheets: columns and widths, rows, non-empty
                    cells, date base (--format json: machine-readable, every
                    input with its status)
  -h, --help        this text
  --version         the version of sc5view and of the filter it loads

CSV options:
  --crlf, --lf      line ends: CR LF (the default, RFC 4180) or LF
  --delimiter C     fields parted by C instead of a comma (tab: --tsv, or
                    an -o FILE.tsv)
  --bom             a UTF-8 byte-order mark at the start of each file
  --guard-formulas  put ' before texts that begin with = + - @, which a
                    spreadsheet opening the file would run as formulas; off
                    by default, since it changes those texts

Options for developers of the filter and its hosts:
  --format trace    every output call of the filter, in order, one line each
  --filter PATH     load this filter build instead of the one installed
                    beside sc5view (or name it in SC5VIEW_FILTER)
  --stop-every N    stop the filter after every N cells and resume it from
                    its save block (default 4096; 0 never stops)

Exit codes:
  0    every input was converted
  1    unexpected internal failure
  2    bad options, or an output the options cannot name
  3    the filter library could not be loaded
  4    an input could not be opened or read
  5    an input is not a SuperCalc 5 worksheet
  6    an output could not be written
  7    --sheet names a sheet the workbook does not have
  8    the input is damaged (cut short): what could be read is written
       (nothing, when it ends within its header)
  130  interrupted
With several inputs the code is the most severe of theirs, in this order:
130, 1, 6, 4, 5, 2, 7, 8, 0. Inputs that fail leave no output behind (a
damaged one, 8, is written as far as it could be read); the others are still
converted. A run of several inputs ends with the line "N converted, M damaged
but written, K failed" on standard error.
)";
}

}  // namespace sc5view
