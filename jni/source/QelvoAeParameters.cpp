#include "QelvoAeParameters.h"

// Placeholders until the tuning-file area lands.
void SetDefaultAEParamers() {}

int32_t LoadParameters(const char* /*filePath*/, int32_t mode)
{
    g_pQelvoAe->mParamLoadMode = (mode == QAE_LOAD_FULL) ? 1 : 0;
    return RET_OK;
}
