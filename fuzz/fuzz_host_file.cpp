// fuzz_host_file.cpp - the host file layer under scripted host answers: the block file wrappers, the
// character stream (fetches, vxfilbuf, VwCharTell, VwCharSeek, opening further files) and the worksheet
// reader through VwStreamOpen, all over one host file whose every answer the input chooses.
//
// The input is:
//
//   0        A, the length of the answer script
//   1        O, the length of the operation script
//   2..      A answer bytes: each call of a host file routine takes the next one (see FuzzFile); once
//            they are used up, the host answers honestly
//   then     O operation bytes, decoded by run_ops below
//   the rest the file
//
// Beyond memory safety it checks what a host relies on: a byte fetched from a buffer that an honest
// host filled is the file's byte at the stream's position; a refill makes exactly one Read; VwCharTell
// and seeks inside the buffer make no host call; a seek lands where it was asked or fails as documented;
// the wrappers pass arguments on in the routines' order and never report more bytes than asked; every file
// opened is closed; and while the host has told nothing but the truth (short reads and over-reported
// full reads included), the reader delivers exactly what it delivers over an honest host.
#include "fuzz_support.h"

#include <string>

namespace {

using fuzz::Bound;
using fuzz::FuzzFile;
using fuzz::FuzzHost;

BlockFile* const kNoBlock = (BlockFile*)(intptr_t)-1;
CharStream* const kNoStream = (CharStream*)(intptr_t)-1;

// Operation bytes, read in order; missing bytes read as 0.
class Ops {
public:
    Ops(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    bool more() const { return i_ < n_; }
    uint8_t u8() { return i_ < n_ ? d_[i_++] : 0; }
    uint16_t u16() {
        const uint16_t lo = u8();
        return (uint16_t)(lo | u8() << 8);
    }

private:
    const uint8_t* d_;
    size_t n_;
    size_t i_ = 0;
};

// One byte through the stream's public fetch protocol.
int fetch(CharStream* s) {
    if (--s->left >= 0) return *s->ptr++;
    return vxfilbuf(s);
}

// The host's own character stream over the file, with what it knows about the stream's buffer.
struct HostStream {
    FuzzFile& file;
    CharStream* s;
    bool trusted = false;  // the buffer was filled by an honest, correctly positioned Read

    // A refill, by a fetch or called directly: exactly one Read, positioned at the new base unless the
    // host itself misled the stream (a failed seek or a lying Tell during the refill).
    int refill(bool direct) {
        const uint64_t reads = file.reads();
        file.clear_position_doubt();
        const uint32_t expected_base = s->base + s->len;
        const int b = direct ? vxfilbuf(s) : fetch(s);
        fuzz::check_stream(s);
        FUZZ_CHECK(file.reads() == reads + 1);
        FUZZ_CHECK(s->base == expected_base);
        FUZZ_CHECK(b >= -1 && b <= 255);
        if (b == -1) {
            FUZZ_CHECK(!file.last_read_delivered());
            FUZZ_CHECK(s->len == 0);
            trusted = false;
            return b;
        }
        trusted = !file.position_doubtful();
        if (trusted) FUZZ_CHECK(file.last_read_offset() == s->base);
        check_byte(b);
        return b;
    }

    // The byte just taken must be the file's byte at the position before it.
    void check_byte(int b) {
        if (!trusted) return;
        const uint32_t at = VwCharTell(s) - 1;
        FUZZ_CHECK(at < file.size());
        FUZZ_CHECK(b == file.bytes()[at]);
    }

    void take(int n) {
        for (int i = 0; i < n; ++i) {
            if (s->left > 0) {
                const uint64_t calls = file.calls;
                const int b = fetch(s);
                FUZZ_CHECK(file.calls == calls);
                check_byte(b);
            } else {
                refill(false);
            }
        }
    }

    void tell() {
        const uint64_t calls = file.calls;
        const uint32_t p = VwCharTell(s);
        FUZZ_CHECK(file.calls == calls);
        FUZZ_CHECK(p == s->base + (uint32_t)((int32_t)s->len - s->left));
    }

    void seek(uint32_t pos, int16_t mode) {
        const CharStream before = *s;
        const uint32_t here = VwCharTell(s);
        const uint64_t calls = file.calls;
        file.clear_position_doubt();
        const int32_t r = VwCharSeek(s, pos, mode);
        fuzz::check_stream(s);
        FUZZ_CHECK(r == 0 || r == -1);
        if (mode == SC5_SEEK_FROM_END) {
            // A failed Seek or Tell of the host leaves the stream as it was; a failure of the final
            // positioning leaves it emptied at the target.
            const bool unchanged = std::memcmp(&before, s, sizeof before) == 0;
            if (r != 0) FUZZ_CHECK(unchanged || (s->len == 0 && s->left == 0));
            if (!unchanged && file.last_tell_honest) FUZZ_CHECK(VwCharTell(s) == file.position());
            if (s->len == 0) trusted = false;
            return;
        }
        const uint32_t target = mode == 1 ? pos + here : pos;
        FUZZ_CHECK(VwCharTell(s) == target);
        const bool inside = target >= before.base && target < before.base + before.len;
        if (inside) {
            FUZZ_CHECK(r == 0 && file.calls == calls);
        } else {
            FUZZ_CHECK(s->len == 0 && s->base == target);
            trusted = false;
        }
    }
};

// A file name of the input's choosing, among separators and ordinary characters; lengths reach past
// the 255 characters that a bare name may hold.
std::string make_name(Ops& ops) {
    static const char kChars[] = {'a', 'b', '.', '/', '\\', ':'};
    const uint8_t len_byte = ops.u8();
    size_t n = len_byte & 0x3F;
    if (len_byte & 0x40) n += 250;
    std::string name;
    const uint8_t pattern = ops.u8();
    for (size_t i = 0; i < n; ++i) name += kChars[(pattern + i * (1 + (pattern >> 4))) % sizeof kChars];
    if (len_byte & 0x80 && !name.empty()) name[ops.u8() % name.size()] = kChars[3 + ops.u8() % 3];
    return name;
}

const char* bare_of(const std::string& name) {
    const char* bare = name.c_str();
    for (const char* p = name.c_str(); *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') bare = p + 1;
    return bare;
}

void block_open(FuzzFile& file, Ops& ops) {
    const std::string name = make_name(ops);
    const uint64_t opens = file.open_calls;
    const int closed = file.closed;
    BlockFile* got = VwBlockOpen(file.handle(), name.c_str(), ops.u8());
    const uint64_t made = file.open_calls - opens;
    if (name.empty()) {
        FUZZ_CHECK(got == kNoBlock && made == 0);
        return;
    }
    FUZZ_CHECK(made == 1 || made == 2);
    if (made == 2) {
        FUZZ_CHECK(std::strcmp(file.last_bare_name, bare_of(name)) == 0);
        FUZZ_CHECK(file.last_bare_block == file.handle());
    } else if (got == kNoBlock) {
        // A failed first request makes no second one only for a bare name that does not fit.
        FUZZ_CHECK(std::strlen(bare_of(name)) > 255);
    }
    if (got != kNoBlock) {
        FUZZ_CHECK(VwBlockClose(got) == 0);
        FUZZ_CHECK(file.closed == closed + 1);
    }
}

void char_block_open(HostStream& hs, Ops& ops) {
    const std::string name = make_name(ops);
    const int closed = hs.file.closed;
    CharStream* got = VwCharBlockOpen(hs.s, name.c_str(), 0);
    if (got == kNoStream) return;
    FUZZ_CHECK(got != nullptr);
    FUZZ_CHECK(got->left == 0 && got->len == 0 && got->base == 0);
    fuzz::check_stream(got);
    // The new file is an honest view of the same bytes.
    for (uint32_t i = 0; i < 3; ++i) {
        const int b = fetch(got);
        fuzz::check_stream(got);
        FUZZ_CHECK(b == (i < hs.file.size() ? hs.file.bytes()[i] : -1));
        if (b < 0) break;
    }
    FUZZ_CHECK(VwCharBlockClose(got) == 0);
    FUZZ_CHECK(hs.file.closed == closed + 1);
}

void block_read(FuzzFile& file, Ops& ops) {
    const uint16_t count = ops.u16();
    std::vector<uint8_t> buf(count);
    uint16_t got = 0xBEEF;
    const uint64_t reads = file.reads();
    const int32_t r = VwBlockRead(file.handle(), buf.data(), count, &got);
    FUZZ_CHECK(file.reads() == reads + 1);
    FUZZ_CHECK(r == 0 || r == -1);
    if (r == 0) FUZZ_CHECK(got <= count);
}

void block_seek(FuzzFile& file, Ops& ops) {
    const int32_t pos = (int16_t)ops.u16();
    const uint16_t mode = (ops.u8() & 1) ? SC5_SEEK_FROM_END : SC5_SEEK_FROM_START;
    const int32_t r = VwBlockSeek(file.handle(), pos, mode);
    FUZZ_CHECK(r == 0 || r == -1);
    FUZZ_CHECK(file.last_seek_mode == mode && file.last_seek_offset == pos);
}

void block_tell(FuzzFile& file) {
    const int32_t r = VwBlockTell(file.handle());
    if (file.last_tell_honest) FUZZ_CHECK(r == (int32_t)file.position());
}

// A viewer's whole read of the file as a worksheet: open, describe and read every sheet.
struct ReadResult {
    int32_t opened = -2;
    bool complete = false;
    std::vector<uint64_t> events;
};

ReadResult read_worksheet(BlockFile* handle, uint8_t stop_every) {
    FuzzHost host;
    host.cell_budget = 3000;
    host.stop_every = stop_every;
    ReadResult out;
    {
        Bound b(handle, host);
        out.opened = b.open();
        if (out.opened == 0) {
            for (int sections = 0; sections < 300; ++sections) {
                b.section();
                do b.read();
                while (host.stopped && !host.budget_spent());
                if (host.end_kind != SC5_BREAK_SHEET) break;
            }
            out.complete = host.end_kind == SC5_BREAK_LAST_SHEET;
        }
        fuzz::check_stream(b.stream);
    }
    out.events = std::move(host.events);
    return out;
}

void reader(FuzzFile& file, Ops& ops) {
    const uint8_t stop_every = ops.u8() & 7;
    FuzzFile honest(file.bytes().data(), file.bytes().size());
    const ReadResult expected = read_worksheet(honest.handle(), stop_every);
    const uint64_t disturbed_before = file.disturbances();
    const ReadResult got = read_worksheet(file.handle(), stop_every);
    if (file.disturbances() != disturbed_before) return;
    FUZZ_CHECK(got.opened == expected.opened);
    FUZZ_CHECK(got.complete == expected.complete);
    FUZZ_CHECK(got.events == expected.events);
}

void run_ops(FuzzFile& file, Ops& ops) {
    CharStream* s = VwBlockToChar(file.handle());
    FUZZ_CHECK(s != nullptr);
    FUZZ_CHECK(s->left == 0 && s->len == 0 && s->base == 0 && s->block == file.handle());
    HostStream hs{file, s};
    bool read_done = false;
    for (int steps = 0; ops.more() && steps < 512; ++steps) {
        switch (ops.u8() % 10) {
        case 0: hs.take(1 + ops.u8()); break;
        case 1: hs.tell(); break;
        case 2: {
            const uint16_t pos = ops.u16();
            const uint8_t m = ops.u8();
            const int16_t mode = (int16_t)(m % 4 == 3 ? 7 : m % 4);
            // Relative and from-the-end distances may be negative.
            const uint32_t p = mode == 0 || mode == 7 ? pos : (uint32_t)(int32_t)(int16_t)pos;
            hs.seek(p, mode);
            break;
        }
        case 3: hs.refill(true); break;
        case 4: block_read(file, ops); break;
        case 5: block_seek(file, ops); break;
        case 6: block_tell(file); break;
        case 7: block_open(file, ops); break;
        case 8: char_block_open(hs, ops); break;
        case 9:
            if (!read_done) reader(file, ops);
            read_done = true;
            break;
        }
        fuzz::check_stream(s);
    }
    if (!read_done) reader(file, ops);
    FUZZ_CHECK(VwCharToBlock(s) == file.handle());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t answers = data[0];
    size_t op_bytes = data[1];
    const uint8_t* p = data + 2;
    size_t left = size - 2;
    if (answers > left) answers = left;
    const uint8_t* answer_script = p;
    p += answers;
    left -= answers;
    if (op_bytes > left) op_bytes = left;
    Ops ops(p, op_bytes);
    p += op_bytes;
    left -= op_bytes;

    FuzzFile file(p, left);
    file.set_script(answer_script, answers);
    FuzzFile::current = &file;
    run_ops(file, ops);
    FUZZ_CHECK(file.opened == file.closed);
    FuzzFile::current = nullptr;
    return 0;
}
