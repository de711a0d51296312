// posix_file.cpp - a read-only host file over a real file, read with pread at its own offset through a
// read-ahead buffer. Seek knows modes 0 (from the start) and 2 (from the end); Open request 1 opens the name as given, a relative one against this file's folder, and
// request 9 the bare name in this file's folder. Files it opens live as long as it does. The first
// failure of the file system is kept for the host to report.
#include "sc5host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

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

std::unique_ptr<PosixFile> PosixFile::open_path(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
    try {
        return std::unique_ptr<PosixFile>(new PosixFile(fd, path));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

PosixFile::~PosixFile() {
    if (fd_ >= 0) ::close(fd_);
}

int32_t PosixFile::fail(int err) {
    if (!failure_) failure_ = std::error_code(err, std::generic_category());
    return kFailure;
}

// Read again from the file system, past the read-ahead buffer and whatever offset the filter left.
std::vector<uint8_t> PosixFile::head(size_t n) const {
    const int fd = fd_ >= 0 ? fd_ : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<uint8_t> out(n);
    const ssize_t got = ::pread(fd, out.data(), n, 0);
    if (fd != fd_) ::close(fd);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

int32_t PosixFile::close() {
    if (fd_ < 0) return kFailure;
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : kFailure;
}

// Reads at the file's own offset through the read-ahead buffer: the filter seeks before every refill of
// its 512-byte buffer, and a seek here only moves the offset, so a whole run of refills costs one pread.
// A short count means the end of the file.
int32_t PosixFile::read(void* buf, uint32_t wanted, uint32_t* got) {
    *got = 0;
    if (fd_ < 0) return fail(EBADF);
    uint8_t* out = static_cast<uint8_t*>(buf);
    while (*got < wanted) {
        if (!buffered(pos_)) {
            // A request as large as the buffer goes straight to the caller's memory.
            if (wanted - *got >= kReadAhead) {
                uint32_t direct = 0;
                const int32_t result = pread_all(out + *got, wanted - *got, pos_, &direct);
                *got += direct;
                pos_ += direct;
                return result;
            }
            if (fill(pos_) != 0) return kFailure;
            if (!buffered(pos_)) break;  // the end of the file
        }
        const uint64_t offset = pos_ - buf_start_;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(wanted - *got, buf_len_ - offset));
        std::memcpy(out + *got, buf_.data() + offset, n);
        *got += n;
        pos_ += n;
    }
    return 0;
}

bool PosixFile::buffered(uint64_t at) const { return at >= buf_start_ && at < buf_start_ + buf_len_; }

int32_t PosixFile::fill(uint64_t at) {
    if (buf_.empty()) buf_.resize(kReadAhead);
    buf_start_ = at;
    buf_len_ = 0;
    uint32_t got = 0;
    const int32_t result = pread_all(buf_.data(), kReadAhead, at, &got);
    buf_len_ = got;
    return result;
}

// pread until `wanted` bytes or the end of the file.
int32_t PosixFile::pread_all(uint8_t* out, uint32_t wanted, uint64_t at, uint32_t* got) {
    *got = 0;
    while (*got < wanted) {
        const ssize_t n = ::pread(fd_, out + *got, wanted - *got, static_cast<off_t>(at + *got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) break;
        *got += static_cast<uint32_t>(n);
    }
    return 0;
}

// Seeks only move the offset; from the end needs the file's size, which may have changed since the open.
int32_t PosixFile::seek(int32_t mode, int32_t offset) {
    if (fd_ < 0) return kFailure;
    int64_t base = 0;
    if (mode == SC5_SEEK_FROM_END) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return fail(errno);
        base = st.st_size;
    } else if (mode != SC5_SEEK_FROM_START) {
        return kFailure;
    }
    const int64_t target = base + offset;
    if (target < 0) return kFailure;  // before the start: the position comes from the worksheet's bytes
    pos_ = static_cast<uint64_t>(target);
    return 0;
}

int32_t PosixFile::tell(uint32_t* pos) {
    if (fd_ < 0) return kFailure;
    if (pos_ > UINT32_MAX) return fail(EFBIG);
    *pos = static_cast<uint32_t>(pos_);
    return 0;
}

// A sibling that cannot be opened is no failure of this file: the filter goes on without it.
int32_t PosixFile::open(const OpenRequest& request, BlockFile** result) {
    const std::string& name = request.name;
    std::string target;
    if (request.request == SC5_OPEN_BY_NAME && !name.empty())
        target = name.front() == '/' ? name : join(folder_of(path_), name);
    else if (request.request == SC5_OPEN_BARE_NAME && !name.empty() && name.find('/') == std::string::npos)
        target = join(folder_of(path_), name);
    else
        return kFailure;
    std::unique_ptr<PosixFile> file;
    try {
        file = open_path(target);
    } catch (const std::system_error&) {
        return kFailure;
    }
    *result = file->handle();
    opened_.push_back(std::move(file));
    return 0;
}

}  // namespace sc5
