// scratch_file.cpp - mkstemp and unlink, and writes whose failure is an output error.
#include "scratch_file.h"

#include "exit_status.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sc5view {

namespace {

[[noreturn]] void fail(const std::string& format, const std::string& what, int err) {
    throw ConvertError(Exit::Output, format + ": " + what + ": " + std::strerror(err ? err : EIO));
}

}  // namespace

FILE* scratch_file(const std::filesystem::path& dir, const std::string& format) {
    std::string pattern = (dir / (".sc5view-" + format + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) fail(format, "cannot create a scratch file in " + dir.string(), errno);
#ifndef __EMSCRIPTEN__
    ::unlink(pattern.c_str());  // the name goes now, the file when it is closed
#else
    // The WebAssembly memory file system cannot fstat a file without a name, which the ZIP library
    // does: the name stays, and the page's session removes the package's folder with it.
#endif
    FILE* f = ::fdopen(fd, "w+b");
    if (!f) {
        const int err = errno;
        ::close(fd);
        fail(format, "cannot create a scratch file in " + dir.string(), err);
    }
    return f;
}

void write_scratch(FILE* f, std::string_view bytes, const std::string& format) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fail(format, "a scratch write failed", errno);
}

void finish_scratch(FILE* f, const std::string& format) {
    errno = 0;
    if (std::fflush(f) != 0 || std::ferror(f)) fail(format, "a scratch write failed", errno);
    std::rewind(f);
}

}  // namespace sc5view
