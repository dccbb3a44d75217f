#include "InfoProcess.h"

// Placeholder until the exposure-arithmetic area lands.
int32_t SetRHDRExpoTable()
{
    return RET_OK;
}
