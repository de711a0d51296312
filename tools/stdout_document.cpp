// stdout_document.cpp - staging parts in temporary files and joining them on standard output.
#include "stdout_document.h"

#include "exit_status.h"
#include "output_files.h"

#include <cerrno>
#include <cstring>

namespace sc5view {

namespace {

void put(const char* s) { std::fputs(s, stdout); }

// Copies a staged part to standard output; for JSON lines without its line breaks, which in a JSON
// document only part its tokens (a break within a string is written \n).
void copy_part(FILE* part, bool one_line) {
    if (std::fflush(part) != 0 || std::fseek(part, 0, SEEK_SET) != 0)
        throw ConvertError(Exit::Output, std::string("cannot read back the staged output: ") + std::strerror(errno));
    char buf[1 << 16];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, part)) > 0) {
        if (!one_line) {
            std::fwrite(buf, 1, n, stdout);
            continue;
        }
        size_t from = 0;
        for (size_t i = 0; i <= n; ++i) {
            if (i < n && buf[i] != '\n') continue;
            std::fwrite(buf + from, 1, i - from, stdout);
            from = i + 1;
        }
    }
    if (std::ferror(part)) throw ConvertError(Exit::Output, "cannot read back the staged output");
    if (one_line) put("\n");
}

}  // namespace

StdoutDocument::Part::Part(StdoutDocument& doc) : doc_(doc), staged_(doc.staged_) {
    stream_ = staged_ ? anonymous_temp_file() : stdout;
}

StdoutDocument::Part::~Part() {
    if (staged_ && stream_) std::fclose(stream_);
}

void StdoutDocument::Part::commit() {
    if (staged_) {
        if (std::ferror(stream_)) throw ConvertError(Exit::Output, "cannot stage the output: a write failed");
        doc_.append(stream_);
        std::fclose(stream_);
        stream_ = nullptr;
    }
    ++doc_.parts_;
    flush_stdout();
}

void StdoutDocument::append(FILE* staged) {
    if (join_ == StdoutJoin::JsonArray) put(parts_ == 0 ? "[\n" : ",\n");
    copy_part(staged, join_ == StdoutJoin::JsonLines);
}

void StdoutDocument::finish() {
    if (join_ == StdoutJoin::JsonArray) put(parts_ == 0 ? "[]\n" : "]\n");
    flush_stdout();
}

}  // namespace sc5view
