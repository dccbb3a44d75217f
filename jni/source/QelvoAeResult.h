// How a failure travels: the step where it starts logs what failed ("memset_s fail", "ptr is
// nullptr", ...) and returns RET_ERR; every caller on the way up adds one "run func fail"
// record at error level and returns RET_ERR itself, so the chain of records shows the path.
#ifndef QELVO_AE_RESULT_H
#define QELVO_AE_RESULT_H

#include "QelvoAeTypes.h"
#include "bounded.h"
#include "ohos_log.h"

// Passes a failed step up: when `step` (an expression that is RET_OK or RET_ERR) is not RET_OK,
// logs "run func fail" and returns RET_ERR from the function that uses it. The record carries
// the call site of the use.
#define QAE_RETURN_IF_FAILED(step)                                                                                     \
    do {                                                                                                               \
        if ((step) != RET_OK) {                                                                                        \
            QAE_LOGE("run func fail");                                                                                 \
            return RET_ERR;                                                                                            \
        }                                                                                                              \
    } while (0)

// Bounded set and copy of objects whose sizes the compiler knows. With both sizes fixed and the
// objects distinct the routine cannot fail in a shipped build: only the test build's fault
// injection (tests/fault) makes it fail, and the caller then still takes its logged way up.
template <typename T> bool ClearFixed(T& obj)
{
    return bounded::memset_s(&obj, sizeof(obj), 0, sizeof(obj)) == bounded::EOK;
}

// Clears every object, each in its turn whatever the others gave; true when all were cleared.
template <typename... T> bool ClearEach(T&... objs)
{
    bool cleared = true;
    ((cleared = ClearFixed(objs) && cleared), ...);
    return cleared;
}

template <typename T> bool CopyFixed(T& dst, const T& src)
{
    return bounded::memcpy_s(&dst, sizeof(dst), &src, sizeof(src)) == bounded::EOK;
}

#endif
