// The red scan's vector kernel built for AVX2 (this unit alone is compiled with -mavx2); chosen
// at run time only where the processor has AVX2.
#include "RedScan.h"

#if defined(QAE_RED_SCAN_VECTOR) && defined(__x86_64__)
#include "RedScanVector.h"

void RedScanAvx2(const RedScanInput& in, RedCounts& counts)
{
    red_lanes::ScanLanes(in, counts);
}
#endif
