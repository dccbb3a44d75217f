// Tuning and captures together: a 16-bit length, that many bytes of XML, then a capture sequence.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ByteReader bytes(data, size);
    const size_t xmlSize = bytes.U16();
    std::vector<uint8_t> xml(xmlSize);
    xml.resize(bytes.Take(xml.data(), xml.size()));
    const int32_t init = InitQelvoAEAlgo(fuzz::WriteTuning(xml.data(), xml.size()));
    fuzz::CheckResult(init);
    if (init == 0) {
        fuzz::RunCaptureSequence(bytes);
    }
    DeinitQelvoAEAlgo();
    return 0;
}
