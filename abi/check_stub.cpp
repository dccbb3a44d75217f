// Stand-in for the library in the ABI check's test of itself (scripts/abi_check.sh --self-test):
// the entry points with the header's signatures and empty bodies. Built against the real header
// it must pass the check; against a copy of the header with one record field retyped, it must fail.
#include "QelvoAEV2.h"

struct QelvoAe* g_pQelvoAe = nullptr;

extern "C" {

int32_t InitQelvoAEAlgo(const char*)
{
    return -1;
}

int32_t SetFrameExpo(const CommonInParamT*, const FrameInParamT*, AeOutputData*)
{
    return -1;
}

int32_t CheckErro(const CommonInParamT*, const FrameInParamT*)
{
    return 12;
}

int32_t ReCalcEvArray(AeExpoParamT*)
{
    return -1;
}

int32_t RefreshManualAE(ManualAEParamsIps2QaeT*)
{
    return -1;
}

void DeinitQelvoAEAlgo(void) {}

void OhosLogPrint(int, const char*, const char*, ...) {}

int32_t CalcEv(int32_t, const uint32_t*, int32_t, int32_t*)
{
    return 0;
}

void Get50HZExpoAndISO(AeOutputData*) {}

void Get60HZExpoAndISO(AeOutputData*) {}
}
