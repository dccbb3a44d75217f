#ifndef QELVO_QELVO_AE_PARAMETERS_H
#define QELVO_QELVO_AE_PARAMETERS_H

#include "QelvoAeTypes.h"

constexpr int32_t QAE_LOAD_SIMPLE = 0;
constexpr int32_t QAE_LOAD_FULL = 1;

// Built-in values of every parameter, before the tuning file is read.
void SetDefaultAEParamers();
// Reads the tuning file; mode QAE_LOAD_FULL reads every section, anything else the reduced set.
int32_t LoadParameters(const char* filePath, int32_t mode);

#endif
