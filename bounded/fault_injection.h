// Failure points a test can arm: the library's heap allocations and the bounded routines.
// Only a test build defines QAE_FAULT_INJECTION; everywhere else QAE_FAULT_HIT is the constant
// false and the shipped objects carry no trace of it.
#ifndef QELVO_BOUNDED_FAULT_INJECTION_H
#define QELVO_BOUNDED_FAULT_INJECTION_H

#include <cstdint>

enum FaultSite : uint8_t {
    FAULT_CONTEXT_ALLOC,
    FAULT_STAT_BUFFER_ALLOC,
    FAULT_MEMSET_S,
    FAULT_MEMCPY_S,
    FAULT_STRCPY_S,
    FAULT_STRNCPY_S,
    FAULT_SPRINTF_S,
    FAULT_VSNPRINTF_S,
    FAULT_SSCANF_S,
    FAULT_SITE_COUNT
};

#ifdef QAE_FAULT_INJECTION
// Counts one call at `site`; true when it is the call armed to fail.
bool FaultHit(FaultSite site);
// The nth call (1-based) at `site` from now on fails; every counter restarts.
void FaultArm(FaultSite site, uint32_t nth);
// No call fails; every counter restarts.
void FaultDisarm();
// Calls counted at `site` since the last arm or disarm.
uint32_t FaultCalls(FaultSite site);
// Whether the armed call was reached.
bool FaultFired();
#define QAE_FAULT_HIT(site) FaultHit(site)
#else
#define QAE_FAULT_HIT(site) false
#endif

#endif
