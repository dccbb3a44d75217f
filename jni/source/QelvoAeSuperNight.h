#ifndef QELVO_AE_SUPER_NIGHT_H
#define QELVO_AE_SUPER_NIGHT_H

#include "QelvoAeTypes.h"

// Capture-mode entry; 0 on success, -1 when the capture cannot be computed.
int32_t SetSuperNightExpo(AeOutputData& out);

#endif
