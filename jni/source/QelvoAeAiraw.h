#ifndef QELVO_QELVO_AE_AIRAW_H
#define QELVO_QELVO_AE_AIRAW_H

#include "QelvoAeTypes.h"

#endif
