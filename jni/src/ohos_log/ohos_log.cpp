// placeholder
#include "ohos_log.h"
extern "C" void OhosLogPrint(int, const char*, const char*, ...) {}
