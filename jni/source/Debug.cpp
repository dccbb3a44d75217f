// Developer override accessors; this build reads no property service, so each answers "not set".
#include "Debug.h"

void GetDebugFlag(char& flag, const char* /*name*/)
{
    flag = 0;
}

void GetDebugInt(int& value, const char* /*name*/)
{
    value = DEBUG_INT_UNSET;
}

bool GetDebugBool(const char* /*name*/, bool defaultValue)
{
    return defaultValue;
}
