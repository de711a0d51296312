// input_file.cpp - a seekable file is read where it lies; anything else is read whole first.
#include "input_file.h"

#include "exit_status.h"
#include "file_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

namespace sc5view {

namespace {

[[noreturn]] void fail(const std::string& what, int err) {
    throw ConvertError(Exit::Input, what + std::strerror(err));
}

// Turns the host core's failure into ConvertError, the type the constructor promises its callers.
std::vector<uint8_t> read_all(int fd) {
    try {
        return sc5::read_descriptor_whole(fd);
    } catch (const sc5::ReadFailure& failure) {
        throw ConvertError(Exit::Input, failure.what());
    }
}

// Moving by 0 leaves the position alone; on a pipe or FIFO the call fails.
bool can_seek(int fd) { return ::lseek(fd, 0, SEEK_CUR) >= 0; }

}  // namespace

// Leaves either file_ or memory_ set, or throws; host_file() and digest() choose by which one it
// is.
InputFile::InputFile(const std::string& input) {
    if (input == "-") {
        // Without this test the read below would sit waiting for typed input.
        if (::isatty(STDIN_FILENO)) throw ConvertError(Exit::Input, "standard input is a terminal, not a worksheet");
        if (can_seek(STDIN_FILENO)) {
            open_posix("/dev/stdin");
            return;
        }
        memory_ = std::make_unique<sc5::MemoryFile>(read_all(STDIN_FILENO));
        return;
    }
    // For a seekable file this descriptor only serves the test, and open_posix() opens the path
    // anew.
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open: ", errno);
    if (!can_seek(fd)) {
        try {
            // What a pipe delivers can be read only once, so it is taken through this same
            // descriptor.
            memory_ = std::make_unique<sc5::MemoryFile>(read_all(fd));
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        return;
    }
    ::close(fd);
    open_posix(input);
}

void InputFile::open_posix(const std::string& path) {
    try {
        file_ = sc5::PosixFile::open_path(path);
    } catch (const std::system_error& e) {
        throw ConvertError(Exit::Input, "cannot open: " + e.code().message());
    }
}

sc5::HostFile& InputFile::host_file() {
    if (file_) return *file_;
    return *memory_;
}

std::optional<FileDigest> InputFile::digest(const std::string& input) const {
    // The stream is already used up, so the digest comes from the bytes kept.
    if (memory_) return digest_of_bytes(memory_->bytes());
    return digest_of_file(input == "-" ? "/dev/stdin" : input);
}

}  // namespace sc5view
