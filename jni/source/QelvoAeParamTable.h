// Tuning parameters of the context, one member per XML key.
#ifndef QELVO_AE_PARAM_TABLE_H
#define QELVO_AE_PARAM_TABLE_H

// Expands to the member declarations inside struct QelvoAe.
#define QAE_PARAMETER_MEMBERS

#endif
