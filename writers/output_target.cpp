// output_target.cpp - output names from the input names and the name template.
#include "output_target.h"

#include "exit_status.h"

namespace sc5view {

namespace fs = std::filesystem;

namespace {

// Derives names from an input and a template. input_name() gives the name to show, and
// expand_name() fills the template's fields or throws UsageError. Target::sheet_file() uses it to
// name one CSV per sheet.
bool is_stdin(const std::string& input) { return input == "-"; }

}  // namespace

std::string input_name(const std::string& input) {
    return is_stdin(input) ? "stdin" : fs::path(input).filename().string();
}

std::string expand_name(const std::string& name, const std::string& stem, const std::string& sheet,
                        const std::string& ext) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        if (name[i] != '{') {
            if (name[i] == '/') throw UsageError("--name " + name + ": a name template names a file, without a /");
            out += name[i++];
            continue;
        }
        const size_t close = name.find('}', i);
        // An unclosed brace gives an empty field, which matches none and throws, so `close` is
        // valid when the loop steps past it.
        const std::string field = close == std::string::npos ? "" : name.substr(i + 1, close - i - 1);
        if (field == "stem")
            out += stem;
        else if (field == "sheet")
            out += sheet;
        else if (field == "ext")
            out += ext;
        else
            throw UsageError("--name " + name + ": the fields of a name are {stem}, {sheet} and {ext}");
        i = close + 1;
    }
    // Checked after expansion, since an empty stem can leave nothing of "{stem}".
    if (out.empty() || out == "." || out == "..") throw UsageError("--name " + name + " makes no file name");
    return out;
}

fs::path Target::sheet_file(int index) const {
    // With "{stem}-{sheet}.{ext}" and stem "book", index 1 gives book-2.csv.
    return path / expand_name(name, stem, std::to_string(index + 1), "csv");
}

}  // namespace sc5view
