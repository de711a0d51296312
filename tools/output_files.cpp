// output_files.cpp - temporary files beside their targets, renamed when complete.
#include "output_files.h"

#include "exit_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sc5view {

namespace fs = std::filesystem;

namespace {

constexpr size_t kStreamBuffer = 1 << 16;

// The permissions a newly created file gets: mkstemp makes its files private, an output should not be.
mode_t new_file_mode() {
    static const mode_t mode = [] {
        // The mask can be read only by setting it, so it is zeroed and put straight back; the
        // static makes this happen once per process. A mask of 022 gives 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

[[noreturn]] void fail(const fs::path& target, const std::string& what, int err) {
    throw ConvertError(Exit::Output, "cannot write " + target.string() + ": " + what + std::strerror(err));
}

}  // namespace

OutputFiles::~OutputFiles() {
    for (Entry& e : entries_) {
        if (e.stream) std::fclose(e.stream);
        ::unlink(e.temp.c_str());
    }
}

OutputFiles::Entry& OutputFiles::add(const fs::path& target, int* fd) {
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    // The target out/a.csv gives out/.a.csv.XXXXXX, and mkstemp replaces the X's in place, so
    // `pattern` then holds the real name.
    std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    *fd = ::mkstemp(pattern.data());
    if (*fd < 0) fail(target, "", errno);
    ::fchmod(*fd, new_file_mode());
    // Recorded before any later step can throw, so the destructor removes the file. The returned
    // reference lasts only until the next add(), which may move the vector's entries.
    entries_.push_back(Entry{target, pattern, nullptr});
    return entries_.back();
}

FILE* OutputFiles::create(const fs::path& target) {
    int fd = -1;
    Entry& e = add(target, &fd);
    e.stream = ::fdopen(fd, "w");
    if (!e.stream) {
        // Saved first, since close() may change errno.
        const int err = errno;
        ::close(fd);
        fail(target, "", err);
    }
    std::setvbuf(e.stream, nullptr, _IOFBF, kStreamBuffer);
    return e.stream;
}

std::string OutputFiles::create_named(const fs::path& target) {
    int fd = -1;
    Entry& e = add(target, &fd);
    ::close(fd);
    return e.temp.string();
}

OutputFiles::Entry& OutputFiles::entry_of(FILE* stream) {
    for (Entry& e : entries_)
        if (e.stream == stream) return e;
    throw std::logic_error("closing a stream that OutputFiles did not open");
}

void OutputFiles::close(FILE* stream) {
    Entry& e = entry_of(stream);
    // Cleared before the checks below can throw, or the destructor would close the stream a second
    // time.
    e.stream = nullptr;
    // The error flag is gone after fclose. It also catches an earlier failed write that leaves
    // nothing for fflush to report.
    const bool had_error = std::ferror(stream) != 0;
    errno = 0;
    const int flushed = std::fflush(stream);
    const int err = errno;
    const int closed = std::fclose(stream);
    if (flushed != 0 || closed != 0) fail(e.target, "", err ? err : EIO);
    if (had_error) fail(e.target, "a write failed: ", EIO);
}

void OutputFiles::commit() {
    // Every stream is closed before the first rename, so a write error found here leaves all
    // targets untouched.
    for (Entry& e : entries_)
        if (e.stream) close(e.stream);
    for (Entry& e : entries_)
        if (::rename(e.temp.c_str(), e.target.c_str()) != 0) fail(e.target, "", errno);
    // The temporary names no longer exist; an empty list leaves the destructor nothing to unlink.
    entries_.clear();
}

void flush_stdout() {
    const bool had_error = std::ferror(stdout) != 0;
    errno = 0;
    if (std::fflush(stdout) != 0)
        throw ConvertError(Exit::Output, std::string("cannot write standard output: ") + std::strerror(errno ? errno : EIO));
    if (had_error) throw ConvertError(Exit::Output, "cannot write standard output: a write failed");
}

}  // namespace sc5view
