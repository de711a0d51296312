// main.cpp - sc5view: options, the filter, the output plan, then the batch of conversions.
#include "batch.h"
#include "convert.h"
#include "exit_status.h"
#include "formats.h"
#include "input_tree.h"
#include "interrupt.h"
#include "options.h"
#include "output_plan.h"
#include "stdout_document.h"

#include "sc5host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace sc5view {

namespace {

int usage_error(const std::string& message) {
    std::fprintf(stderr, "sc5view: %s\nTry 'sc5view --help'.\n", message.c_str());
    return code_of(Exit::Usage);
}

std::string info_text(const sc5::FilterApi& api, uint16_t request, size_t size) {
    std::string buf(size + 1, '\0');
    if (!api.GetInfo || api.GetInfo(buf.data(), request, 0) != 1) return "?";
    return std::string(buf.c_str());
}

// --filter, else the environment's SC5VIEW_FILTER, else the build beside the tool.
std::string filter_path(const Options& o) {
    if (o.filter) return *o.filter;
    const char* named = std::getenv("SC5VIEW_FILTER");
    return named && *named ? named : sc5::default_filter_path();
}

// The text grid's page on standard output: --width, else when standard output is a terminal COLUMNS
// (as a user sets it for one command, it wins) or the terminal's width, else unlimited, so that files
// and pipes get the whole grid.
unsigned stdout_page_width(const Options& o) {
    if (o.width) return *o.width;
    if (!::isatty(STDOUT_FILENO)) return 0;
    const char* columns = std::getenv("COLUMNS");
    const int n = columns ? std::atoi(columns) : 0;
    if (n > 0) return static_cast<unsigned>(n);
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

void print_version(const Options& o) {
    std::printf("sc5view %s\n", SC5VIEW_VERSION);
    const std::string path = filter_path(o);
    try {
        auto lib = sc5::FilterLibrary::load(path);
        const sc5::FilterApi& api = lib->api();
        std::printf("filter %s: %s, identifier 0x%04x, built %s %s\n", path.c_str(),
                    api.OverlayId ? api.OverlayId->name : "?", api.OverlayId ? api.OverlayId->id : 0u,
                    info_text(api, 8, 12).c_str(), info_text(api, 9, 9).c_str());
    } catch (const sc5::LoadError& e) {
        std::printf("filter: %s\n", e.what());
    }
    for (const FormatInfo& f : output_formats())
        if (f.available)
            std::printf("%s output: %s\n", f.name,
                        f.available() ? "yes" : ("no (built without " + std::string(f.built_without) + ")").c_str());
}

unsigned worker_count(const Options& o, const Plan& plan) {
    // Outputs that share standard output, or the one database, take one input at a time.
    if (plan.to_stdout || format_info(o.format).destination == Destination::Database) return 1;
    if (o.jobs) return o.jobs;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? cores : 1;
}

// The progress line shares the terminal with nothing: not with a grid that standard output draws on it.
bool progress_line(const Plan& plan) {
    return ::isatty(STDERR_FILENO) && !(plan.to_stdout && ::isatty(STDOUT_FILENO));
}

std::vector<InputRecord> records_of(const std::vector<InputEntry>& inputs) {
    std::vector<InputRecord> records(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        records[i].index = i;
        records[i].path = inputs[i].path;
        records[i].found_in_folder = inputs[i].found_in_folder;
    }
    return records;
}

// An input the walk of its folder could not take fails as one that cannot be opened.
void convert_entry(const InputEntry& in, const Target& target, const ConvertContext& context, InputRecord& record) {
    if (in.problem) {
        record.started = true;
        record.code = *in.problem;
        record.message = in.problem_message;
        throw ConvertError(*in.problem, in.problem_message);
    }
    convert_input(in.path, target, context, record);
}

// The inputs an interrupt left out get their status too; then the database takes its name.
void finish_database(SqliteDatabase& database, const std::vector<InputRecord>& records) {
    for (const InputRecord& r : records)
        if (!r.started || r.code == Exit::Interrupted) database.note(r.index, r);
    database.finish();
}

// The manifest holds whatever was done, an interrupted batch included; a manifest that cannot be
// written makes the run fail with Exit::Output.
Exit finish_manifest(const Options& o, const std::vector<InputRecord>& records) {
    if (!o.manifest) return Exit::Ok;
    try {
        write_manifest(*o.manifest, records);
        return Exit::Ok;
    } catch (const ConvertError& e) {
        std::fprintf(stderr, "sc5view: %s\n", e.what());
        return e.code();
    }
}

int run(int argc, char** argv) {
    Options o;
    try {
        o = parse_options(argc, argv);
    } catch (const UsageError& e) {
        return usage_error(e.what());
    }
    if (o.help) {
        std::fputs(help_text().c_str(), stdout);
        return code_of(Exit::Ok);
    }
    if (o.version) {
        print_version(o);
        return code_of(Exit::Ok);
    }
    if (o.inputs.empty())
        return usage_error(::isatty(STDIN_FILENO) ? "no input file"
                                                  : "no input file (standard input is read when named: sc5view - <FILE)");
    if (!format_available(o.format)) return usage_error(unavailable_message(o.format));

    const std::vector<InputEntry> inputs = expand_inputs(o);
    if (inputs.empty()) return usage_error("no input file: the folders given hold no files");
    Plan plan;
    try {
        plan = plan_outputs(o, inputs);
    } catch (const UsageError& e) {
        return usage_error(e.what());
    }

    std::shared_ptr<sc5::FilterLibrary> filter;
    try {
        filter = sc5::FilterLibrary::load(filter_path(o));
    } catch (const sc5::LoadError& e) {
        std::fprintf(stderr, "sc5view: %s (name the filter with --filter PATH or SC5VIEW_FILTER=PATH)\n", e.what());
        return code_of(Exit::Filter);
    }

    std::vector<std::filesystem::path> made;
    try {
        made = create_output_folder(plan);
    } catch (const ConvertError& e) {
        std::fprintf(stderr, "sc5view: %s\n", e.what());
        return code_of(e.code());
    }

    std::optional<SqliteDatabase> database;
    if (format_info(o.format).destination == Destination::Database) {
        try {
            std::vector<std::string> paths;
            for (const InputEntry& in : inputs) paths.push_back(in.path);
            database.emplace(*o.output, paths, o.no_clobber);
        } catch (const ConvertError& e) {
            std::fprintf(stderr, "sc5view: %s\n", e.what());
            return code_of(e.code());
        }
    }

    install_interrupt_handlers();
    // A file size limit (ulimit -f) makes a write fail with EFBIG instead of ending the process, so the
    // conversion reports an output error and removes its files, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    StdoutDocument document(plan.join, plan.stage_stdout);
    ConvertContext context{o, filter, &interrupt_flag(), &document};
    context.page_width = stdout_page_width(o);
    context.input_headings = plan.to_stdout && inputs.size() > 1;
    context.digest = o.manifest.has_value() || database.has_value();
    if (database) context.database = &*database;
    std::vector<InputRecord> records = records_of(inputs);
    run_batch(
        records, worker_count(o, plan),
        [&](size_t i) { convert_entry(inputs[i], plan.targets[i], context, records[i]); }, interrupt_flag(),
        progress_line(plan));
    remove_if_empty(made);
    Exit code = batch_exit(records);
    try {
        if (database) finish_database(*database, records);
        if (plan.to_stdout) document.finish();
    } catch (const ConvertError& e) {
        std::fprintf(stderr, "sc5view: %s\n", e.what());
        if (code == Exit::Ok) code = e.code();
    }
    const Exit manifest = finish_manifest(o, records);
    if (interrupt_flag().load()) return code_of(Exit::Interrupted);
    return code_of(code == Exit::Ok ? manifest : code);
}

}  // namespace

}  // namespace sc5view

int main(int argc, char** argv) {
    try {
        return sc5view::run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sc5view: internal error: %s\n", e.what());
        return sc5view::code_of(sc5view::Exit::Internal);
    }
}
