// Counts the heap allocations of the whole process, so that a test or a benchmark can tell how
// many a call makes: malloc, calloc, realloc and the aligned family, and with them operator new.
// Linking alloc_counter.cpp into an executable turns the counting on; under AddressSanitizer it
// counts through the sanitizer's allocation hook instead of replacing malloc.
#ifndef QAE_TEST_ALLOC_COUNTER_H
#define QAE_TEST_ALLOC_COUNTER_H

#include <cstdint>

namespace alloc_counter {

// Allocations since the process started (those before static initialisation may be missed).
uint64_t Allocations();

} // namespace alloc_counter

#endif
