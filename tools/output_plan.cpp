// output_plan.cpp - output names from the options and the input names.
#include "output_plan.h"

#include "exit_status.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace sc5view {

namespace fs = std::filesystem;

namespace {

bool is_stdin(const std::string& input) { return input == "-"; }

// A trailing / or an existing folder names a folder; anything else names a file, never silently a
// folder.
bool names_folder(const std::string& path) {
    std::error_code ec;
    return path.back() == '/' || fs::is_directory(path, ec);
}

// Paths of the same file compare equal once made absolute and normal (the file need not exist).
fs::path normal(const fs::path& p) {
    std::error_code ec;
    fs::path n = fs::weakly_canonical(p, ec);
    return ec ? fs::absolute(p).lexically_normal() : n;
}

void check_inputs(const Options& o) {
    if (std::count_if(o.inputs.begin(), o.inputs.end(), is_stdin) > 1)
        throw UsageError("standard input (-) can be read only once");
}

void check_distinct(const Options& o, const Plan& plan) {
    std::set<fs::path> inputs;
    for (const std::string& in : o.inputs)
        if (!is_stdin(in)) inputs.insert(normal(in));
    std::set<fs::path> seen;
    for (size_t i = 0; i < plan.targets.size(); ++i) {
        const Target& t = plan.targets[i];
        if (t.kind == Target::Kind::Stdout) continue;
        const fs::path key = normal(t.kind == Target::Kind::File ? t.path : t.path / t.stem);
        if (inputs.count(normal(t.path)))
            throw UsageError("the output " + t.path.string() + " is one of the inputs");
        if (!seen.insert(key).second)
            throw UsageError("two inputs would write the same output " +
                             (t.kind == Target::Kind::File ? t.path : t.path / (t.stem + ".sheet<N>.csv")).string() +
                             " (the second is " + o.inputs[i] + ")");
    }
}

Plan stdout_plan(const Options& o) {
    const bool many = o.inputs.size() > 1;
    if ((o.format == Format::Xlsx || o.format == Format::Ods) && !o.info)
        throw UsageError(std::string("--format ") + format_name(o.format) + " writes a file: name it with -o");
    if (o.format == Format::Csv && !o.info) {
        if (many) throw UsageError("csv of several inputs cannot share standard output: name a folder with -o DIR/");
        if (o.sheets.size() > 1)
            throw UsageError("csv of several sheets needs one file per sheet: name a folder with -o DIR/");
    }
    Plan plan;
    plan.to_stdout = true;
    const bool json = o.format == Format::Json || o.format == Format::Jsonl;
    plan.stage_stdout = json || o.format == Format::Csv;
    if (o.format == Format::Jsonl) plan.join = StdoutJoin::JsonLines;
    if (o.format == Format::Json && many) plan.join = StdoutJoin::JsonArray;
    for (size_t i = 0; i < o.inputs.size(); ++i) {
        Target t;
        t.follows_output = i > 0;
        t.one_sheet_only = o.format == Format::Csv && o.sheets.empty() && !o.info;
        plan.targets.push_back(t);
    }
    return plan;
}

}  // namespace

std::string input_name(const std::string& input) {
    return is_stdin(input) ? "stdin" : fs::path(input).filename().string();
}

fs::path Target::sheet_file(int index) const {
    return path / (stem + ".sheet" + std::to_string(index + 1) + ".csv");
}

Plan plan_outputs(const Options& o) {
    check_inputs(o);
    if (o.info && o.output && *o.output != "-") throw UsageError("--info writes to standard output; leave out -o");
    if (!o.output || *o.output == "-" || o.info) return stdout_plan(o);

    const std::string& out = *o.output;
    if (out.empty()) throw UsageError("-o wants a file or folder name");
    const bool many = o.inputs.size() > 1;
    const bool csv = o.format == Format::Csv;
    const bool folder = names_folder(out);
    if (!folder && many)
        throw UsageError("-o " + out + " names one file, but several inputs write several files: name a folder (" +
                         out + "/)");
    if (!folder && csv && o.sheets.size() > 1)
        throw UsageError("-o " + out + " names one file, but --sheet with several sheets writes one csv file per "
                         "sheet: name a folder (" + out + "/)");
    {
        std::error_code ec;
        if (folder && fs::exists(out, ec) && !fs::is_directory(out, ec))
            throw UsageError("-o " + out + " names a folder, but a file of that name is in the way");
    }

    Plan plan;
    if (folder) plan.folder = out;
    const bool per_sheet = csv && folder && !o.one_sheet();
    for (const std::string& in : o.inputs) {
        Target t;
        const std::string stem = fs::path(input_name(in)).stem().string();
        if (per_sheet) {
            t.kind = Target::Kind::SheetFiles;
            t.path = out;
            t.stem = stem;
        } else {
            t.kind = Target::Kind::File;
            t.path = folder ? fs::path(out) / (stem + format_extension(o.format)) : fs::path(out);
            t.one_sheet_only = csv && o.sheets.empty();
        }
        plan.targets.push_back(std::move(t));
    }
    check_distinct(o, plan);
    return plan;
}

std::vector<fs::path> create_output_folder(const Plan& plan) {
    std::vector<fs::path> made;
    if (plan.folder.empty()) return made;
    std::error_code ec;
    fs::path folder = fs::absolute(plan.folder, ec).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();  // "out/" is the folder out
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        made.insert(made.begin(), p);
        if (p == p.parent_path()) break;
    }
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        throw ConvertError(Exit::Output, "cannot create folder " + plan.folder.string() + ": " +
                                             (ec ? ec.message() : std::string("a file of that name is in the way")));
    return made;
}

void remove_if_empty(const std::vector<fs::path>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        std::error_code ec;
        if (fs::is_empty(*it, ec)) fs::remove(*it, ec);
    }
}

}  // namespace sc5view
