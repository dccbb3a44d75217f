#ifndef QELVO_AE_OZ_MOON_EXPO_H
#define QELVO_AE_OZ_MOON_EXPO_H

#include "QelvoAeTypes.h"

// Capture-mode entry; 0 on success, -1 when the capture cannot be computed.
int32_t SetOzMoonExpo(AeOutputData& out);

#endif
