// Captures: the first byte selects one of the fixed tuning files, the rest is a sequence of
// captures in that one context (layout in fuzz_support.h).
//
// Reading the tuning file costs more than the captures, and the tuning targets cover it; so each
// input starts from a copy of the context as InitQelvoAEAlgo left it for that file, taken once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "QelvoAeTypes.h"
#include "fuzz_support.h"

namespace {

std::unique_ptr<QelvoAe> g_fresh[fuzz::TUNING_VARIANTS];

const QelvoAe& FreshContext(uint32_t variant)
{
    std::unique_ptr<QelvoAe>& fresh = g_fresh[variant];
    if (fresh == nullptr) {
        DeinitQelvoAEAlgo();
        if (InitQelvoAEAlgo(fuzz::TuningPath(variant)) != 0) {
            std::abort(); // the fixed tuning files always load
        }
        fresh = std::make_unique<QelvoAe>(*g_pQelvoAe);
    }
    return *fresh;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ByteReader bytes(data, size);
    const QelvoAe& fresh = FreshContext(bytes.U8() % fuzz::TUNING_VARIANTS);
    // The statistics buffer is the one heap block the context owns: a fresh context has none.
    delete[] g_pQelvoAe->statInfoBuf;
    *g_pQelvoAe = fresh;
    fuzz::RunCaptureSequence(bytes);
    return 0;
}
