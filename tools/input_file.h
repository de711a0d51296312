// input_file.h - an input as a host file the filter can seek in.
//
// The filter seeks: a named file that can seek is handed over as it is, while standard input (-) and
// any input that cannot seek (a pipe, a FIFO, process substitution's /dev/fd/N) are read into memory
// first, so `zcat book.cal.gz | sc5view -` works.
#pragma once

#include "input_record.h"
#include "sc5host.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sc5view {

class InputFile {
public:
    // Opens `input` (- for standard input). Throws ConvertError(Input).
    explicit InputFile(const std::string& input);
    // The host file the filter reads.
    sc5::HostFile& host_file();
    // The size and SHA-256 of what `input` (the name this file was opened by) holds: of the bytes read
    // into memory, else of the file read once more.
    std::optional<FileDigest> digest(const std::string& input) const;

private:
    void open_posix(const std::string& path);

    std::unique_ptr<sc5::PosixFile> file_;
    std::unique_ptr<sc5::MemoryFile> memory_;
};

}  // namespace sc5view
