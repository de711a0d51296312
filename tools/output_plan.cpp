// output_plan.cpp - output names from the options and the input names.
#include "output_plan.h"

#include "exit_status.h"

#include <set>
#include <system_error>

namespace sc5view {

namespace fs = std::filesystem;

namespace {

bool names_folder(const std::string& path) {
    std::error_code ec;
    return (!path.empty() && path.back() == '/') || fs::is_directory(path, ec);
}

void make_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        throw ConvertError(Exit::Output, "cannot create folder " + folder.string() + ": " +
                                             (ec ? ec.message() : std::string("a file of that name is in the way")));
}

std::string stem_of(const std::string& input) { return fs::path(input).stem().string(); }

// Paths of the same file compare equal once made absolute and normal (the file need not exist).
fs::path normal(const fs::path& p) {
    std::error_code ec;
    fs::path n = fs::weakly_canonical(p, ec);
    return ec ? fs::absolute(p).lexically_normal() : n;
}

void check_distinct(const Options& o, const Plan& plan) {
    std::set<fs::path> inputs;
    for (const std::string& in : o.inputs) inputs.insert(normal(in));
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

}  // namespace

fs::path Target::sheet_file(int index) const {
    return path / (stem + ".sheet" + std::to_string(index + 1) + ".csv");
}

Plan plan_outputs(const Options& o) {
    Plan plan;
    const bool per_sheet = o.format == Format::Csv && !o.sheet;
    const bool many = o.inputs.size() > 1;

    if (o.info && o.output) throw UsageError("--info writes to standard output; leave out -o");
    if (!o.output && !o.info) {
        if (per_sheet)
            throw UsageError("--format csv writes one file per sheet: name a folder with -o, or pick one sheet with --sheet");
        if (o.format == Format::Xlsx || o.format == Format::Ods)
            throw UsageError(std::string("--format ") + format_name(o.format) + " writes a file: name it with -o");
    }
    if (!o.output) {
        plan.targets.assign(o.inputs.size(), Target{});
        for (size_t i = 1; i < plan.targets.size(); ++i) plan.targets[i].follows_output = true;
        plan.to_stdout = true;
        return plan;
    }

    const std::string& out = *o.output;
    const bool folder = per_sheet || many || names_folder(out);
    if (folder) {
        std::error_code ec;
        if (fs::exists(out, ec) && !fs::is_directory(out, ec))
            throw UsageError("-o " + out + " is a file, but " +
                             std::string(many ? "several inputs need" : "one file per sheet needs") + " a folder");
        make_folder(out);
    }
    for (const std::string& in : o.inputs) {
        Target t;
        if (per_sheet) {
            t.kind = Target::Kind::SheetFiles;
            t.path = out;
            t.stem = stem_of(in);
        } else {
            t.kind = Target::Kind::File;
            t.path = folder ? fs::path(out) / (stem_of(in) + format_extension(o.format)) : fs::path(out);
        }
        plan.targets.push_back(std::move(t));
    }
    check_distinct(o, plan);
    return plan;
}

}  // namespace sc5view
