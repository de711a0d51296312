// input_record.cpp - status words, the batch's exit code and the manifest's lines.
#include "input_record.h"

#include "file_mode.h"
#include "json_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sc5view {

namespace {

// From the most severe down; a batch exits with the first of these any of its inputs has.
constexpr Exit kSeverity[] = {Exit::Interrupted, Exit::Internal,    Exit::Output,  Exit::Input, Exit::NotWorksheet,
                              Exit::Usage,       Exit::NoSuchSheet, Exit::Damaged, Exit::Ok};

// The place in kSeverity, so a smaller rank is more severe: Input is 3, Damaged 7, Ok 8.
int rank(Exit e) {
    for (size_t i = 0; i < std::size(kSeverity); ++i)
        if (kSeverity[i] == e) return static_cast<int>(i);
    // A code that the table does not list counts as the most severe, so it cannot pass for a
    // success.
    return 0;
}

void append_digest(std::string& s, const FileDigest& d) {
    s += ", \"size\": " + std::to_string(d.size) + ", \"sha256\": " + json_string(d.sha256);
}

[[noreturn]] void fail(const std::string& path, int err) {
    throw ConvertError(Exit::Output, "cannot write the manifest " + path + ": " + std::strerror(err));
}

}  // namespace

const char* status_name(const InputRecord& r) {
    // Tested before the code, because a record starts out with the code Interrupted and would
    // otherwise be reported as "interrupted".
    if (!r.started) return "not-started";
    switch (r.code) {
    case Exit::Ok: return "ok";
    case Exit::Damaged: return "damaged";
    case Exit::NotWorksheet: return "not-a-worksheet";
    case Exit::Input: return "unreadable";
    case Exit::Interrupted: return "interrupted";
    default: return "failed";
    }
}

bool passed_over(const InputRecord& r) { return r.found_in_folder && r.code == Exit::NotWorksheet; }

// An empty batch gives Ok. One damaged input (rank 7) and one unreadable input (rank 3) give
// Input, in whichever order they stand; on equal ranks the code found first stays.
Exit batch_exit(const std::vector<InputRecord>& records) {
    Exit worst = Exit::Ok;
    for (const InputRecord& r : records) {
        const Exit e = passed_over(r) ? Exit::Ok : r.code;
        if (rank(e) < rank(worst)) worst = e;
    }
    return worst;
}

std::string manifest_line(const InputRecord& r) {
    std::string s = "{\"path\": " + json_string(r.path);
    // An input without a digest keeps both keys with null, so every line has the same fields.
    if (r.digested)
        append_digest(s, r.digest);
    else
        s += ", \"size\": null, \"sha256\": null";
    s += ", \"status\": \"" + std::string(status_name(r)) + "\", \"message\": " + json_string(r.message);
    s += ", \"sheets\": " + std::to_string(r.sheets) + ", \"cells\": " + std::to_string(r.cells);
    s += ", \"outputs\": [";
    for (size_t i = 0; i < r.outputs.size(); ++i) {
        s += (i ? ", {\"path\": " : "{\"path\": ") + json_string(r.outputs[i].path);
        append_digest(s, r.outputs[i].digest);
        s += "}";
    }
    return s + "]}";
}

void write_manifest(const std::string& path, const std::vector<InputRecord>& records) {
    std::string text;
    for (const InputRecord& r : records) text += manifest_line(r) + "\n";
    const std::filesystem::path target(path);
    // The temporary file goes into the target's own folder, because a rename cannot cross file
    // systems. A bare file name has an empty parent path, which would otherwise put the file at
    // the root.
    std::string temp = (target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path()) /
                       ".sc5view-manifest.XXXXXX";
    // mkstemp replaces the X's in temp itself, so the later rename and unlink use the real name.
    // It creates the file for its owner only, hence the mode set afterwards.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) fail(path, errno);
    ::fchmod(fd, new_file_mode());
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text; the next one goes on from done.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since close and unlink may change errno.
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            fail(path, err);
        }
        done += static_cast<size_t>(n);
    }
    // Synced before the rename, so that the target's name never stands for contents that have not
    // reached the disk. The file is closed even when the sync fails, and the sync's error is the
    // one reported.
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    int err = synced ? synced : closed;
    // Reached only with a complete file; on any failure the temporary file is removed and an
    // existing manifest stays as it was.
    if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(temp.c_str());
        fail(path, err);
    }
}

std::string status_fields(const InputRecord& r) {
    return ",\n\"status\": \"" + std::string(status_name(r)) + "\", \"message\": " + json_string(r.message);
}

std::string status_document(const InputRecord& r) {
    return "{\"file\": " + json_string(r.path) + ", \"sheets\": []" + status_fields(r) + "}\n";
}

}  // namespace sc5view
