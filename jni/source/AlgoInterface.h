// Context initialisation shared by the entry points: the full load of InitQelvoAEAlgo and the
// reduced one of RefreshManualAE.
#ifndef QELVO_ALGO_INTERFACE_H
#define QELVO_ALGO_INTERFACE_H

#include "QelvoAeTypes.h"

// Full initialisation of a freshly created context: defaults, tuning file, exposure tables.
bool Init(const char* filePath);
// Creates the context with the reduced parameter load unless one exists already.
int32_t InitQelvoAeSimple(const char* filePath);

#endif
