// Developer overrides read from system properties. This build reads no property
// service: every accessor answers "not set", so no override takes effect.
#ifndef QELVO_DEBUG_H
#define QELVO_DEBUG_H

// GetDebugInt's answer for a property that is not set.
constexpr int DEBUG_INT_UNSET = -1;

void GetDebugFlag(char& flag, const char* name);
void GetDebugInt(int& value, const char* name);
bool GetDebugBool(const char* name, bool defaultValue);

#endif
