#include "alloc_fault.h"

#include <cstdlib>
#include <new>

namespace {

bool g_counting = false;
uint64_t g_calls = 0;
uint64_t g_failAt = 0;
bool g_fired = false;
size_t g_largest = 0;
const void* g_watched = nullptr;
bool g_watchedFreed = false;

void Release(void* p)
{
    if (p != nullptr && p == g_watched) {
        g_watchedFreed = true;
    }
    std::free(p);
}

// Null when this is the allocation armed to fail (or the heap is exhausted).
void* Allocate(size_t size, size_t alignment)
{
    if (g_counting) {
        ++g_calls;
        g_largest = size > g_largest ? size : g_largest;
        if (g_calls == g_failAt) {
            g_fired = true;
            return nullptr;
        }
    }
    const size_t n = size == 0 ? 1 : size;
    if (alignment <= alignof(std::max_align_t)) {
        return std::malloc(n);
    }
    void* p = nullptr;
    return posix_memalign(&p, alignment, n) == 0 ? p : nullptr;
}

void* AllocateOrThrow(size_t size, size_t alignment)
{
    void* p = Allocate(size, alignment);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

namespace alloc_fault {

bool Active()
{
    // Through a pointer, as the library and the parser call it: not inlined, so whatever stands
    // at the function's address answers.
    void* (*volatile allocate)(size_t) = &::operator new;
    void (*volatile release)(void*) noexcept = &::operator delete;
    Arm(0);
    release(allocate(1));
    Disarm();
    return g_calls == 1;
}

void Arm(uint64_t nth)
{
    g_calls = 0;
    g_failAt = nth;
    g_fired = false;
    g_largest = 0;
    g_counting = true;
}

void Disarm()
{
    g_counting = false;
    g_failAt = 0;
}

uint64_t Calls()
{
    return g_calls;
}

bool Fired()
{
    return g_fired;
}

size_t Largest()
{
    return g_largest;
}

void Watch(const void* block)
{
    g_watched = block;
    g_watchedFreed = false;
}

bool WatchedFreed()
{
    return g_watchedFreed;
}

Pause::Pause() : wasCounting_(g_counting)
{
    g_counting = false;
}

Pause::~Pause()
{
    g_counting = wasCounting_;
}

} // namespace alloc_fault

// The XML parser is not exception-safe in one place: when it has just taken a new block for its
// node pool and the allocation that records the block fails, the block is lost. That is the
// parser's, reached only by the walk's failing allocations.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:tinyxml2::XMLDocument::Identify\n";
}

void* operator new(size_t size)
{
    return AllocateOrThrow(size, 0);
}

void* operator new[](size_t size)
{
    return AllocateOrThrow(size, 0);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, 0);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<size_t>(alignment));
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<size_t>(alignment));
}

void operator delete(void* p) noexcept
{
    Release(p);
}

void operator delete[](void* p) noexcept
{
    Release(p);
}

void operator delete(void* p, size_t) noexcept
{
    Release(p);
}

void operator delete[](void* p, size_t) noexcept
{
    Release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    Release(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    Release(p);
}

void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    Release(p);
}

void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    Release(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Release(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Release(p);
}
