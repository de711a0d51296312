// host_file.cpp - the BlockFile routines every host file shares. Close, Read, Seek and Tell find the
// object through the handle they get; Open gets no handle, so each live file owns one routine of a fixed
// pool, and that routine's number leads back to the file.
#include "sc5host.h"

#include <array>
#include <cstring>
#include <mutex>
#include <utility>

namespace sc5 {

namespace {
constexpr std::size_t kOpenSlotCount = 512;
constexpr int32_t kFailure = -1;
}  // namespace

struct OpenSlots {
    using OpenFn = int32_t (*)(BlockFile**, int32_t, void*, int32_t);

    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::array<HostFile*, kOpenSlotCount>& owners() {
        static std::array<HostFile*, kOpenSlotCount> files{};
        return files;
    }

    template <std::size_t N>
    static int32_t open_in_slot(BlockFile** result, int32_t request, void* arg, int32_t one) {
        HostFile* self = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex());
            self = owners()[N];
        }
        if (!self) return -1;
        return HostFile::Open(self, result, request, arg, one);
    }

    template <std::size_t... I>
    static constexpr std::array<OpenFn, sizeof...(I)> make_routines(std::index_sequence<I...>) {
        return {&open_in_slot<I>...};
    }
    static OpenFn routine(int slot) {
        static constexpr std::array<OpenFn, kOpenSlotCount> routines =
            make_routines(std::make_index_sequence<kOpenSlotCount>{});
        return routines[static_cast<std::size_t>(slot)];
    }

    static int take(HostFile* file) {
        std::lock_guard<std::mutex> lock(mutex());
        for (std::size_t i = 0; i < kOpenSlotCount; ++i) {
            if (!owners()[i]) {
                owners()[i] = file;
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    static void release(int slot) {
        std::lock_guard<std::mutex> lock(mutex());
        owners()[static_cast<std::size_t>(slot)] = nullptr;
    }
};

HostFile::HostFile() : rec_{} {
    rec_.self = this;
    rec_.rtns.Close = &HostFile::Close;
    rec_.rtns.Read = &HostFile::Read;
    rec_.rtns.Seek = &HostFile::Seek;
    rec_.rtns.Tell = &HostFile::Tell;
    slot_ = OpenSlots::take(this);
    if (slot_ < 0) throw std::runtime_error("too many host files open at once");
    rec_.rtns.Open = OpenSlots::routine(slot_);
}

// The base's destructor runs after the derived part is gone; releasing the slot there is still in time
// because the filter only calls Open while the object is alive.
HostFile::~HostFile() { OpenSlots::release(slot_); }

HostFile* HostFile::from(BlockFile* file) { return reinterpret_cast<Record*>(file)->self; }

// Each routine is where the filter calls the host: whatever a file throws ends there as a failure.
int32_t HostFile::Close(BlockFile* f) {
    try {
        return from(f)->close();
    } catch (...) {
        return kFailure;
    }
}

int32_t HostFile::Read(BlockFile* f, void* buf, uint32_t wanted, uint32_t* got) {
    try {
        HostFile* self = from(f);
        const int32_t result = self->read(buf, wanted, got);
        if (result == 0 && wanted > 0 && *got == 0) ++self->reads_at_end_;
        return result;
    } catch (...) {
        *got = 0;
        return kFailure;
    }
}

int32_t HostFile::Seek(BlockFile* f, int32_t mode, int32_t offset) {
    try {
        return from(f)->seek(mode, offset);
    } catch (...) {
        return kFailure;
    }
}

int32_t HostFile::Tell(BlockFile* f, uint32_t* pos) {
    try {
        return from(f)->tell(pos);
    } catch (...) {
        return kFailure;
    }
}

// Request 9 passes a BlockOpenRec: its bare name (at most its 256 bytes) and the handle it names.
int32_t HostFile::Open(HostFile* self, BlockFile** result, int32_t request, void* arg, int32_t one) {
    try {
        OpenRequest r;
        r.request = request;
        r.one = one;
        if (request == SC5_OPEN_BY_NAME) {
            r.name = static_cast<const char*>(arg);
        } else if (request == SC5_OPEN_BARE_NAME) {
            const BlockOpenRec* rec = static_cast<const BlockOpenRec*>(arg);
            r.block = rec->block;
            r.name.assign(rec->name, strnlen(rec->name, sizeof rec->name));
        }
        return self->open(r, result);
    } catch (...) {
        return kFailure;
    }
}

}  // namespace sc5
