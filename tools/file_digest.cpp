// file_digest.cpp - SHA-256 through libcrypto's EVP interface, read in large blocks.
#include "file_digest.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <memory>
#include <vector>

namespace sc5view {

namespace {

// Owns ctx for its lifetime; copying is deleted because two owners would free it twice. Call
// update() as often as needed, then hex() once.
struct DigestContext {
    DigestContext() : ctx(EVP_MD_CTX_new()) {
        if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 unavailable");
    }
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;

    void update(const void* data, size_t n) { EVP_DigestUpdate(ctx, data, n); }
    // Finalises the digest, so no update() may follow. SHA-256 yields 32 bytes, hence 64
    // characters.
    std::string hex() {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx, md, &len);
        static const char kDigits[] = "0123456789abcdef";
        std::string out;
        for (unsigned i = 0; i < len; ++i) {
            // High half first: the byte 0xA3 becomes "a3".
            out += kDigits[md[i] >> 4];
            out += kDigits[md[i] & 0x0F];
        }
        return out;
    }

    EVP_MD_CTX* ctx;
};

}  // namespace

// The size is summed from the bytes read rather than asked of the file system, so size and digest
// describe the same data.
std::optional<FileDigest> digest_of_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DigestContext d;
    FileDigest out;
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        // A signal that interrupts the read is no failure; the same block is asked for again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        // End of file. An empty file gets here at once and yields size 0 with the digest of no
        // bytes.
        if (n == 0) break;
        d.update(buf.data(), static_cast<size_t>(n));
        out.size += static_cast<uint64_t>(n);
    }
    ::close(fd);
    out.sha256 = d.hex();
    return out;
}

FileDigest digest_of_bytes(std::span<const uint8_t> bytes) {
    DigestContext d;
    d.update(bytes.data(), bytes.size());
    return FileDigest{bytes.size(), d.hex()};
}

}  // namespace sc5view
