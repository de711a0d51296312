// scratch_file.h - unnamed scratch files for the parts of a package that are written as the rows come
// and packed at the end, with every write checked.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace sc5view {

// An unnamed scratch file in `dir` (on the output's file system, gone with the process), open for
// reading and writing. Throws ConvertError(Output) with `format` as the start of the message.
FILE* scratch_file(const std::filesystem::path& dir, const std::string& format);

// Writes `bytes` to `f`. Throws ConvertError(Output) with `format` as the start of the message when
// the write fails (a full disk, a file size limit).
void write_scratch(FILE* f, std::string_view bytes, const std::string& format);
// Flushes a scratch file and rewinds it for reading. Throws as write_scratch().
void finish_scratch(FILE* f, const std::string& format);

}  // namespace sc5view
