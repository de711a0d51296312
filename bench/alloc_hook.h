// alloc_hook.h - counts heap allocations made anywhere in the benchmark process, the dlopen'ed filter
// included, by defining malloc, calloc, realloc and the aligned allocators in the executable.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Allocations (malloc, calloc, realloc, aligned_alloc, posix_memalign, memalign) since the process
 * started, over all threads. */
uint64_t bench_allocations(void);

#ifdef __cplusplus
}
#endif
