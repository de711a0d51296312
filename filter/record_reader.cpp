// record_reader.cpp - the reader's 512-byte buffer over the host file: its refill, its seek, the
// numbers read from it, and the save point's position (VwStreamTell, VwStreamSeek).
#include "record_reader.h"

using namespace sc5_reader;

namespace sc5_reader {

uint16_t read_next_block(Sc5Proc* proc) {
    proc->buf_base = (int32_t)((uint32_t)proc->buf_base + (uint32_t)proc->buf_len);
    proc->buf_len = 0;
    uint16_t got = 0;
    if (proc->buf_base >= 0 && proc->buf_base <= INT32_MAX - SC5_READER_BUF) {
        BlockFile* file = proc->hstream->block;
        VwBlockSeek(file, proc->buf_base, SC5_SEEK_FROM_START);
        if (VwBlockRead(file, proc->buf, SC5_READER_BUF, &got) != 0) got = 0;
        if (got > SC5_READER_BUF) got = SC5_READER_BUF;
    }
    return got;
}

int32_t take_block(Sc5Proc* proc, uint16_t got) {
    proc->buf_len = (int16_t)got;
    if (got == 0) {
        proc->buf_left = -1;
        proc->fetch_failed = 1;
        return -1;
    }
    proc->buf_left = (int16_t)(got - 1);
    proc->buf_ptr = proc->buf + 1;
    return proc->buf[0];
}

}  // namespace sc5_reader

extern "C" {

// Refills the reader's buffer where the old one ended, positioning the host file first so that nobody
// else's seek matters: the host's own reads through the character stream and the stream's refills move
// the same file between two refills of the reader. At the end of the file the counter is held at -1; a
// buffer that would start at a negative position or within 512 bytes of 2^31 counts as the end, so
// positions never overflow. A waiting header needs no stepping back here: it lies in the buffer, and
// every routine that reads on from it clears `waiting` first, so the walk never refills with a header
// waiting; a host that refills instead (it has no reason to) must xbseek back anyway, which steps back.
// A refill that the lane made already (`prefetched`) is only taken: its block lies in the buffer.
int32_t xbfilbuf(Sc5Proc* proc) {
    if (proc->prefetched) {
        proc->prefetched = 0;
        proc->buf_base = (int32_t)((uint32_t)proc->buf_base + (uint32_t)proc->buf_len);
        return take_block(proc, proc->prefetched_len);
    }
    return take_block(proc, read_next_block(proc));
}

int32_t xbseek(int32_t pos, int16_t mode, Sc5Proc* proc) {
    if (proc->waiting) unwait(proc);
    int32_t target = pos;
    if (mode == 1) target = (int32_t)((uint32_t)pos + (uint32_t)reader_tell(proc));
    const int64_t base = proc->buf_base;
    if (base <= target && target < base + proc->buf_len) {
        proc->buf_left = (int16_t)(base + proc->buf_len - target);
        proc->buf_ptr = proc->buf + (target - base);
        return 0;
    }
    proc->buf_len = 0;
    proc->buf_left = 0;
    proc->buf_base = target;
    return VwBlockSeek(proc->hstream->block, target, SC5_SEEK_FROM_START);
}

int16_t get_int(Sc5Proc* proc) {
    if (proc->waiting) unwait(proc);
    const uint16_t low = get_u8(proc);
    const uint16_t high = get_u8(proc);
    return (int16_t)(uint16_t)(high << 8 | low);
}

int32_t get_long(Sc5Proc* proc) {
    if (proc->waiting) unwait(proc);
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= (uint32_t)get_u8(proc) << shift;
    return (int32_t)value;
}

int16_t get_rec_len(Sc5Proc* proc) {
    if (proc->waiting) unwait(proc);
    const uint8_t first = get_u8(proc);
    if (first < REC_LEN_LONG) return first;
    const uint8_t second = get_u8(proc);
    return (int16_t)((first - REC_LEN_LONG) << 8 | second);
}

// The save point also carries the current row's format pair, which the cells after it need.
int32_t VwStreamTell(CharStream* stream, Sc5Proc* proc) {
    proc->hstream = stream;
    record_position(proc);
    return 0;
}

int32_t VwStreamSeek(CharStream* stream, Sc5Proc* proc) {
    proc->hstream = stream;
    proc->waiting = 0;
    restore_row_format(proc);
    return xbseek(proc->save.save_pos, 0, proc);
}

}  // extern "C"
