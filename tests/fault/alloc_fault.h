// Every operator new of the test process, the library's and the XML parser's alike, counted and
// made to fail at a chosen call: the throwing forms throw std::bad_alloc, the non-throwing ones
// answer null. Only the fault-injection tests link it; they are single-threaded.
#ifndef QAE_TEST_ALLOC_FAULT_H
#define QAE_TEST_ALLOC_FAULT_H

#include <cstddef>
#include <cstdint>

namespace alloc_fault {

// Whether this process's operator new is the one below: a tool that replaces the allocator itself
// (valgrind) takes its place, and nothing is counted.
bool Active();

// Counts from now on; the nth allocation (1-based) fails, none when nth is 0.
void Arm(uint64_t nth);
// Stops counting; the counts stay readable.
void Disarm();
// Allocations counted since the last Arm.
uint64_t Calls();
// Whether the armed allocation was reached.
bool Fired();
// The largest size asked for since the last Arm.
size_t Largest();

// Watches one block: whether operator delete has been given it since.
void Watch(const void* block);
bool WatchedFreed();

// The test's own bookkeeping inside a call of the library (its log sink): neither counted nor failed.
class Pause {
public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

private:
    bool wasCounting_;
};

} // namespace alloc_fault

#endif
