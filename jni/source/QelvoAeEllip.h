#ifndef QELVO_AE_ELLIP_H
#define QELVO_AE_ELLIP_H

#include "QelvoAeTypes.h"

// Capture-mode entry; 0 on success, -1 when the capture cannot be computed.
int32_t SetEllipExpo(AeOutputData& out);

// Pre-Ellip base exposure: a brighter normal frame at the preview's exposure product.
void GetPreEllipNormlExpo();
// Pre-Ellip bracket: the base above plus the AIRAW long/short EVs written into the main frames.
void SetPreEllipBaseExpoParams(AeOutputData& out);

#endif
