/*
 * Keeps one process-wide tally of heap allocation calls, which Allocations() reads. Without
 * AddressSanitizer the C allocation functions are defined here: each counts the call, then
 * forwards it to the C library's allocator. With AddressSanitizer a hook registered during static
 * initialisation feeds the same tally. Freeing leaves it alone, so the cost of a piece of code is
 * the difference between two readings.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {

// Constant-initialised, so an allocation made before the dynamic initialisers run already finds a
// valid counter.
std::atomic<uint64_t> g_allocations{0};

void Count()
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

uint64_t alloc_counter::Allocations()
{
    return g_allocations.load(std::memory_order_relaxed);
}

#if defined(__SANITIZE_ADDRESS__)

// The sanitizer owns malloc; it reports every allocation to this hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));

namespace {

void OnMalloc(const volatile void* /*ptr*/, size_t /*size*/)
{
    Count();
}

void OnFree(const volatile void* /*ptr*/) {}

const int g_installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);

} // namespace

#else

// The C library's own allocator under its internal names; the definitions below take the public
// names for the whole process, shared libraries included.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* ptr);

void* malloc(size_t size) noexcept
{
    Count();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept
{
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* ptr, size_t size) noexcept
{
    // A resize counts as one allocation, even when the block shrinks or stays in place.
    Count();
    return __libc_realloc(ptr, size);
}

void* memalign(size_t alignment, size_t size) noexcept
{
    Count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    // Zero passes the power-of-two test but is below the pointer size; 24 fails because 24 & 23 is
    // 16. A rejected call is not counted and leaves *out untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    Count();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}

void* valloc(size_t size) noexcept
{
    Count();
    return __libc_valloc(size);
}

void* pvalloc(size_t size) noexcept
{
    Count();
    return __libc_pvalloc(size);
}

void free(void* ptr) noexcept
{
    __libc_free(ptr);
}
}

#endif
