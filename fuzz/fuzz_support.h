// fuzz_support.h - the host side shared by the fuzz targets. The filter's sources are compiled into each
// fuzz binary (for coverage feedback), and these pieces drive them exactly as a viewer host drives the
// loaded library:
//
//   FuzzFile      a BlockFile over bytes in memory whose answers can be scripted call by call
//   FuzzHost      the ten output routines; checks every record and the order of calls, and keeps one
//                 64-bit hash per delivered call so that two reads can be compared
//   check_proc    invariants of the instance that no input may break (buffers, routine table, text)
//   StreamLoop    the viewer's loop over sheets: Section, Read until the end break, with stops
//
// Every broken rule ends the run through fuzz_fail(), which aborts so that libFuzzer keeps the input.
#pragma once

#include <sc5filter.h>

#include "vsd_sc5.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz {

[[noreturn]] inline void fuzz_fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

#define FUZZ_CHECK(cond)                                                 \
    do {                                                                 \
        if (!(cond)) ::fuzz::fuzz_fail(#cond " (" __FILE__ ")");         \
    } while (0)

// ---- host file -----------------------------------------------------------------------------------

// How the host answers one call of a file routine.
enum class Answer : uint8_t {
    Honest,        // does what was asked
    Fail,          // reports failure and changes nothing
    Empty,         // Read: success with 0 bytes although bytes remain
    Short,         // Read: success with fewer bytes than asked (at least 1)
    OverReport,    // Read: places what was asked and reports more
    GarbageCount,  // Read: fails and leaves a huge count in *got
    Lie,           // Tell: reports a wrong position
};

// A host file in memory. Without a script every call is honest. With one, each call takes the next
// byte of the script and decodes its answer from it; an exhausted script answers honestly.
class FuzzFile {
public:
    explicit FuzzFile(const uint8_t* data, size_t size) : bytes_(data, data + size) {
        rec_.rtns.Close = &Close;
        rec_.rtns.Read = &Read;
        rec_.rtns.host2 = nullptr;
        rec_.rtns.Seek = &Seek;
        rec_.rtns.Tell = &Tell;
        rec_.rtns.host5 = nullptr;
        rec_.rtns.Open = &Open;
        rec_.self = this;
    }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    BlockFile* handle() { return &rec_.rtns; }
    static FuzzFile* from(BlockFile* file) { return reinterpret_cast<Record*>(file)->self; }

    void set_script(const uint8_t* script, size_t size) {
        script_ = script;
        script_size_ = size;
        script_pos_ = 0;
    }
    void set_read_limit(uint32_t limit) { read_limit_ = limit; }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    uint32_t position() const { return pos_; }
    uint32_t size() const { return (uint32_t)bytes_.size(); }

    // Answers so far that could change what the filter reads (a failed seek, a lie, a read that failed
    // or ended early). While the count stands still, a read must match one over an honest host.
    uint64_t disturbances() const { return disturbed_; }
    // Whether a seek failed or a Tell lied since the last clear: the host file may then stand somewhere
    // else than the filter believes.
    bool position_doubtful() const { return position_doubtful_; }
    void clear_position_doubt() { position_doubtful_ = false; }
    // File offset and outcome of the last Read.
    uint32_t last_read_offset() const { return last_read_offset_; }
    bool last_read_delivered() const { return last_read_delivered_; }
    uint64_t reads() const { return reads_; }

    int opened = 0;  // files opened through Open
    int closed = 0;  // of those, closed again
    uint64_t calls = 0;       // calls of any routine
    uint64_t open_calls = 0;  // calls of Open, successful or not
    int32_t last_open_request = 0;
    int32_t last_seek_mode = -1, last_seek_offset = 0;
    bool last_tell_honest = false;  // the last Tell reported the true position
    // The bare name of the last request 9, and the handle its record named.
    char last_bare_name[256] = {};
    const BlockFile* last_bare_block = nullptr;

private:
    struct Record {
        BlockFile rtns;
        FuzzFile* self;
    };

    uint8_t next_script_byte(bool* scripted) {
        if (script_pos_ >= script_size_) {
            *scripted = false;
            return 0;
        }
        *scripted = true;
        return script_[script_pos_++];
    }

    Answer read_answer(uint8_t* param) {
        bool scripted = false;
        const uint8_t b = next_script_byte(&scripted);
        *param = (uint8_t)(b >> 3);
        if (!scripted) return Answer::Honest;
        switch (b & 7) {
        case 3: return Answer::Fail;
        case 4: return Answer::Empty;
        case 5: return Answer::Short;
        case 6: return Answer::OverReport;
        case 7: return Answer::GarbageCount;
        default: return Answer::Honest;
        }
    }

    Answer simple_answer(uint8_t* param) {
        bool scripted = false;
        const uint8_t b = next_script_byte(&scripted);
        *param = (uint8_t)(b >> 2);
        if (!scripted) return Answer::Honest;
        switch (b & 3) {
        case 2: return Answer::Fail;
        case 3: return Answer::Lie;
        default: return Answer::Honest;
        }
    }

    int32_t do_read(void* buf, uint32_t wanted, uint32_t* got) {
        ++calls;
        ++reads_;
        uint8_t param = 0;
        const Answer a = read_answer(&param);
        last_read_offset_ = pos_;
        last_read_delivered_ = false;
        const uint32_t available = pos_ < size() ? size() - pos_ : 0;
        uint32_t n = wanted < available ? wanted : available;
        if (read_limit_ != 0 && n > read_limit_) n = read_limit_;
        switch (a) {
        case Answer::Fail:
            ++disturbed_;
            return -1;
        case Answer::GarbageCount:
            ++disturbed_;
            *got = 0xFFFFFFF0u;
            return -1;
        case Answer::Empty:
            if (n > 0) ++disturbed_;
            *got = 0;
            return 0;
        case Answer::Short:
            if (n > 1) n = 1 + (uint32_t)param % n;
            break;
        default: break;
        }
        if (n > 0) std::memcpy(buf, bytes_.data() + pos_, n);
        pos_ += n;
        *got = n;
        // Over-reporting is harmless only when every byte asked for was placed.
        if (a == Answer::OverReport && n == wanted && n > 0) *got = wanted + 1 + (uint32_t)param * 97;
        last_read_delivered_ = n > 0;
        return 0;
    }

    int32_t do_seek(int32_t mode, int32_t offset) {
        ++calls;
        last_seek_mode = mode;
        last_seek_offset = offset;
        uint8_t param = 0;
        const Answer a = simple_answer(&param);
        int64_t target = -1;
        if (mode == SC5_SEEK_FROM_START) target = offset;
        else if (mode == SC5_SEEK_FROM_END) target = (int64_t)size() + offset;
        if (a == Answer::Fail || a == Answer::Lie || target < 0 || target > UINT32_MAX) {
            ++disturbed_;
            position_doubtful_ = true;
            return -1;
        }
        pos_ = (uint32_t)target;
        return 0;
    }

    int32_t do_tell(uint32_t* pos) {
        ++calls;
        last_tell_honest = false;
        uint8_t param = 0;
        const Answer a = simple_answer(&param);
        if (a == Answer::Fail) return -1;
        if (a == Answer::Lie) {
            ++disturbed_;
            position_doubtful_ = true;
            *pos = pos_ + 1 + param;
            return 0;
        }
        *pos = pos_;
        last_tell_honest = true;
        return 0;
    }

    int32_t do_open(BlockFile** result, int32_t request, void* arg) {
        ++calls;
        ++open_calls;
        last_open_request = request;
        uint8_t param = 0;
        const Answer a = simple_answer(&param);
        if (request == SC5_OPEN_BARE_NAME) {
            const BlockOpenRec* rec = (const BlockOpenRec*)arg;
            FUZZ_CHECK(std::memchr(rec->name, 0, sizeof rec->name) != nullptr);
            std::strcpy(last_bare_name, rec->name);
            last_bare_block = rec->block;
        } else {
            FUZZ_CHECK(request == SC5_OPEN_BY_NAME);
        }
        if (a != Answer::Honest) return -1;
        // Every opened file is a fresh honest view of the same bytes.
        children_.push_back(new FuzzFile(bytes_.data(), bytes_.size()));
        children_.back()->parent_ = this;
        ++opened;
        *result = children_.back()->handle();
        return 0;
    }

    int32_t do_close() {
        ++calls;
        FUZZ_CHECK(!closed_);
        closed_ = true;
        if (parent_) ++parent_->closed;
        uint8_t param = 0;
        return simple_answer(&param) == Answer::Honest ? 0 : -1;
    }

    static int32_t Close(BlockFile* f) { return from(f)->do_close(); }
    static int32_t Read(BlockFile* f, void* buf, uint32_t wanted, uint32_t* got) {
        return from(f)->do_read(buf, wanted, got);
    }
    static int32_t Seek(BlockFile* f, int32_t mode, int32_t offset) { return from(f)->do_seek(mode, offset); }
    static int32_t Tell(BlockFile* f, uint32_t* pos) { return from(f)->do_tell(pos); }
    // Open gets no handle: the fuzz targets use one top-level file at a time, found through `current`.
    static int32_t Open(BlockFile** result, int32_t request, void* arg, int32_t one) {
        FUZZ_CHECK(one == 1);
        FUZZ_CHECK(current != nullptr);
        return current->do_open(result, request, arg);
    }

public:
    static inline FuzzFile* current = nullptr;
    ~FuzzFile() {
        for (FuzzFile* child : children_) delete child;
    }

private:
    Record rec_;
    std::vector<uint8_t> bytes_;
    uint32_t pos_ = 0;
    const uint8_t* script_ = nullptr;
    size_t script_size_ = 0;
    size_t script_pos_ = 0;
    uint32_t read_limit_ = 0;
    uint64_t disturbed_ = 0;
    bool position_doubtful_ = false;
    uint32_t last_read_offset_ = 0;
    bool last_read_delivered_ = false;
    uint64_t reads_ = 0;
    bool closed_ = false;
    FuzzFile* parent_ = nullptr;
    std::vector<FuzzFile*> children_;
};

// ---- output routines -----------------------------------------------------------------------------

inline uint64_t mix(uint64_t h, const void* data, size_t n) {
    const uint8_t* p = (const uint8_t*)data;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

inline bool all_zero(const void* data, size_t n) {
    const uint8_t* p = (const uint8_t*)data;
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

constexpr SoWord kUser2 = (SoWord)0x5EC0DEu;

// The host's view of the output calls. user1 points at it. It checks what any host may rely on and
// keeps one hash per delivered call (the query excluded: how often it comes depends on the stops).
class FuzzHost {
public:
    Sc5Proc* proc = nullptr;  // to check that texts point into the instance
    uint32_t range = SC5_RANGE(0, 0xFFFF);
    bool answer_query = true;
    uint32_t stop_every = 0;        // answer 1 to every nth break 4 (0: never)
    uint64_t cell_budget = 20000;   // once spent, every break 4 is answered 1 and the host stops
    std::vector<uint64_t> events;   // one hash per delivered call
    bool record = true;

    // Per VwStreamRead call.
    bool in_read = false;
    bool read_ended = false;   // an end break or a stop answer came; nothing may follow in the call
    int end_kind = 0;          // 2 or 3 once the sheet ended
    bool stopped = false;      // the last call was ended by a stop answer
    uint64_t cells = 0;        // cells delivered over the whole run
    uint64_t breaks4 = 0;

    void begin_read() {
        in_read = true;
        read_ended = false;
        end_kind = 0;
        stopped = false;
        cell_open = false;
        text_open = false;
    }
    void end_read() {
        FUZZ_CHECK(!text_open);
        FUZZ_CHECK(!cell_open);
        in_read = false;
    }
    void begin_section() {
        section_state = 0;
        next_column = 0;
    }
    void end_section() { FUZZ_CHECK(section_state == 5); }
    bool budget_spent() const { return cells >= cell_budget; }

    void install(Sc5Proc* p, bool with_break = true, bool with_query = true) {
        proc = p;
        VwSetSoRtn(SC5_SO_BREAK, with_break ? (SoRoutine)&Break : nullptr, p);
        VwSetSoRtn(SC5_SO_DATA_CELL, (SoRoutine)&Data, p);
        VwSetSoRtn(SC5_SO_TEXT_CELL, (SoRoutine)&Text, p);
        VwSetSoRtn(SC5_SO_MORE_TEXT, (SoRoutine)&MoreText, p);
        VwSetSoRtn(SC5_SO_COLUMNS_BEGIN, (SoRoutine)&ColumnsBegin, p);
        VwSetSoRtn(SC5_SO_COLUMN, (SoRoutine)&Column, p);
        VwSetSoRtn(SC5_SO_COLUMNS_END, (SoRoutine)&ColumnsEnd, p);
        VwSetSoRtn(SC5_SO_SECTION_TYPE, (SoRoutine)&SectionType, p);
        VwSetSoRtn(SC5_SO_DATE_BASE, (SoRoutine)&DateBase, p);
        VwSetSoRtn(SC5_SO_QUERY, with_query ? (SoRoutine)&Query : nullptr, p);
        VwSetUser((SoWord)this, kUser2, p);
        for (int i = 0; i < SC5_SO_COUNT; ++i) table[i] = p->so_rtns[i];
    }
    SoRoutine table[SC5_SO_COUNT] = {};

private:
    bool cell_open = false;  // a cell went out and its break 4 has not come yet
    bool open_empty = false; // that cell is an empty one: the cut cell an end break may close
    bool text_open = false;  // a text piece with the more flag went out
    int section_state = 0;   // 0 none, 1 after 26, 2 after 28, 3 after 20 and columns, 5 after 24
    uint32_t next_column = 0;

    static FuzzHost& self(SoWord user1, SoWord user2) {
        FUZZ_CHECK(user2 == kUser2);
        return *(FuzzHost*)user1;
    }

    void note(int routine, const void* data, size_t n) {
        if (!record) return;
        uint64_t h = 0xCBF29CE484222325ull;
        h = mix(h, &routine, sizeof routine);
        h = mix(h, data, n);
        events.push_back(h);
    }

    void cell_starts() {
        FUZZ_CHECK(in_read);
        FUZZ_CHECK(!read_ended);
        FUZZ_CHECK(!cell_open);
        FUZZ_CHECK(!text_open);
        cell_open = true;
        ++cells;
    }

    // A text piece is at most 128 characters, none of them NUL, all readable during the call (the
    // header promises no more of where they lie: the filter hands them from its text or straight from
    // its buffer, both inside the instance). Reading the piece whole lets the sanitizers see a piece
    // that points at memory it does not own.
    void check_piece(const char* text, uint16_t count) {
        FUZZ_CHECK(count <= SC5_TEXT_PIECE);
        const char* lo = reinterpret_cast<const char*>(proc);
        const char* hi = lo + sizeof(Sc5Proc);
        FUZZ_CHECK(count == 0 || (text >= lo && text + count <= hi));
        FUZZ_CHECK(count == 0 || std::memchr(text, 0, count) == nullptr);
    }

    static int32_t Break(uint16_t kind, uint32_t info, SoWord user1, SoWord user2) {
        FuzzHost& h = self(user1, user2);
        FUZZ_CHECK(info == 0);
        FUZZ_CHECK(h.in_read && !h.read_ended);
        FUZZ_CHECK(!h.text_open);
        const uint32_t k = kind;
        h.note(SC5_SO_BREAK, &k, sizeof k);
        if (kind == SC5_BREAK_CELL) {
            FUZZ_CHECK(h.cell_open);
            h.cell_open = false;
            ++h.breaks4;
            const bool stop = h.budget_spent() || (h.stop_every != 0 && h.breaks4 % h.stop_every == 0);
            if (stop) {
                h.read_ended = true;
                h.stopped = true;
                return SC5_STOP;
            }
            // Any answer but 1 lets the walk go on.
            return (int32_t)(h.breaks4 & 0xF0);
        }
        FUZZ_CHECK(kind == SC5_BREAK_SHEET || kind == SC5_BREAK_LAST_SHEET);
        // Only a cell whose record the end of the file cut goes without its break 4: an empty one.
        FUZZ_CHECK(!h.cell_open || h.open_empty);
        h.cell_open = false;
        h.read_ended = true;
        h.end_kind = kind;
        return 0;
    }

    static int32_t Data(const DataCell* cell, SoWord user1, SoWord user2) {
        FuzzHost& h = self(user1, user2);
        h.cell_starts();
        FUZZ_CHECK(cell->rec_size == sizeof(DataCell));
        FUZZ_CHECK(all_zero(cell->pad6, sizeof cell->pad6) && all_zero(cell->pad18, sizeof cell->pad18) &&
                   all_zero(cell->pad28, sizeof cell->pad28));
        h.open_empty = cell->cell_kind == SC5_CELL_EMPTY;
        switch (cell->cell_kind) {
        case SC5_CELL_EMPTY:
            FUZZ_CHECK(all_zero((const uint8_t*)cell + 4, sizeof(DataCell) - 4));
            break;
        case SC5_CELL_ERROR:
            FUZZ_CHECK(cell->alignment <= 2);
            FUZZ_CHECK(cell->display_type == 0 && cell->display_flags == 0 && cell->display_detail == 0 &&
                       cell->value_aux == 0);
            break;
        case SC5_CELL_NUMBER:
            FUZZ_CHECK(cell->alignment <= 2);
            FUZZ_CHECK(cell->value_aux == 0);
            break;
        default: fuzz_fail("data cell of unknown kind");
        }
        h.note(SC5_SO_DATA_CELL, cell, sizeof *cell);
        return 0;
    }

    static int32_t Text(const TextCell* cell, uint16_t count, const char* text, uint16_t more, SoWord user1,
                        SoWord user2) {
        FuzzHost& h = self(user1, user2);
        h.cell_starts();
        h.open_empty = false;
        FUZZ_CHECK(cell->rec_size == sizeof(TextCell));
        FUZZ_CHECK(cell->alignment <= 3);
        FUZZ_CHECK(cell->reserved == 0);
        FUZZ_CHECK(more == 0 || more == 1);
        FUZZ_CHECK(more == 0 || count == SC5_TEXT_PIECE);
        h.check_piece(text, count);
        FUZZ_CHECK(std::memchr(text, 0, count) == nullptr);
        h.text_open = more == 1;
        uint64_t buf[2] = {cell->alignment, ((uint64_t)count << 1) | more};
        h.note(SC5_SO_TEXT_CELL, buf, sizeof buf);
        h.note(SC5_SO_TEXT_CELL, text, count);
        return 0;
    }

    static int32_t MoreText(uint16_t count, const char* text, uint16_t more, SoWord user1, SoWord user2) {
        FuzzHost& h = self(user1, user2);
        FUZZ_CHECK(h.in_read && h.text_open);
        FUZZ_CHECK(more == 0 || more == 1);
        FUZZ_CHECK(count > 0);
        FUZZ_CHECK(more == 0 || count == SC5_TEXT_PIECE);
        h.check_piece(text, count);
        FUZZ_CHECK(std::memchr(text, 0, count) == nullptr);
        h.text_open = more == 1;
        uint64_t buf = ((uint64_t)count << 1) | more;
        h.note(SC5_SO_MORE_TEXT, &buf, sizeof buf);
        h.note(SC5_SO_MORE_TEXT, text, count);
        return 0;
    }

    static int32_t SectionType(uint16_t type, SoWord user1, SoWord user2) {
        FuzzHost& h = self(user1, user2);
        FUZZ_CHECK(!h.in_read && h.section_state == 0 && type == 1);
        h.section_state = 1;
        h.note(SC5_SO_SECTION_TYPE, &type, sizeof type);
        return 0;
    }

    static int32_t DateBase(uint32_t julian_day, uint16_t flags, SoWord user1, SoWord user2) {
        FuzzHost& h = self(user1, user2);
        FUZZ_CHECK(h.section_state == 1 && julian_day == SC5_DATE_BASE && flags == 1);
        h.section_state = 2;
        h.note(SC5_SO_DATE_BASE, &julian_day, sizeof julian_day);
        return 0;
    }

    static int32_t ColumnsBegin(SoWord user1, SoWord user2) {
        FuzzHost& h = self(user1, user2);
        FUZZ_CHECK(h.section_state == 2);
        h.section_state = 3;
        h.note(SC5_SO_COLUMNS_BEGIN, nullptr, 0);
        return 0;
    }

    static int32_t Column(const ColumnDesc* column, SoWord user1, SoWord user2) {
        FuzzHost& h = self(user1, user2);
        FUZZ_CHECK(h.section_state == 3);
        FUZZ_CHECK(h.next_column < SC5_MAX_COLS);
        FUZZ_CHECK(column->reserved == 0);
        FUZZ_CHECK(column->width >= 1 && column->width <= 254);
        const uint32_t c = h.next_column++;
        char name[3] = {};
        if (c < 26) {
            name[0] = (char)('A' + c);
        } else {
            name[0] = (char)('A' + c / 26 - 1);
            name[1] = (char)('A' + c % 26);
        }
        FUZZ_CHECK(std::strcmp(column->name, name) == 0);
        FUZZ_CHECK(all_zero(column->name + std::strlen(name), sizeof column->name - std::strlen(name)));
        h.note(SC5_SO_COLUMN, column, sizeof *column);
        return 0;
    }

    static int32_t ColumnsEnd(SoWord user1, SoWord user2) {
        FuzzHost& h = self(user1, user2);
        FUZZ_CHECK(h.section_state == 3 && h.next_column >= 1);
        h.section_state = 5;
        h.note(SC5_SO_COLUMNS_END, nullptr, 0);
        return 0;
    }

    static int32_t Query(uint16_t request, uint32_t* range_out, SoWord user1, SoWord user2) {
        FuzzHost& h = self(user1, user2);
        FUZZ_CHECK(h.in_read && !h.read_ended && !h.cell_open);
        FUZZ_CHECK(request == 1);
        FUZZ_CHECK(*range_out == SC5_RANGE(0, 0xFFFF));
        if (h.answer_query) *range_out = h.range;
        return 0;
    }
};

// ---- instance invariants -------------------------------------------------------------------------

// What must hold of an instance between any two entry calls, whatever the file and the host said.
inline void check_proc(const Sc5Proc* proc, const CharStream* stream, const FuzzHost& host) {
    FUZZ_CHECK(proc->buf_len >= 0 && proc->buf_len <= SC5_READER_BUF);
    FUZZ_CHECK(proc->buf_left >= -1 && proc->buf_left <= proc->buf_len);
    // With bytes left, the next fetch takes *buf_ptr; an emptied buffer (left 0) refills before any use.
    if (proc->buf_left > 0) FUZZ_CHECK(proc->buf_ptr == proc->buf + (proc->buf_len - proc->buf_left));
    FUZZ_CHECK(std::memchr(proc->cell_text, 0, sizeof proc->cell_text) != nullptr);
    FUZZ_CHECK(std::memcmp(proc->so_rtns, host.table, sizeof host.table) == 0);
    FUZZ_CHECK(proc->user1 == (SoWord)&host && proc->user2 == kUser2);
    FUZZ_CHECK(proc->hstream == stream);
    FUZZ_CHECK(proc->last_sheet >= 0 && proc->last_sheet < SC5_MAX_SHEETS - 1);
}

// The character stream's own invariants; the reader never takes bytes from it.
inline void check_stream(const CharStream* s) {
    FUZZ_CHECK(s->len <= SC5_STREAM_BUF);
    FUZZ_CHECK(s->left >= -1 && (s->left < 0 || (uint32_t)s->left <= s->len));
    if (s->left > 0) FUZZ_CHECK(s->ptr == s->data + (s->len - (uint32_t)s->left));
}

// ---- the viewer's loop ---------------------------------------------------------------------------

// One bound instance over a FuzzFile, with the host's routines installed.
struct Bound {
    Sc5Proc* proc = nullptr;
    CharStream* stream = nullptr;
    FuzzHost& host;

    Bound(BlockFile* file, FuzzHost& h, bool with_break = true, bool with_query = true) : host(h) {
        proc = VwAllocProc();
        FUZZ_CHECK(proc != nullptr);
        VwLocalUp(file, &stream, proc);
        FUZZ_CHECK(stream != nullptr);
        FUZZ_CHECK(stream->block == file);
        host.install(proc, with_break, with_query);
    }
    ~Bound() {
        BlockFile* back = nullptr;
        BlockFile* expected = stream->block;
        VwLocalDown(stream, &back, proc);
        FUZZ_CHECK(back == expected);
        VwFreeProc(proc);
    }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

    // VwStreamOpen with a file information record fenced by bytes that must stay untouched.
    int32_t open() {
        uint8_t info[SC5_FILE_INFO_SIZE + 16];
        std::memset(info, 0xA5, sizeof info);
        const int32_t r = VwStreamOpen(stream, 0x0582, 0, info, proc);
        FUZZ_CHECK(r == 0 || r == -2);
        const uint16_t one = 1;
        FUZZ_CHECK(std::memcmp(info + 2, &one, 2) == 0);
        FUZZ_CHECK(std::memcmp(info + 4, "SuperCalc 5", 12) == 0);
        FUZZ_CHECK(info[0] == 0xA5 && info[1] == 0xA5);
        for (size_t i = SC5_FILE_INFO_SIZE; i < sizeof info; ++i) FUZZ_CHECK(info[i] == 0xA5);
        check_proc(proc, stream, host);
        return r;
    }

    void section() {
        host.begin_section();
        FUZZ_CHECK(VwStreamSection(stream, proc) == 0);
        host.end_section();
        check_proc(proc, stream, host);
    }

    // One VwStreamRead; it must end with an end break, a stop answer, or (only without a break routine)
    // at the sheet's end.
    void read() {
        const int16_t sheet = proc->save.sheet;
        host.begin_read();
        FUZZ_CHECK(VwStreamRead(stream, proc) == 0);
        host.end_read();
        check_proc(proc, stream, host);
        // A break 3 always means the filter moved on to the next sheet; a break 2 moves nothing.
        if (host.end_kind == SC5_BREAK_SHEET) FUZZ_CHECK(proc->save.sheet == sheet + 1);
        if (host.end_kind == SC5_BREAK_LAST_SHEET) FUZZ_CHECK(proc->save.sheet == sheet && sheet >= proc->last_sheet);
    }

    Sc5Save save_point() {
        FUZZ_CHECK(VwStreamTell(stream, proc) == 0);
        Sc5Save s;
        VwGetData(&s, proc);
        check_proc(proc, stream, host);
        return s;
    }

    int32_t restore(const Sc5Save& s) {
        VwSetData(&s, proc);
        const int32_t r = VwStreamSeek(stream, proc);
        FUZZ_CHECK(r == 0 || r == -1);
        check_proc(proc, stream, host);
        return r;
    }
};

}  // namespace fuzz
