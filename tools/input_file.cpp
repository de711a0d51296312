// input_file.cpp - a seekable file is read where it lies; anything else is read whole first.
#include "input_file.h"

#include "exit_status.h"
#include "file_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

namespace sc5view {

namespace {

// The filter's positions are 32-bit signed offsets: a worksheet cannot be longer.
constexpr size_t kMaxBytes = INT32_MAX;

[[noreturn]] void fail(const std::string& what, int err) {
    throw ConvertError(Exit::Input, what + std::strerror(err));
}

std::vector<uint8_t> read_all(int fd) {
    std::vector<uint8_t> bytes;
    size_t used = 0;
    for (;;) {
        if (bytes.size() - used < (1 << 16)) bytes.resize(bytes.size() + (bytes.size() >> 1) + (1 << 16));
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("read error: ", errno);
        if (n == 0) break;
        used += static_cast<size_t>(n);
        if (used > kMaxBytes) throw ConvertError(Exit::Input, "read error: longer than a worksheet can be (2 GiB)");
    }
    bytes.resize(used);
    return bytes;
}

bool can_seek(int fd) { return ::lseek(fd, 0, SEEK_CUR) >= 0; }

}  // namespace

InputFile::InputFile(const std::string& input) {
    if (input == "-") {
        if (::isatty(STDIN_FILENO)) throw ConvertError(Exit::Input, "standard input is a terminal, not a worksheet");
        if (can_seek(STDIN_FILENO)) {
            open_posix("/dev/stdin");
            return;
        }
        memory_ = std::make_unique<sc5::MemoryFile>(read_all(STDIN_FILENO));
        return;
    }
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open: ", errno);
    if (!can_seek(fd)) {
        try {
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

BlockFile* InputFile::handle() { return file_ ? file_->handle() : memory_->handle(); }

const sc5::HostFile& InputFile::host_file() const {
    if (file_) return *file_;
    return *memory_;
}

void InputFile::check_reads() const {
    if (file_ && file_->failure()) throw ConvertError(Exit::Input, "read error: " + file_->failure().message());
}

}  // namespace sc5view

namespace sc5view {

std::vector<uint8_t> InputFile::head(const std::string& input, size_t n) const {
    if (memory_) {
        const std::vector<uint8_t>& bytes = memory_->bytes();
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
    }
    std::vector<uint8_t> out(n);
    const int fd = ::open(input == "-" ? "/dev/stdin" : input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t got = ::pread(fd, out.data(), n, 0);
    ::close(fd);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

std::optional<FileDigest> InputFile::digest(const std::string& input) const {
    if (memory_) return digest_of_bytes(memory_->bytes());
    return digest_of_file(input == "-" ? "/dev/stdin" : input);
}

}  // namespace sc5view
