#ifndef QELVO_INFO_PROCESS_H
#define QELVO_INFO_PROCESS_H

#include "QelvoAeTypes.h"

// Builds the six RHDR exposure tables from the loaded parameters.
int32_t SetRHDRExpoTable();

#endif
