// filter_library.cpp - loads a filter build the way a viewer does: dlopen, VwGetRtns at level 19, and
// every other exported name by dlsym.
#include "sc5host.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

namespace sc5 {

namespace {

// Turns a filter, either loaded from a shared object or linked in, into one FilterLibrary whose
// FilterApi holds typed pointers to its entry points. load and linked differ in where the names
// come from: both store a lookup function, then pass VwGetRtns to take_entries, which fills the
// API first from the slot table and then by name. lookup_ has to be set before take_entries runs,
// since the by-name half calls it. An entry the filter does not supply becomes a null field, not
// an error.
constexpr uint16_t kHostLevel = SC5_LEVEL_DO_SPECIAL;

// dlsym hands out object pointers; a function pointer of the same width is copied out of one.
template <class F>
F as_function(void* address) {
    static_assert(sizeof(F) == sizeof(void*), "function and object pointers share a width");
    F f;
    // C++ supports a cast between object and function pointers only conditionally, so the bits are
    // copied; a null address comes out as a null function pointer.
    std::memcpy(&f, &address, sizeof f);
    return f;
}

template <class F>
void take_slot(F& field, const std::vector<SoRoutine>& table, int slot) {
    // slot must lie below SC5_SLOT_COUNT, the size take_entries gives the table. The field's own
    // type decides the signature the entry is later called with.
    field = reinterpret_cast<F>(table[static_cast<size_t>(slot)]);
}

// dlerror's text on one line.
std::string last_dl_error() {
    // dlerror clears the error it reports, so it is called once and its text copied.
    const char* text = dlerror();
    std::string line = text ? text : "unknown dlopen failure";
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

}  // namespace

std::shared_ptr<FilterLibrary> FilterLibrary::load(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw LoadError("cannot load filter " + path + ": no such file");
    if (!S_ISREG(st.st_mode)) throw LoadError("cannot load filter " + path + ": not a regular file");

    // RTLD_NOW makes an unresolved function fail here, where it becomes a LoadError, not at its
    // first call. RTLD_LOCAL keeps the filter's names out of symbol resolution for libraries
    // loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw LoadError("cannot load filter " + path + ": " + last_dl_error());
    void* get_rtns = dlsym(handle, "VwGetRtns");
    if (!get_rtns) {
        // No FilterLibrary owns the handle yet, so it is closed by hand before the throw.
        dlclose(handle);
        throw LoadError("cannot load filter " + path + ": it exports no VwGetRtns");
    }

    std::shared_ptr<FilterLibrary> lib(new FilterLibrary());
    // From here on the destructor closes the handle, even if take_entries throws.
    lib->handle_ = handle;
    lib->path_ = path;
    lib->lookup_ = [handle](const char* name) { return dlsym(handle, name); };
    lib->take_entries(as_function<void (*)(SoRoutine*, uint16_t)>(get_rtns));
    return lib;
}

std::shared_ptr<FilterLibrary> FilterLibrary::linked(void (*get_rtns)(SoRoutine*, uint16_t), SymbolLookup lookup,
                                                     std::string name) {
    std::shared_ptr<FilterLibrary> lib(new FilterLibrary());
    lib->path_ = std::move(name);
    lib->lookup_ = std::move(lookup);
    lib->take_entries(get_rtns);
    return lib;
}

// The entry table from VwGetRtns at the host's level, and the other names by lookup.
void FilterLibrary::take_entries(void (*get_rtns)(SoRoutine*, uint16_t)) {
    // The null fill is what marks a slot that VwGetRtns leaves unwritten at this level.
    table_.assign(SC5_SLOT_COUNT, nullptr);

    FilterApi& api = api_;
    api.GetRtns = get_rtns;
    api.GetRtns(table_.data(), kHostLevel);

    const std::vector<SoRoutine>& t = table_;
    take_slot(api.StreamOpen, t, SC5_SLOT_STREAM_OPEN);
    take_slot(api.StreamSection, t, SC5_SLOT_STREAM_SECTION);
    take_slot(api.StreamRead, t, SC5_SLOT_STREAM_READ);
    take_slot(api.StreamTell, t, SC5_SLOT_STREAM_TELL);
    take_slot(api.StreamSeek, t, SC5_SLOT_STREAM_SEEK);
    take_slot(api.GetInfo, t, SC5_SLOT_GET_INFO);
    take_slot(api.GetData, t, SC5_SLOT_GET_DATA);
    take_slot(api.SetData, t, SC5_SLOT_SET_DATA);
    take_slot(api.LocalUp, t, SC5_SLOT_LOCAL_UP);
    take_slot(api.LocalDown, t, SC5_SLOT_LOCAL_DOWN);
    take_slot(api.AllocProc, t, SC5_SLOT_ALLOC_PROC);
    take_slot(api.FreeProc, t, SC5_SLOT_FREE_PROC);
    take_slot(api.SetUser, t, SC5_SLOT_SET_USER);
    take_slot(api.SetSoRtn, t, SC5_SLOT_SET_SO_RTN);
    take_slot(api.StreamClose, t, SC5_SLOT_STREAM_CLOSE);
    take_slot(api.StreamReadRecord, t, SC5_SLOT_STREAM_READ_RECORD);
    take_slot(api.DoSpecial, t, SC5_SLOT_DO_SPECIAL);

    // The target type is deduced from the field, so a name paired with the wrong field still
    // compiles; the pairs below must match the filter's real signatures.
    auto by_name = [&](auto& field, const char* name) {
        field = as_function<std::remove_reference_t<decltype(field)>>(lookup_(name));
    };
    by_name(api.GetSectionData, "VwGetSectionData");
    by_name(api.SetSectionData, "VwSetSectionData");
    by_name(api.SUAlloc, "SUAlloc");
    by_name(api.SODummy, "SODummy");
    by_name(api.BlockOpen, "VwBlockOpen");
    by_name(api.BlockRead, "VwBlockRead");
    by_name(api.BlockSeek, "VwBlockSeek");
    by_name(api.BlockTell, "VwBlockTell");
    by_name(api.BlockClose, "VwBlockClose");
    by_name(api.BlockToChar, "VwBlockToChar");
    by_name(api.CharToBlock, "VwCharToBlock");
    by_name(api.CharTell, "VwCharTell");
    by_name(api.CharFill, "vxfilbuf");
    by_name(api.CharSeek, "VwCharSeek");
    by_name(api.CharBlockOpen, "VwCharBlockOpen");
    by_name(api.CharBlockClose, "VwCharBlockClose");
    api.OverlayId = static_cast<const Sc5OverlayId*>(lookup_("VwSc5OverlayId"));
    api.Signature = static_cast<const char*>(lookup_("Sc5Init"));
}

FilterLibrary::~FilterLibrary() {
    // Unloading leaves the pointers in api_ dangling, which is why an Instance holds a shared_ptr
    // to its library.
    if (handle_) dlclose(handle_);
}

void* FilterLibrary::symbol(const char* name) const { return lookup_(name); }

}  // namespace sc5
