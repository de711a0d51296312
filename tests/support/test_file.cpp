// test_file.cpp - faults, limits and logs around the memory host file.
#include "test_file.h"

#include <algorithm>

namespace sc5 {

namespace {
// The code each injected failure returns; it differs from 0, which read and tell treat as success.
constexpr int32_t kFailure = -1;
}  // namespace

// The fault is stored as an absolute call count: after three reads, nth 2 stores 5 and the fifth
// read fails.
void TestFile::fail_call(FileOp op, uint64_t nth, bool sticky) {
    faults_.push_back(Fault{op, counts_[static_cast<size_t>(op)] + nth, sticky});
}

std::vector<TestFile*> TestFile::opened() const {
    std::vector<TestFile*> files;
    // The downcast relies on make_sibling, which builds each sibling as a TestFile. The pointers
    // are borrowed.
    for (const auto& f : MemoryFile::opened()) files.push_back(static_cast<TestFile*>(f.get()));
    return files;
}

// Counts the call of `op` and tells whether a fault set for it fires now.
bool TestFile::take_fault(FileOp op) {
    // The count goes up before the comparison, so calls number from 1 and failed calls count too.
    // A fault that is not sticky stays in the list but cannot match again.
    const uint64_t n = ++counts_[static_cast<size_t>(op)];
    return std::any_of(faults_.begin(), faults_.end(), [&](const Fault& f) {
        return f.op == op && (n == f.at || (f.sticky && n > f.at));
    });
}

void TestFile::note(FileCall call) {
    if (logging_) log_.push_back(std::move(call));
}

int32_t TestFile::close() {
    // Unlike the other operations, a failing close still closes the file; just the reported result
    // changes.
    const bool fail = take_fault(FileOp::Close);
    const int32_t closed = MemoryFile::close();
    const int32_t result = fail ? kFailure : closed;
    note(FileCall{FileOp::Close, 0, 0, result, {}, nullptr});
    return result;
}

int32_t TestFile::read(void* buf, uint32_t wanted, uint32_t* got) {
    if (take_fault(FileOp::Read)) {
        *got = 0;
        note(FileCall{FileOp::Read, wanted, 0, kFailure, {}, nullptr});
        return kFailure;
    }
    const uint32_t asked = read_limit_ != 0 ? std::min(wanted, read_limit_) : wanted;
    const int32_t result = MemoryFile::read(buf, asked, got);
    // The excess is added to what the filter wanted, not to the limited amount: wanted 100, limit
    // 10 and excess 5 report 105 with at most 10 bytes placed.
    if (result == 0 && *got > 0 && over_report_ != 0) *got = wanted + over_report_;
    note(FileCall{FileOp::Read, wanted, *got, result, {}, nullptr});
    return result;
}

int32_t TestFile::seek(int32_t mode, int32_t offset) {
    const bool fail = take_fault(FileOp::Seek);
    const int32_t result = fail ? kFailure : MemoryFile::seek(mode, offset);
    note(FileCall{FileOp::Seek, mode, offset, result, {}, nullptr});
    return result;
}

int32_t TestFile::tell(uint32_t* pos) {
    const bool fail = take_fault(FileOp::Tell);
    const int32_t result = fail ? kFailure : MemoryFile::tell(pos);
    // A failed tell may leave *pos unset, so the log gets 0 instead.
    note(FileCall{FileOp::Tell, 0, result == 0 ? *pos : 0, result, {}, nullptr});
    return result;
}

int32_t TestFile::open(const OpenRequest& request, BlockFile** result) {
    const bool fail = take_fault(FileOp::Open);
    const int32_t code = fail ? kFailure : MemoryFile::open(request, result);
    note(FileCall{FileOp::Open, request.request, request.one, code, request.name, request.block});
    return code;
}

std::unique_ptr<MemoryFile> TestFile::make_sibling(std::vector<uint8_t> bytes) const {
    return std::make_unique<TestFile>(std::move(bytes));
}

}  // namespace sc5
