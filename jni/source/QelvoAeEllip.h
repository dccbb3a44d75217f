#ifndef QELVO_AE_ELLIP_H
#define QELVO_AE_ELLIP_H

#include "QelvoAeTypes.h"

// Capture-mode entry; 0 on success, -1 when the capture cannot be computed.
int32_t SetEllipExpo(AeOutputData& out);

#endif
