// read_descriptor.cpp - an input that cannot seek, read whole into memory, so the filter can seek in it.
#include "sc5host.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace sc5 {

namespace {
// The filter's positions are 32-bit signed offsets: a worksheet cannot be longer.
constexpr size_t kMaxBytes = std::numeric_limits<int32_t>::max();
}  // namespace

std::vector<uint8_t> read_descriptor_whole(int fd) {
    std::vector<uint8_t> bytes;
    size_t used = 0;
    for (;;) {
        if (bytes.size() - used < (1 << 16)) bytes.resize(bytes.size() + (bytes.size() >> 1) + (1 << 16));
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            throw ReadFailure(ReadFailure::Kind::Unreadable, std::string("read error: ") + std::strerror(err),
                              std::error_code(err, std::generic_category()));
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
        if (used > kMaxBytes)
            throw ReadFailure(ReadFailure::Kind::Unreadable, "read error: longer than a worksheet can be (2 GiB)");
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace sc5
