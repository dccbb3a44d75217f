#ifndef QELVO_QELVO_AE_STATE_INFO_H
#define QELVO_QELVO_AE_STATE_INFO_H

#include "QelvoAeTypes.h"

#endif
