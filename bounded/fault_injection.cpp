// Test-only fault points: counts the calls of each point and fails the armed one; linked only
// into the fault-injection tests, never into the shipped library.
#include "fault_injection.h"

namespace {

uint32_t g_calls[FAULT_SITE_COUNT] = {};
FaultSite g_armedSite = FAULT_SITE_COUNT;
uint32_t g_armedCall = 0;
bool g_fired = false;

void ResetCounters()
{
    for (uint32_t& calls : g_calls) {
        calls = 0;
    }
    g_fired = false;
}

} // namespace

bool FaultHit(FaultSite site)
{
    if (site >= FAULT_SITE_COUNT) {
        return false;
    }
    ++g_calls[site];
    const bool hit = site == g_armedSite && g_calls[site] == g_armedCall;
    g_fired = g_fired || hit;
    return hit;
}

void FaultArm(FaultSite site, uint32_t nth)
{
    ResetCounters();
    g_armedSite = site;
    g_armedCall = nth;
}

void FaultDisarm()
{
    ResetCounters();
    g_armedSite = FAULT_SITE_COUNT;
    g_armedCall = 0;
}

uint32_t FaultCalls(FaultSite site)
{
    return site < FAULT_SITE_COUNT ? g_calls[site] : 0;
}

bool FaultFired()
{
    return g_fired;
}
