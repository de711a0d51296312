// source_file.cpp - a read-only host file that keeps the first I/O failure.
#include "source_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sc5view {

namespace {
constexpr int32_t kFailure = -1;
}

std::unique_ptr<SourceFile> SourceFile::open(const std::string& path, std::string* reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<SourceFile>(new SourceFile(fd));
}

SourceFile::~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
}

int32_t SourceFile::fail(int err) {
    if (failure_.empty()) failure_ = std::strerror(err);
    return kFailure;
}

// The filter closes nothing it did not open; the descriptor is the tool's and closes with the object.
int32_t SourceFile::close() { return 0; }

// Reads until `wanted` bytes or the end, so a short count means the end of the file.
int32_t SourceFile::read(void* buf, uint32_t wanted, uint32_t* got) {
    uint32_t done = 0;
    while (done < wanted) {
        const ssize_t n = ::read(fd_, static_cast<uint8_t*>(buf) + done, wanted - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *got = done;
            return fail(errno);
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    *got = done;
    return 0;
}

int32_t SourceFile::seek(int32_t mode, int32_t offset) {
    const int whence = mode == SC5_SEEK_FROM_START ? SEEK_SET : mode == SC5_SEEK_FROM_END ? SEEK_END : -1;
    if (whence < 0) return kFailure;
    if (::lseek(fd_, offset, whence) >= 0) return 0;
    // A position before the start comes from the worksheet's own bytes (a damaged directory), not from
    // the file system: the filter copes with the refusal, and it is no read error.
    if (errno == EINVAL) return kFailure;
    return fail(errno);
}

int32_t SourceFile::tell(uint32_t* pos) {
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0) return fail(errno);
    if (here > static_cast<off_t>(UINT32_MAX)) return fail(EFBIG);
    *pos = static_cast<uint32_t>(here);
    return 0;
}

int32_t SourceFile::open(int32_t, const std::string&, BlockFile**) { return kFailure; }

}  // namespace sc5view
