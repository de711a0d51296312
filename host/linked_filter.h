// linked_filter.h - the filter linked into the program, not loaded.
//
// A browser has no dlopen, so the WebAssembly module carries the filter's own objects, and a fuzz
// target carries them to see inside the filter; the host core reaches them through the same typed entry
// points (VwGetRtns's table and the exported names) as a native host that loads the shared library.
// Only a program that links the filter's objects may link this file, so it is not in the host core's
// library (host/sources.cmake lists it apart).
#pragma once

#include "sc5host.h"

#include <memory>

namespace sc5 {

// The linked filter, set up once.
std::shared_ptr<FilterLibrary> linked_filter();

}  // namespace sc5
