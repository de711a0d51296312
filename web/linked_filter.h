// linked_filter.h - the filter as a WebAssembly build holds it: linked into the module, not loaded.
//
// A browser has no dlopen, so the module carries the filter's own objects and the host core reaches
// them through the same typed entry points (VwGetRtns's table and the exported names) as a native host
// that loads the shared library.
#pragma once

#include "sc5host.h"

#include <memory>

namespace sc5web {

// The linked filter, set up once.
std::shared_ptr<sc5::FilterLibrary> linked_filter();

}  // namespace sc5web
