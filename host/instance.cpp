// instance.cpp - one filter instance bound to one host file. The output routines the filter calls are
// static trampolines: user1 leads back to the Instance, user2 is a check word derived from it. The calls
// of every position (breaks, data cells, text pieces) go to the sink's own entry for each, which by
// default copies the records into an OutputCall; the others are copied into one here (the records live
// only during the call) before they are handed to the sink.
#include "sc5host.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sc5 {

namespace {
// user2 is the Instance's address mixed with this, so a swapped or lost word is noticed.
constexpr SoWord kUserCheck = static_cast<SoWord>(0x5C5C0FF1u);

// XOR with a constant keeps the word distinct per address, so one instance's user1 paired with
// another's user2 does not match.
SoWord check_word(const Instance* inst) { return reinterpret_cast<SoWord>(inst) ^ kUserCheck; }
}  // namespace

// Static functions with the signatures the filter calls, registered by Instance's constructor
// through routine_for. Each finds its Instance with owner and reaches the sink, mostly by way of
// deliver, which passes the sink's return value back to the filter.
struct Trampolines {
    static Instance& owner(SoWord user1, SoWord user2) {
        Instance& inst = *reinterpret_cast<Instance*>(user1);
        // A mismatch is only counted and the call goes on, so user1 must always be the address of
        // a live Instance.
        if (user2 != check_word(&inst)) ++inst.bad_user_words_;
        return inst;
    }

    // A sink's exception would unwind through the filter's frames, which have no cleanup for it: it is
    // held, and the filter is stopped at its next cell break instead.
    template <class Call>
    static int32_t deliver(Instance& inst, bool cell_break, Call&& call) {
        // Once an exception is held, the sink gets no further call until finish_call takes it out,
        // so a later failure cannot replace the first.
        if (inst.sink_error_) return cell_break ? SC5_STOP : 0;
        try {
            return call(inst.sink_);
        } catch (...) {
            inst.sink_error_ = std::current_exception();
            return cell_break ? SC5_STOP : 0;
        }
    }

    static int32_t deliver(Instance& inst, const OutputCall& call) {
        return deliver(inst, false, [&call](OutputSink& sink) { return sink.on_call(call); });
    }

    static int32_t Break(uint16_t kind, uint32_t info, SoWord user1, SoWord user2) {
        Instance& inst = owner(user1, user2);
        if (kind == SC5_BREAK_LAST_SHEET || kind == SC5_BREAK_SHEET) {
            // Noted before deliver, so the end break is recorded even when the sink throws or an
            // earlier exception is held.
            inst.last_end_break_ = kind;
            ++inst.end_breaks_;
        }
        // The cell break is the one kind that passes true, and so the one callback that answers
        // SC5_STOP after a sink failure.
        return deliver(inst, kind == SC5_BREAK_CELL, [=](OutputSink& sink) { return sink.on_break(kind, info); });
    }

    static int32_t DataCell_(const DataCell* cell, SoWord user1, SoWord user2) {
        return deliver(owner(user1, user2), false, [cell](OutputSink& sink) { return sink.on_data_cell(*cell); });
    }

    static int32_t TextCell_(const TextCell* cell, uint16_t count, const char* text, uint16_t more, SoWord user1,
                             SoWord user2) {
        return deliver(owner(user1, user2), false, [=](OutputSink& sink) {
            // The piece is measured by count and needs no terminating NUL. The view points at the
            // filter's own memory, so a sink that keeps the text must copy it.
            return sink.on_text(cell, std::string_view(text, count), more);
        });
    }

    static int32_t MoreText(uint16_t count, const char* text, uint16_t more, SoWord user1, SoWord user2) {
        return deliver(owner(user1, user2), false, [=](OutputSink& sink) {
            // The null cell tells the sink that this piece continues a text cell and has no record
            // of its own.
            return sink.on_text(nullptr, std::string_view(text, count), more);
        });
    }

    static int32_t plain(int routine, SoWord user1, SoWord user2) {
        OutputCall call;
        call.routine = routine;
        return deliver(owner(user1, user2), call);
    }
    static int32_t ColumnsBegin(SoWord user1, SoWord user2) { return plain(SC5_SO_COLUMNS_BEGIN, user1, user2); }
    static int32_t ColumnsEnd(SoWord user1, SoWord user2) { return plain(SC5_SO_COLUMNS_END, user1, user2); }

    static int32_t Column(const ColumnDesc* column, SoWord user1, SoWord user2) {
        OutputCall call;
        call.routine = SC5_SO_COLUMN;
        std::memcpy(&call.column, column, sizeof call.column);
        return deliver(owner(user1, user2), call);
    }

    static int32_t SectionType(uint16_t type, SoWord user1, SoWord user2) {
        Instance& inst = owner(user1, user2);
        OutputCall call;
        call.routine = SC5_SO_SECTION_TYPE;
        call.arg = type;
        // Takes the filter's state as it stands at this very call, in the form save returns, so a
        // host can later restore to this point.
        inst.api().GetData(&call.from, inst.proc_);
        return deliver(inst, call);
    }

    static int32_t DateBase(uint32_t julian_day, uint16_t flags, SoWord user1, SoWord user2) {
        OutputCall call;
        call.routine = SC5_SO_DATE_BASE;
        call.arg = julian_day;
        call.arg2 = flags;
        return deliver(owner(user1, user2), call);
    }

    static int32_t Query(uint16_t request, uint32_t* range, SoWord user1, SoWord user2) {
        Instance& inst = owner(user1, user2);
        // The filter gets 0 here whatever the sink does, so this routine holds exceptions itself
        // and does not use deliver.
        if (inst.sink_error_) return 0;
        try {
            // For request 1 the sink may write the range first. arg2 is read afterwards, so
            // on_query sees the answered range; for other requests it sees the range the filter
            // passed.
            if (request == 1) inst.sink_.answer_range(range);
            OutputCall call;
            call.routine = SC5_SO_QUERY;
            call.arg = request;
            call.arg2 = *range;
            inst.api().GetData(&call.from, inst.proc_);
            inst.sink_.on_query(call);
        } catch (...) {
            inst.sink_error_ = std::current_exception();
        }
        return 0;
    }

    // The casts erase the signatures, so the filter has to call each number with exactly its
    // trampoline's parameters. Null means the host has no routine for a number, and the
    // constructor relies on that to reject it.
    static SoRoutine routine_for(int16_t number) {
        switch (number) {
        case SC5_SO_BREAK: return reinterpret_cast<SoRoutine>(&Break);
        case SC5_SO_DATA_CELL: return reinterpret_cast<SoRoutine>(&DataCell_);
        case SC5_SO_TEXT_CELL: return reinterpret_cast<SoRoutine>(&TextCell_);
        case SC5_SO_MORE_TEXT: return reinterpret_cast<SoRoutine>(&MoreText);
        case SC5_SO_COLUMNS_BEGIN: return reinterpret_cast<SoRoutine>(&ColumnsBegin);
        case SC5_SO_COLUMN: return reinterpret_cast<SoRoutine>(&Column);
        case SC5_SO_COLUMNS_END: return reinterpret_cast<SoRoutine>(&ColumnsEnd);
        case SC5_SO_SECTION_TYPE: return reinterpret_cast<SoRoutine>(&SectionType);
        case SC5_SO_DATE_BASE: return reinterpret_cast<SoRoutine>(&DateBase);
        case SC5_SO_QUERY: return reinterpret_cast<SoRoutine>(&Query);
        default: return nullptr;
        }
    }
};

int32_t OutputSink::on_break(uint32_t kind, uint32_t info) {
    OutputCall call;
    call.routine = SC5_SO_BREAK;
    call.arg = kind;
    call.arg2 = info;
    return on_call(call);
}

int32_t OutputSink::on_data_cell(const DataCell& cell) {
    OutputCall call;
    call.routine = SC5_SO_DATA_CELL;
    std::memcpy(&call.data, &cell, sizeof call.data);
    return on_call(call);
}

int32_t OutputSink::on_text(const TextCell* cell, std::string_view piece, uint16_t more) {
    OutputCall call;
    call.routine = cell ? SC5_SO_TEXT_CELL : SC5_SO_MORE_TEXT;
    // A continuation has no record to copy, so text_cell then stays as OutputCall sets it up.
    if (cell) std::memcpy(&call.text_cell, cell, sizeof call.text_cell);
    call.arg = static_cast<uint32_t>(piece.size());
    call.arg2 = more;
    call.text.assign(piece);
    return on_call(call);
}

// Each number listed here needs a case in routine_for, or an Instance built with this list throws.
const std::vector<int16_t>& filter_routines() {
    static const std::vector<int16_t> numbers = {SC5_SO_BREAK,       SC5_SO_DATA_CELL,    SC5_SO_TEXT_CELL,
                                                 SC5_SO_MORE_TEXT,   SC5_SO_COLUMNS_BEGIN, SC5_SO_COLUMN,
                                                 SC5_SO_COLUMNS_END, SC5_SO_SECTION_TYPE, SC5_SO_DATE_BASE,
                                                 SC5_SO_QUERY};
    return numbers;
}

Instance::Instance(std::shared_ptr<FilterLibrary> lib, BlockFile* file, OutputSink& sink,
                   const std::vector<int16_t>& routines)
    : lib_(std::move(lib)), sink_(sink) {
    // Checked before AllocProc, so an unknown number throws while there is nothing of the filter's
    // to give back.
    for (int16_t number : routines)
        if (!Trampolines::routine_for(number))
            throw std::invalid_argument("no host routine for output number " + std::to_string(number));
    const FilterApi& a = lib_->api();
    proc_ = a.AllocProc();
    if (!proc_) throw std::runtime_error("VwAllocProc gave no instance");
    a.LocalUp(file, &stream_, proc_);
    if (!stream_) {
        // A constructor that throws gets no destructor call, so proc_ is freed here.
        a.FreeProc(proc_);
        throw std::runtime_error("VwLocalUp gave no character stream");
    }
    for (int16_t number : routines) a.SetSoRtn(number, Trampolines::routine_for(number), proc_);
    // The callbacks get this raw address back, so the object must stay in place for as long as the
    // filter can call out through proc_.
    a.SetUser(reinterpret_cast<SoWord>(this), check_word(this), proc_);
}

Instance::~Instance() {
    // LocalDown still needs proc_, so the stream goes down before FreeProc.
    unbind();
    lib_->api().FreeProc(proc_);
}

BlockFile* Instance::unbind() {
    // Makes a repeated call harmless: after an explicit unbind the destructor's own call returns
    // here and LocalDown runs only once.
    if (!stream_) return nullptr;
    BlockFile* file = nullptr;
    lib_->api().LocalDown(stream_, &file, proc_);
    stream_ = nullptr;
    return file;
}

int32_t Instance::finish_call(int32_t result) {
    // The filter's frames have returned by now, so the sink's exception can travel on to the host
    // in place of the result. Emptying sink_error_ first lets the next call reach the sink again.
    if (sink_error_) std::rethrow_exception(std::exchange(sink_error_, nullptr));
    return result;
}

int32_t Instance::open(void* file_info, uint16_t format_id) {
    return finish_call(api().StreamOpen(stream_, format_id, 0, file_info, proc_));
}

int32_t Instance::section() { return finish_call(api().StreamSection(stream_, proc_)); }

int32_t Instance::read() { return finish_call(api().StreamRead(stream_, proc_)); }

int32_t Instance::tell() { return finish_call(api().StreamTell(stream_, proc_)); }

int32_t Instance::seek() { return finish_call(api().StreamSeek(stream_, proc_)); }

Sc5Save Instance::save() const {
    Sc5Save s{};
    api().GetData(&s, proc_);
    return s;
}

// Puts back only the state GetData took; the end-break counters and a held exception stay as they
// are.
void Instance::restore(const Sc5Save& s) { api().SetData(&s, proc_); }

}  // namespace sc5
