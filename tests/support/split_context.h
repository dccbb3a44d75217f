// The context state the EV-to-ISO/time split tests start from: a single-camera AIRAW capture
// with 100 us exposure floors and a dim scene (light value 40), before any base exposure is set.
#ifndef QAE_TEST_SPLIT_CONTEXT_H
#define QAE_TEST_SPLIT_CONTEXT_H

#include "QelvoAeTypes.h"

namespace qae_test {

inline void PrepareSingleAirawSplit(QelvoAe& ae)
{
    ae.mAirawMode = AIRAW_SINGLE;
    ae.mISP.snapShotMode = SNAP_AIRAW;
    ae.mISP.expoMin = 100;
    ae.mISP.expoMinSub = 100;
    ae.mISP.aeLV = 40;
}

} // namespace qae_test

#endif
