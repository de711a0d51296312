// input_record.h - what became of one input of a batch: its status, its message, what was read of
// it and every output it wrote. The manifest, the JSON documents, --info and the summary line all
// say it from this one record.
#pragma once

#include "exit_status.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sc5view {

// A file's size and SHA-256 (lower-case hex), as the manifest names each input and output.
struct FileDigest {
    uint64_t size = 0;
    std::string sha256;
};

struct OutputRecord {
    std::string path;  // as the output was named
    FileDigest digest;
};

struct InputRecord {
    size_t index = 0;        // its place among the inputs, from 0
    std::string path;        // as given on the command line, or as found in a folder given with -r
    Exit code = Exit::Interrupted;
    bool started = false;    // a worker took it up (not started: the batch was interrupted before it)
    bool written = false;    // its outputs are complete (a damaged one as far as it could be read)
    bool found_in_folder = false;  // found by -r in a folder rather than named: a non-worksheet is passed over
    std::string message;     // the one-line reason of a failure or of the damage; empty when ok
    bool digested = false;
    FileDigest digest;       // of the input, when the manifest asks for it and the input could be read
    int sheets = 0;          // sheets read
    uint64_t cells = 0;      // non-empty cells read
    std::vector<OutputRecord> outputs;
};

// The status word of a record: ok, damaged, not-a-worksheet, unreadable, failed, interrupted or
// not-started.
const char* status_name(const InputRecord& r);
// A non-worksheet that -r found in a folder: reported, but no failure of the batch.
bool passed_over(const InputRecord& r);

// The exit code of a batch: the most severe code of its inputs, in the order the help text gives
// (interrupted, internal, output, input, not a worksheet, usage, no such sheet, damaged, ok).
Exit batch_exit(const std::vector<InputRecord>& records);

// One manifest line: {"path", "size", "sha256", "status", "message", "sheets", "cells", "outputs"}.
std::string manifest_line(const InputRecord& r);
// Writes every record as one line to `path`, through a temporary file renamed over it. Throws
// ConvertError(Output).
void write_manifest(const std::string& path, const std::vector<InputRecord>& records);

// The document of an input that has no worksheet to show (not a worksheet, unreadable, failed):
// {"file": PATH, "sheets": [], "status": ..., "message": ...}, so that a machine-read output names
// every input.
std::string status_document(const InputRecord& r);
// The fields that end a workbook's JSON document: ,\n"status": "...", "message": "..." (no brace).
std::string status_fields(const InputRecord& r);

}  // namespace sc5view
