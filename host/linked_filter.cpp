// linked_filter.cpp - the exported names of the linked filter, looked up as dlsym would.
#include "linked_filter.h"

#include <sc5filter.h>

#include <cstring>

namespace sc5 {

namespace {

struct Exported {
    const char* name;
    void* address;
};

// Function addresses travel as object pointers here, as they do through dlsym.
template <class F>
void* address_of(F* f) {
    static_assert(sizeof(F*) == sizeof(void*), "function and object pointers share a width");
    void* p;
    std::memcpy(&p, &f, sizeof p);
    return p;
}

// The names the host core takes by name; the rest it takes from VwGetRtns's table.
const Exported kExported[] = {
    {"VwGetRtns", address_of(&VwGetRtns)},
    {"VwGetSectionData", address_of(&VwGetSectionData)},
    {"VwSetSectionData", address_of(&VwSetSectionData)},
    {"SUAlloc", address_of(&SUAlloc)},
    {"SODummy", address_of(&SODummy)},
    {"VwBlockOpen", address_of(&VwBlockOpen)},
    {"VwBlockRead", address_of(&VwBlockRead)},
    {"VwBlockSeek", address_of(&VwBlockSeek)},
    {"VwBlockTell", address_of(&VwBlockTell)},
    {"VwBlockClose", address_of(&VwBlockClose)},
    {"VwBlockToChar", address_of(&VwBlockToChar)},
    {"VwCharToBlock", address_of(&VwCharToBlock)},
    {"VwCharTell", address_of(&VwCharTell)},
    {"vxfilbuf", address_of(&vxfilbuf)},
    {"VwCharSeek", address_of(&VwCharSeek)},
    {"VwCharBlockOpen", address_of(&VwCharBlockOpen)},
    {"VwCharBlockClose", address_of(&VwCharBlockClose)},
    {"VwSc5OverlayId", const_cast<Sc5OverlayId*>(&VwSc5OverlayId)},
    {"Sc5Init", const_cast<char*>(Sc5Init)},
};

void* look_up(const char* name) {
    for (const Exported& e : kExported)
        if (std::strcmp(e.name, name) == 0) return e.address;
    return nullptr;
}

}  // namespace

std::shared_ptr<FilterLibrary> linked_filter() {
    static const std::shared_ptr<FilterLibrary> lib =
        FilterLibrary::linked(&VwGetRtns, &look_up, "linked filter");
    return lib;
}

}  // namespace sc5
