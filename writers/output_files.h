// output_files.h - the files one conversion writes, all or nothing, and never harming what a name
// points at.
//
// A target is what its name leads to, symlinks followed:
//   - a regular file, or nothing yet: written to a temporary file beside it (so the final rename stays
//     within one file system) and renamed over it only when the whole conversion has succeeded;
//   - a device, a FIFO or a socket: never replaced, but written into as a stream (held_output.h: held
//     in memory up to a bound, then passed on as it is made);
//   - one of this process's open descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N): likewise
//     written into, so `-o /dev/stdout >>log` appends as the shell asked;
//   - a folder: refused;
//   - a regular file this user may not write to: refused, as the shell refuses `>` into it, although
//     the rename would replace it; with no_clobber, any existing file is refused (the rename itself
//     never replaces one that appeared meanwhile).
// A writer that opens files by name (create_named: the ZIP packages, which libzip writes by seeking
// back) gets a temporary file in TMPDIR for a stream target, copied into it once complete; so does
// every writer when the complete outputs are to be read back (whole_streams).
// Whatever has not been committed when the object goes away is removed, so a failed or interrupted
// conversion leaves neither a half-written file nor a temporary one behind, and writes nothing into
// a stream unless its output had grown past the bound (cut_short() then says so).
#pragma once

#include "held_output.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sc5view {

class OutputFiles {
public:
    // `whole_streams`: stream targets too are made whole in a temporary file first, so that
    // commit()'s `complete` can read each one.
    explicit OutputFiles(bool no_clobber = false, bool whole_streams = false)
        : no_clobber_(no_clobber), whole_streams_(whole_streams) {}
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
    // Closes what is still open, renames every temporary file over its target and passes on the rest
    // of every stream target's output; `complete` first sees each output's target and the complete
    // temporary file that will become it (none for a stream written as it is made, unless
    // whole_streams).
    using CompleteOutput = std::function<void(const std::filesystem::path& target, const std::string& temp)>;
    void commit(const CompleteOutput& complete = nullptr);
    // The stream target that already holds part of an output not committed, if any: a failure now
    // leaves it cut short.
    const std::filesystem::path* cut_short() const;

private:
    struct Destination;
    struct Entry {
        std::filesystem::path target;   // as named, for messages
        std::filesystem::path replace;  // the regular file (or new path) the temporary file is renamed over
        std::filesystem::path stream;   // a device or FIFO the output is copied into
        int descriptor = -1;            // an open descriptor of this process the output is copied into
        std::filesystem::path temp;     // none for a stream target written as it is made
        FILE* stream_file = nullptr;
        std::unique_ptr<HeldOutput> held;  // a stream target's output on its way
        int opened = -1;                // the descriptor opened for `stream`
    };
    Entry& add(const std::filesystem::path& target, int* fd, bool named);
    Entry& entry_of(FILE* stream);
    void hold(Entry& e);
    void deliver(const Entry& e);
    void pass_on(Entry& e);
    bool no_clobber_;
    bool whole_streams_;
    std::vector<Entry> entries_;
};

// Flushes standard output; throws ConvertError(Output) when anything written to it was lost.
void flush_stdout();

// A file in TMPDIR (or /tmp) that is already unlinked, open for reading and writing. Throws
// ConvertError(Output).
FILE* anonymous_temp_file();
// Copies what `from` holds, from its start, to the descriptor `to`. Returns 0 or the errno of the
// failure.
int copy_to_descriptor(FILE* from, int to);
// Copies what `from` holds, from its start, into the stream `to`. Returns 0 or the errno of the
// failure.
int copy_to_stream(FILE* from, FILE* to);
// Writes all of `bytes` to the descriptor `to`. Returns 0 or the errno of the failure.
int write_all(int to, std::string_view bytes);

}  // namespace sc5view
