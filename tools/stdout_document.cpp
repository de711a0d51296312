// stdout_document.cpp - holding parts and joining them on standard output.
#include "stdout_document.h"

#include "exit_status.h"
#include "output_files.h"

#include <cerrno>
#include <cstring>

namespace sc5view {

namespace {

void put(const char* s) { std::fputs(s, stdout); }

// Writes to standard output's stream, so that what a part passes on stays in order with the
// document's own marks; 0 or the errno of a failed write.
int put_bytes(std::string_view bytes) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return 0;
    return errno ? errno : EIO;
}

}  // namespace

StdoutDocument::Part::Part(StdoutDocument& doc) : doc_(doc) {
    if (doc.staged_) held_ = std::make_unique<HeldOutput>([this](std::string_view bytes) { return pass(bytes); });
}

StdoutDocument::Part::~Part() {
    if (cut_short()) doc_.cut_short_ = true;
}

// A part's bytes on their way out; for JSON lines without their line breaks, which in a JSON document
// only part its tokens (a break within a string is written \n).
int StdoutDocument::Part::pass(std::string_view bytes) {
    if (!begun_) {
        begun_ = true;
        doc_.begin_part();
    }
    if (doc_.join_ != StdoutJoin::JsonLines) return put_bytes(bytes);
    for (size_t from = 0; from < bytes.size();) {
        size_t end = bytes.find('\n', from);
        if (end == std::string_view::npos) end = bytes.size();
        if (const int err = put_bytes(bytes.substr(from, end - from))) return err;
        from = end + 1;
    }
    return 0;
}

void StdoutDocument::Part::commit() {
    if (held_) {
        if (const int err = held_->commit())
            throw ConvertError(Exit::Output, std::string("cannot write standard output: ") + std::strerror(err));
        if (!begun_) pass({});
        if (doc_.join_ == StdoutJoin::JsonLines) put("\n");
    } else {
        doc_.begin_part();
    }
    committed_ = true;
    flush_stdout();
}

void StdoutDocument::begin_part() {
    if (join_ == StdoutJoin::JsonArray) put(parts_ == 0 ? "[\n" : ",\n");
    ++parts_;
}

void StdoutDocument::finish() {
    if (join_ == StdoutJoin::JsonArray) put(parts_ == 0 ? "[]\n" : "]\n");
    flush_stdout();
}

}  // namespace sc5view
