// output_files.h - the files one conversion writes, all or nothing.
//
// Each output is written to a temporary file beside its target (so the final rename stays within one
// file system) and renamed over the target only when the whole conversion has succeeded. Whatever has
// not been committed when the object goes away is removed, so a failed or interrupted conversion
// leaves neither a half-written file nor a temporary one behind.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace sc5view {

class OutputFiles {
public:
    OutputFiles() = default;
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // A new output for `target`: the stream of its temporary file. Throws ConvertError(Output).
    FILE* create(const std::filesystem::path& target);
    // A new output for a writer that opens files by name: the path of its temporary file, which
    // exists and is empty. Throws ConvertError(Output).
    std::string create_named(const std::filesystem::path& target);
    // Closes a stream of create(), reporting what went wrong with any write to it. Throws
    // ConvertError(Output).
    void close(FILE* stream);
    // Closes what is still open and renames every temporary file over its target.
    void commit();

private:
    struct Entry {
        std::filesystem::path target;
        std::filesystem::path temp;
        FILE* stream = nullptr;
    };
    Entry& add(const std::filesystem::path& target, int* fd);
    Entry& entry_of(FILE* stream);
    std::vector<Entry> entries_;
};

// Flushes standard output; throws ConvertError(Output) when anything written to it was lost.
void flush_stdout();

}  // namespace sc5view
