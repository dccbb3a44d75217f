// The tuning file: the input bytes are the XML file; the library is initialised from it and
// runs one baseline capture.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int32_t init = InitQelvoAEAlgo(fuzz::WriteTuning(data, size));
    fuzz::CheckResult(init);
    if (init == 0) {
        fuzz::ByteReader none(nullptr, 0);
        fuzz::RunCaptureSequence(none);
    }
    DeinitQelvoAEAlgo();
    return 0;
}
