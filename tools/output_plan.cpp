// output_plan.cpp - output names from the options and the input names.
#include "output_plan.h"

#include "exit_status.h"
#include "formats.h"
#include "shown_name.h"

#include <unistd.h>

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
    // Reads the last character, so `path` must not be empty; plan_outputs tests for that before
    // each call. A path that cannot be examined counts as no folder.
    return path.back() == '/' || fs::is_directory(path, ec);
}

// Paths of the same file compare equal once made absolute and normal (the file need not exist).
fs::path normal(const fs::path& p) {
    std::error_code ec;
    // Resolves links in the part of the path that exists, so two routes to one file give one key;
    // on an error only the text of the path is tidied.
    fs::path n = fs::weakly_canonical(p, ec);
    return ec ? fs::absolute(p).lexically_normal() : n;
}

void check_inputs(const std::vector<InputEntry>& inputs) {
    if (std::count_if(inputs.begin(), inputs.end(), [](const InputEntry& e) { return is_stdin(e.path); }) > 1)
        throw UsageError("standard input (-) can be read only once");
}

// The files an output of SheetFiles may be: its template with a wildcard for the sheet.
fs::path shown_target(const Target& t) {
    return t.kind == Target::Kind::File ? t.path : t.path / expand_name(t.name, t.stem, "<N>", "csv");
}

// Relies on targets[i] belonging to entries[i]. Entries with a problem are left out on both sides.
// Plans for standard output and for a database never get here, so the path that all targets of a
// database share is not taken for a clash.
void check_distinct(const std::vector<InputEntry>& entries, const Plan& plan) {
    std::set<fs::path> inputs;
    for (const InputEntry& in : entries)
        if (!is_stdin(in.path) && !in.problem) inputs.insert(normal(in.path));
    std::set<fs::path> seen;
    for (size_t i = 0; i < plan.targets.size(); ++i) {
        const Target& t = plan.targets[i];
        if (t.kind == Target::Kind::Stdout || entries[i].problem) continue;
        const fs::path key = normal(shown_target(t));
        if (inputs.count(normal(t.path)))
            throw UsageError("the output " + shown_name(t.path.string()) + " is one of the inputs");
        if (!seen.insert(key).second)
            throw UsageError("two inputs would write the same output " + shown_name(shown_target(t).string()) +
                             " (the second is " + shown_name(entries[i].path) +
                             "): -r keeps the folders of the inputs apart below the output folder");
    }
}

// A format that writes a whole file: standard output takes one only when it is no terminal, and a
// whole one.
Plan file_stdout_plan(const Options& o, size_t inputs) {
    if (inputs > 1)
        throw UsageError(std::string("--format ") + format_name(o.format) +
                         " of several inputs cannot share standard output: name a folder with -o DIR/");
    if (::isatty(STDOUT_FILENO))
        throw UsageError(std::string("--format ") + format_name(o.format) +
                         " writes a file, and standard output is a terminal: name it with -o, or redirect");
    Plan plan;
    plan.to_stdout = true;
    Target t;
    t.kind = Target::Kind::File;
    // Standard output is given as a path, so this target is an ordinary File to whoever writes it.
    t.path = "/dev/stdout";
    plan.targets.push_back(t);
    return plan;
}

Plan stdout_plan(const Options& o, size_t inputs) {
    const bool many = inputs > 1;
    const FormatInfo& f = format_info(o.format);
    // Each format limit in this function is waived under --info, which therefore falls through to
    // the plan at the end whatever the format.
    if (f.destination == Destination::File && !o.info) return file_stdout_plan(o, inputs);
    if (f.destination == Destination::Database && !o.info)
        throw UsageError(std::string("--format ") + f.name + " writes a database file: name it with -o FILE");
    // An empty `join` marks a format whose outputs cannot follow one another in a single stream.
    if (!o.info && many && !f.join)
        throw UsageError(std::string(f.name) + " of several inputs cannot share standard output: name a folder with -o DIR/");
    if (f.one_sheet_per_stream && !o.info && o.sheets.size() > 1)
        throw UsageError(std::string(f.name) + " of several sheets needs one file per sheet: name a folder with -o DIR/");
    Plan plan;
    plan.to_stdout = true;
    plan.stage_stdout = f.staged;
    // The JSON array is used only for several inputs; a single one keeps the plan's default,
    // Concatenate. Other joins are taken over even for one input.
    if (f.join && (many || *f.join != StdoutJoin::JsonArray)) plan.join = *f.join;
    for (size_t i = 0; i < inputs; ++i) {
        Target t;
        t.follows_output = i > 0;
        // Set only when no sheet was picked: with one picked the question is settled, and several
        // were refused above.
        t.one_sheet_only = f.one_sheet_per_stream && o.sheets.empty() && !o.info;
        plan.targets.push_back(t);
    }
    return plan;
}

// The sheets picked, as the name shows them: "2", "1,3".
std::string picked_sheets(const Options& o) {
    std::string s;
    // The comma goes before each number but the first: {1, 3} grows from "1" to "1,3".
    for (int sheet : o.sheets) s += (s.empty() ? "" : ",") + std::to_string(sheet);
    return s;
}

// The name template: --name, else the stem and the extension, with the sheet number between them
// whenever the output holds picked sheets or one of each.
std::string name_template(const Options& o, bool per_sheet) {
    if (o.name_template) {
        if (per_sheet && o.name_template->find("{sheet}") == std::string::npos)
            throw UsageError("--name " + *o.name_template +
                             " has no {sheet}, but one file is written per sheet: the names would collide");
        return *o.name_template;
    }
    // With --sheet 2, book gets a name like book.sheet2.csv; with no sheet picked and one file per
    // input, book.csv.
    return per_sheet || !o.sheets.empty() ? "{stem}.sheet{sheet}.{ext}" : "{stem}.{ext}";
}

// One database of the whole batch at -o FILE.
Plan database_plan(const Options& o, size_t inputs) {
    if (names_folder(*o.output))
        throw UsageError(std::string("--format ") + format_name(o.format) +
                         " writes one database file for all inputs: name it with -o FILE");
    Plan plan;
    // Each input still gets its own target, all with the same path, so that targets and inputs
    // keep matching by index.
    for (size_t i = 0; i < inputs; ++i) {
        Target t;
        t.kind = Target::Kind::File;
        t.path = *o.output;
        plan.targets.push_back(t);
    }
    return plan;
}

}  // namespace

Plan plan_outputs(const Options& o, const std::vector<InputEntry>& inputs) {
    check_inputs(inputs);
    if (o.info && o.output && *o.output != "-") throw UsageError("--info writes to standard output; leave out -o");
    // The test for an empty name must come before names_folder, which reads the last character.
    const bool to_folder = o.output && *o.output != "-" && !o.output->empty() && names_folder(*o.output) && !o.info;
    if (o.name_template && !to_folder) throw UsageError("--name names the files of an output folder: give -o DIR/");
    // Below this line -o is present, is not "-", and --info is off.
    if (!o.output || *o.output == "-" || o.info) return stdout_plan(o, inputs.size());

    const std::string& out = *o.output;
    if (out.empty()) throw UsageError("-o wants a file or folder name");
    const FormatInfo& f = format_info(o.format);
    // Decided before the checks on several inputs, because one database file takes them all.
    if (f.destination == Destination::Database) return database_plan(o, inputs.size());
    const bool many = inputs.size() > 1;
    const bool csv = f.one_sheet_per_stream;
    const bool folder = names_folder(out);
    if (!folder && many)
        throw UsageError("-o " + out + " names one file, but several inputs write several files: name a folder (" +
                         out + "/)");
    if (!folder && csv && o.sheets.size() > 1)
        throw UsageError("-o " + out + " names one file, but --sheet with several sheets writes one " + f.name +
                         " file per sheet: name a folder (" + out + "/)");
    {
        std::error_code ec;
        if (folder && fs::exists(out, ec) && !fs::is_directory(out, ec))
            throw UsageError("-o " + out + " names a folder, but a file of that name is in the way");
    }

    Plan plan;
    if (folder) plan.folder = out;
    // Exactly one picked sheet needs just one file per input. With none picked, or with 1 and 3,
    // each input becomes SheetFiles: a folder and a name template instead of a finished path.
    const bool per_sheet = csv && folder && !o.one_sheet();
    const std::string name = folder ? name_template(o, per_sheet) : "";
    std::set<fs::path> subfolders;
    for (const InputEntry& in : inputs) {
        Target t;
        t.stem = fs::path(input_name(in.path)).stem().string();
        const fs::path dir = fs::path(out) / in.mirror;
        // The set insertion comes last in the condition, so an input with a problem does not mark
        // its folder as handled, and a later good input from the same folder still lists it. For
        // the mirror a/b the loop adds a, then a/b.
        if (folder && !in.mirror.empty() && !in.problem && subfolders.insert(in.mirror).second)
            for (fs::path p; const fs::path& part : in.mirror) plan.subfolders.push_back(p /= part);
        if (per_sheet) {
            t.kind = Target::Kind::SheetFiles;
            t.path = dir;
            t.name = name;
        } else {
            t.kind = Target::Kind::File;
            // The first character of the extension is dropped because the default template brings
            // its own dot before {ext}.
            const std::string ext = std::string(format_extension(o.format)).substr(1);
            t.path = folder ? dir / expand_name(name, t.stem, picked_sheets(o), ext) : fs::path(out);
            // True only for -o FILE without --sheet: into a folder, a one-sheet format gets here
            // only with one sheet picked.
            t.one_sheet_only = csv && o.sheets.empty();
        }
        plan.targets.push_back(std::move(t));
    }
    // Needs the complete plan, since a clash shows only between finished targets.
    check_distinct(inputs, plan);
    return plan;
}

std::vector<fs::path> create_output_folder(const Plan& plan) {
    std::vector<fs::path> made;
    if (plan.folder.empty()) return made;
    std::error_code ec;
    fs::path folder = fs::absolute(plan.folder, ec).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();  // "out/" is the folder out
    // Collects the missing folders before create_directories makes them, as afterwards new and old
    // look alike. With only /data present, /data/out/x yields /data/out and /data/out/x; inserting
    // at the front keeps the outermost first.
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        made.insert(made.begin(), p);
        // The root is its own parent, so without this the walk would not end there.
        if (p == p.parent_path()) break;
    }
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        throw ConvertError(Exit::Output, "cannot create folder " + shown_name(plan.folder.string()) + ": " +
                                             (ec ? ec.message() : std::string("a file of that name is in the way")));
    for (const fs::path& sub : plan.subfolders) {
        const fs::path p = folder / sub;
        // A folder that exists already, from before the run or from an earlier turn of this loop,
        // is not added here, so remove_if_empty deletes only folders this call made.
        if (fs::is_directory(p, ec)) continue;
        if (!fs::create_directory(p, ec) || ec)
            throw ConvertError(Exit::Output, "cannot create folder " + shown_name((plan.folder / sub).string()) + ": " +
                                                 (ec ? ec.message() : std::string("a file of that name is in the way")));
        made.push_back(p);
    }
    return made;
}

void remove_if_empty(const std::vector<fs::path>& made) {
    // Backwards, because an outer folder counts as empty only once the inner ones are gone. A
    // folder that cannot be examined counts as not empty and stays; a failed removal is ignored.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        std::error_code ec;
        if (fs::is_empty(*it, ec)) fs::remove(*it, ec);
    }
}

}  // namespace sc5view
