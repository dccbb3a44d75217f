// placeholder
#include <cstdarg>
extern "C" __attribute__((visibility("default"))) int OH_LOG_Print(int, int, unsigned int, const char*, const char*, ...) { return 0; }
