// floor_scan.cpp - the scans that bound every reader from below.
#include "floor_scan.h"

namespace sc5::bench {

namespace {

constexpr uint32_t kBlock = 512;
constexpr uint32_t kSignature = 12;
constexpr uint8_t kCellRecord = 48;
constexpr uint8_t kNextCellRecord = 50;
constexpr uint8_t kLongLength = 0x80;

// Sequential 512-byte blocks with the cursor in the object, so that the compiler keeps it in registers.
class BlockReader {
public:
    explicit BlockReader(BlockFile* file) : file_(file) { file_->Seek(file_, SC5_SEEK_FROM_START, 0); }

    // The next byte, or -1 at the end of the file.
    int next() {
        if (at_ == len_ && !refill()) return -1;
        return buf_[at_++];
    }

    // Stays within the buffered block when it can. With at_ at 500 of 512, skip(20) leaves beyond
    // at 8, so the next block is read and at_ becomes 8; a beyond of 512 or more takes the seek.
    void skip(uint32_t n) {
        const uint32_t left = len_ - at_;
        if (n <= left) {
            at_ += n;
            return;
        }
        const uint32_t beyond = n - left;
        // Landing in the next block: read it, as a sequential reader would, rather than seek.
        if (len_ == kBlock && beyond < kBlock) {
            // A short last block may end before the target, so at_ is held to len_ and the
            // following next() tries another refill.
            if (refill()) at_ = beyond < len_ ? beyond : len_;
            return;
        }
        // A scan's first skip comes here too: nothing is buffered yet, so skip(12) gives 0 + 0 +
        // 12 and the blocks run from offset 12.
        const uint32_t target = base_ + len_ + beyond;
        file_->Seek(file_, SC5_SEEK_FROM_START, static_cast<int32_t>(target));
        base_ = target;
        // An empty buffer makes next() refill from the target, and that refill adds nothing to
        // base_.
        len_ = 0;
        at_ = 0;
    }

    uint64_t position() const { return static_cast<uint64_t>(base_) + at_; }

private:
    bool refill() {
        // Adding the old length before the read keeps base_ the file offset of buf_[0]; when no
        // bytes come, position() stays just past the last block.
        base_ += len_;
        uint32_t got = 0;
        at_ = 0;
        if (file_->Read(file_, buf_, kBlock, &got) != 0 || got == 0) {
            len_ = 0;
            return false;
        }
        len_ = got < kBlock ? got : kBlock;
        return true;
    }

    BlockFile* file_;
    uint8_t buf_[kBlock];
    uint32_t base_ = 0;
    uint32_t len_ = 0;
    uint32_t at_ = 0;
};

struct Header {
    int type;  // -1 at the end of the file
    uint32_t length;
};

// A header cut short by the end of the file counts as the end, so no record is counted for it.
Header next_header(BlockReader& in) {
    const int type = in.next();
    if (type < 0) return {-1, 0};
    int len = in.next();
    if (len < 0) return {-1, 0};
    if (len >= kLongLength) {
        const int low = in.next();
        if (low < 0) return {-1, 0};
        // The first byte's low seven bits are the high part: 0x81 then 0x2C gives 1 << 8 | 0x2C,
        // or 300.
        len = (len - kLongLength) << 8 | low;
    }
    return {type, static_cast<uint32_t>(len)};
}

bool is_cell(int type) { return type == kCellRecord || type == kNextCellRecord; }

}  // namespace

FloorScan scan_record_headers(BlockFile* file) {
    BlockReader in(file);
    FloorScan scan;
    in.skip(kSignature);
    for (Header h = next_header(in); h.type >= 0; h = next_header(in)) {
        ++scan.records;
        if (is_cell(h.type)) ++scan.cell_records;
        in.skip(h.length);
    }
    scan.bytes = in.position();
    return scan;
}

FloorScan scan_and_deliver(BlockFile* file, HostState& host) {
    const auto data_cell = reinterpret_cast<SoRtnDataCell>(counting_routine(SC5_SO_DATA_CELL, Routines::Count));
    const auto cell_break = reinterpret_cast<SoRtnBreak>(counting_routine(SC5_SO_BREAK, Routines::Count));
    const SoWord user1 = reinterpret_cast<SoWord>(&host);
    BlockReader in(file);
    FloorScan scan;
    in.skip(kSignature);
    for (Header h = next_header(in); h.type >= 0; h = next_header(in)) {
        ++scan.records;
        uint8_t sum = 0;
        // Bodies of other records are read too; for a cell record the sum becomes the value
        // delivered below, which gives the bytes a use.
        for (uint32_t i = 0; i < h.length; ++i) sum = static_cast<uint8_t>(sum + in.next());
        if (!is_cell(h.type)) continue;
        ++scan.cell_records;
        DataCell cell{};
        cell.rec_size = sizeof cell;
        cell.cell_kind = SC5_CELL_NUMBER;
        cell.value[0] = sum;
        data_cell(&cell, user1, 0);
        cell_break(SC5_BREAK_CELL, 0, user1, 0);
    }
    scan.bytes = in.position();
    return scan;
}

}  // namespace sc5::bench
