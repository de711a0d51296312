// posix_file.cpp - a read-only host file over a real file. Seek knows modes 0 (from the start) and 2
// (from the end); Open request 1 opens the name as given, a relative one against this file's folder, and
// request 9 the bare name in this file's folder. Files it opens live as long as it does. The first
// failure of the file system is kept for the host to report.
#include "sc5host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sc5 {

namespace {

constexpr int32_t kFailure = -1;

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

PosixFile::PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

std::unique_ptr<PosixFile> PosixFile::open_path(const std::string& path, std::string* error, int* error_number) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error_number) *error_number = errno;
        if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    try {
        return std::unique_ptr<PosixFile>(new PosixFile(fd, path));
    } catch (const std::exception& e) {
        ::close(fd);
        if (error) *error = "cannot open " + path + ": " + e.what();
        return nullptr;
    }
}

PosixFile::~PosixFile() {
    if (fd_ >= 0) ::close(fd_);
}

int32_t PosixFile::fail(int err) {
    if (failure_.empty()) failure_ = std::strerror(err);
    return kFailure;
}

int32_t PosixFile::close() {
    if (fd_ < 0) return kFailure;
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : kFailure;
}

// Reads until `wanted` bytes or the end, so a short count means the end of the file.
int32_t PosixFile::read(void* buf, uint32_t wanted, uint32_t* got) {
    uint32_t done = 0;
    while (done < wanted) {
        ssize_t n = ::read(fd_, static_cast<uint8_t*>(buf) + done, wanted - done);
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

int32_t PosixFile::seek(int32_t mode, int32_t offset) {
    int whence = mode == SC5_SEEK_FROM_START ? SEEK_SET : mode == SC5_SEEK_FROM_END ? SEEK_END : -1;
    if (whence < 0 || fd_ < 0) return kFailure;
    if (::lseek(fd_, offset, whence) >= 0) return 0;
    return errno == EINVAL ? kFailure : fail(errno);
}

int32_t PosixFile::tell(uint32_t* pos) {
    if (fd_ < 0) return kFailure;
    off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0) return fail(errno);
    if (static_cast<uint64_t>(here) > UINT32_MAX) return fail(EFBIG);
    *pos = static_cast<uint32_t>(here);
    return 0;
}

int32_t PosixFile::open(int32_t request, const std::string& name, BlockFile** result) {
    std::string target;
    if (request == SC5_OPEN_BY_NAME && !name.empty())
        target = name.front() == '/' ? name : join(folder_of(path_), name);
    else if (request == SC5_OPEN_BARE_NAME && !name.empty() && name.find('/') == std::string::npos)
        target = join(folder_of(path_), name);
    else
        return kFailure;
    std::unique_ptr<PosixFile> file = open_path(target, nullptr);
    if (!file) return kFailure;
    *result = file->handle();
    opened_.push_back(std::move(file));
    return 0;
}

}  // namespace sc5
