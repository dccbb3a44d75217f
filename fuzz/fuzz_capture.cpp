// Captures: the first byte selects one of the fixed tuning files, the rest is a sequence of
// captures in that one context (layout in fuzz_support.h).
//
// Reading the tuning file costs more than the captures, and the tuning targets cover it; so each
// input runs on a context of its own on the stack, a copy of the parameter set initialisation
// builds from that file (Init), built once. The library's global context is not involved.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "AlgoInterface.h"
#include "QelvoAeTypes.h"
#include "fuzz_support.h"

namespace {

std::unique_ptr<QelvoAe> g_fresh[fuzz::TUNING_VARIANTS];

const QelvoAe& FreshContext(uint32_t variant)
{
    std::unique_ptr<QelvoAe>& fresh = g_fresh[variant];
    if (fresh == nullptr) {
        fresh = std::make_unique<QelvoAe>();
        if (!Init(*fresh, fuzz::TuningPath(variant))) {
            std::abort(); // the fixed tuning files always load
        }
    }
    return *fresh;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ByteReader bytes(data, size);
    QelvoAe ctx = FreshContext(bytes.U8() % fuzz::TUNING_VARIANTS);
    fuzz::RunCaptureSequence(bytes, &ctx);
    // The statistics buffer is the one heap block the context owns: a fresh context has none.
    delete[] ctx.statInfoBuf;
    return 0;
}
