// memory_file.cpp - a host file over bytes in memory, for hosts whose worksheet is not a file of their
// own (a browser's upload, bytes handed to a library, a pipe read whole). It refuses what PosixFile
// refuses, so a host behaves the same over either.
#include "sc5host.h"

#include <algorithm>
#include <cstring>

namespace sc5 {

namespace {
constexpr int32_t kFailure = -1;
}  // namespace

MemoryFile::MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

MemoryFile::~MemoryFile() = default;

void MemoryFile::add_sibling(const std::string& name, std::vector<uint8_t> bytes) {
    siblings_.emplace_back(name, std::move(bytes));
}

std::vector<uint8_t> MemoryFile::head(size_t n) const {
    return std::vector<uint8_t>(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes_.size())));
}

int32_t MemoryFile::close() {
    closed_ = true;
    return 0;
}

int32_t MemoryFile::read(void* buf, uint32_t wanted, uint32_t* got) {
    *got = 0;
    if (closed_) return kFailure;
    const uint32_t available = pos_ < bytes_.size() ? static_cast<uint32_t>(bytes_.size() - pos_) : 0;
    const uint32_t n = std::min(wanted, available);
    if (n > 0) std::memcpy(buf, bytes_.data() + pos_, n);
    pos_ += n;
    *got = n;
    return 0;
}

int32_t MemoryFile::seek(int32_t mode, int32_t offset) {
    int64_t target = -1;
    if (mode == SC5_SEEK_FROM_START) target = offset;
    else if (mode == SC5_SEEK_FROM_END) target = static_cast<int64_t>(bytes_.size()) + offset;
    if (closed_ || target < 0 || target > UINT32_MAX) return kFailure;
    pos_ = static_cast<uint32_t>(target);
    return 0;
}

int32_t MemoryFile::tell(uint32_t* pos) {
    if (closed_) return kFailure;
    *pos = pos_;
    return 0;
}

int32_t MemoryFile::open(const OpenRequest& request, BlockFile** result) {
    if (request.request != SC5_OPEN_BY_NAME && request.request != SC5_OPEN_BARE_NAME) return kFailure;
    auto found = std::find_if(siblings_.begin(), siblings_.end(),
                              [&](const auto& s) { return s.first == request.name; });
    if (found == siblings_.end()) return kFailure;
    std::unique_ptr<MemoryFile> file = make_sibling(found->second);
    for (const auto& s : siblings_) file->add_sibling(s.first, s.second);
    *result = file->handle();
    opened_.push_back(std::move(file));
    return 0;
}

std::unique_ptr<MemoryFile> MemoryFile::make_sibling(std::vector<uint8_t> bytes) const {
    return std::make_unique<MemoryFile>(std::move(bytes));
}

}  // namespace sc5
