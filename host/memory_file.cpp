// memory_file.cpp - a host file over bytes in memory, for tests: it logs every call, fails chosen calls
// (once or from then on), limits reads to short pieces, can over-report what a Read placed, and opens
// named siblings. Positions past the end are allowed (reads there deliver nothing); negative ones fail.
#include "sc5host.h"

#include <algorithm>
#include <cstring>

namespace sc5 {

namespace {
constexpr int32_t kFailure = -1;

size_t op_index(FileOp op) { return static_cast<size_t>(op); }
}  // namespace

MemoryFile::MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

MemoryFile::~MemoryFile() = default;

uint64_t MemoryFile::calls(FileOp op) const { return counts_[op_index(op)]; }

void MemoryFile::fail_call(FileOp op, uint64_t nth, bool sticky) {
    faults_.push_back(Fault{op, counts_[op_index(op)] + nth, sticky});
}

void MemoryFile::clear_faults() { faults_.clear(); }

void MemoryFile::add_sibling(const std::string& name, std::vector<uint8_t> bytes) {
    siblings_.emplace_back(name, std::move(bytes));
}

// Counts the call of `op` and tells whether a fault set for it fires now.
bool MemoryFile::take_fault(FileOp op) {
    uint64_t n = ++counts_[op_index(op)];
    return std::any_of(faults_.begin(), faults_.end(), [&](const Fault& f) {
        return f.op == op && (n == f.at || (f.sticky && n > f.at));
    });
}

void MemoryFile::note(FileCall call) {
    if (logging_) log_.push_back(std::move(call));
}

int32_t MemoryFile::close() {
    bool fail = take_fault(FileOp::Close);
    closed_ = true;
    int32_t result = fail ? kFailure : 0;
    note(FileCall{FileOp::Close, 0, 0, result, {}, nullptr});
    return result;
}

int32_t MemoryFile::read(void* buf, uint32_t wanted, uint32_t* got) {
    if (take_fault(FileOp::Read) || closed_) {
        *got = 0;
        note(FileCall{FileOp::Read, wanted, 0, kFailure, {}, nullptr});
        return kFailure;
    }
    uint32_t available = pos_ < bytes_.size() ? static_cast<uint32_t>(bytes_.size() - pos_) : 0;
    uint32_t n = std::min(wanted, available);
    if (read_limit_ != 0) n = std::min(n, read_limit_);
    if (n > 0) std::memcpy(buf, bytes_.data() + pos_, n);
    pos_ += n;
    *got = (n > 0 && over_report_ != 0) ? wanted + over_report_ : n;
    note(FileCall{FileOp::Read, wanted, *got, 0, {}, nullptr});
    return 0;
}

int32_t MemoryFile::seek(int32_t mode, int32_t offset) {
    int64_t target = -1;
    if (mode == SC5_SEEK_FROM_START) target = offset;
    else if (mode == SC5_SEEK_FROM_END) target = static_cast<int64_t>(bytes_.size()) + offset;
    else if (mode == 1) target = static_cast<int64_t>(pos_) + offset;
    bool fail = take_fault(FileOp::Seek) || closed_ || target < 0 || target > UINT32_MAX;
    if (!fail) pos_ = static_cast<uint32_t>(target);
    int32_t result = fail ? kFailure : 0;
    note(FileCall{FileOp::Seek, mode, offset, result, {}, nullptr});
    return result;
}

int32_t MemoryFile::tell(uint32_t* pos) {
    bool fail = take_fault(FileOp::Tell) || closed_;
    if (!fail) *pos = pos_;
    int32_t result = fail ? kFailure : 0;
    note(FileCall{FileOp::Tell, 0, fail ? 0 : pos_, result, {}, nullptr});
    return result;
}

int32_t MemoryFile::open(int32_t request, const std::string& name, BlockFile** result) {
    bool fail = take_fault(FileOp::Open) || (request != SC5_OPEN_BY_NAME && request != SC5_OPEN_BARE_NAME);
    auto found = std::find_if(siblings_.begin(), siblings_.end(), [&](const auto& s) { return s.first == name; });
    if (!fail && found != siblings_.end()) {
        auto file = std::make_unique<MemoryFile>(found->second);
        for (const auto& s : siblings_) file->add_sibling(s.first, s.second);
        *result = file->handle();
        opened_.push_back(std::move(file));
    } else {
        fail = true;
    }
    int32_t code = fail ? kFailure : 0;
    note(FileCall{FileOp::Open, request, open_context().one, code, name, open_context().block});
    return code;
}

}  // namespace sc5
