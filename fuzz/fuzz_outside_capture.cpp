// The two calls outside a capture, ReCalcEvArray and RefreshManualAE, with every field from the
// input and each host array exactly as long as its count says (fenced, so one entry more faults).
// An EV-array count the library must refuse gets an empty array: reading any entry of it faults.
// The refresh's arrays hold both counts' frames; a sum past MAX_ARRAY_ENTRIES still gets that
// many, since the refresh reads at most MAX_MANUAL_READ of them whatever the second count says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "QelvoAEV2.h"
#include "fenced_block.h"
#include "fuzz_support.h"

namespace {

// Large enough for every count the library accepts, and some it must refuse.
constexpr int64_t MAX_ARRAY_ENTRIES = 64;

size_t Entries(int64_t count)
{
    return (count >= 0 && count <= MAX_ARRAY_ENTRIES) ? static_cast<size_t>(count) : 0;
}

// A refresh reads the main frames (at most 15, or it refuses) and, when both counts together are at
// most 15, the sub frames after them.
constexpr int64_t MAX_MANUAL_READ = 30;
static_assert(MAX_MANUAL_READ <= MAX_ARRAY_ENTRIES, "a long host array must cover every entry a refresh reads");

size_t ManualEntries(int64_t count)
{
    return count > MAX_ARRAY_ENTRIES ? static_cast<size_t>(MAX_ARRAY_ENTRIES) : Entries(count);
}

template <typename T> std::unique_ptr<FencedBlock> FencedArray(fuzz::ByteReader& bytes, size_t entries)
{
    auto block = std::make_unique<FencedBlock>(entries * sizeof(T), alignof(T));
    if (!block->Ok()) {
        std::abort();
    }
    bytes.Take(block->Data(), entries * sizeof(T));
    return block;
}

void EvArray(fuzz::ByteReader& bytes, uint8_t flags)
{
    AeExpoParamT rec{};
    bytes.Take(&rec, sizeof(rec));
    // Small counts are the interesting ones; the top bit keeps the fuzzer's own value.
    if ((flags & 0x10u) == 0) {
        rec.frameNumMain = static_cast<int32_t>(static_cast<uint32_t>(rec.frameNumMain) % 24u) - 2;
        rec.frameNumSub = static_cast<int32_t>(static_cast<uint32_t>(rec.frameNumSub) % 24u) - 2;
    }
    const auto main = FencedArray<int32_t>(bytes, Entries(rec.frameNumMain));
    // A sub count of 0 stands for the main count.
    const int64_t subCount = rec.frameNumSub == 0 ? rec.frameNumMain : rec.frameNumSub;
    const auto sub = FencedArray<int32_t>(bytes, Entries(subCount));
    rec.evArrayMain = (flags & 0x20u) != 0 ? nullptr : main->As<int32_t>();
    rec.evArraySub = (flags & 0x40u) != 0 ? nullptr : sub->As<int32_t>();
    fuzz::CheckResult(ReCalcEvArray(&rec));
}

void ManualRefresh(fuzz::ByteReader& bytes, uint8_t flags)
{
    ManualAEParamsIps2QaeT rec{};
    bytes.Take(&rec, sizeof(rec));
    if ((flags & 0x10u) == 0) {
        rec.aeCount[0] %= 20u;
        rec.aeCount[1] %= 20u;
        rec.frameCount %= 24u;
    }
    const size_t frames = ManualEntries(static_cast<int64_t>(rec.aeCount[0]) + rec.aeCount[1]);
    const auto iso = FencedArray<uint16_t>(bytes, frames);
    const auto expo = FencedArray<uint32_t>(bytes, frames);
    const auto type = FencedArray<int32_t>(bytes, frames);
    const auto ev = FencedArray<int32_t>(bytes, 16);
    rec.isoArray = (flags & 0x20u) != 0 ? nullptr : iso->As<uint16_t>();
    rec.expoTimeArray = expo->As<uint32_t>();
    rec.frameTypeArray = type->As<int32_t>();
    rec.evArray = (flags & 0x40u) != 0 ? nullptr : ev->As<int32_t>();
    // The path is one of the fixed tuning files unless the fuzzer's own bytes are kept.
    if ((flags & 0x80u) == 0) {
        std::memset(rec.configPath, 0, sizeof(rec.configPath));
        std::strncpy(rec.configPath, fuzz::TuningPath(flags), sizeof(rec.configPath) - 1);
    }
    // Either the host created the context before, or the refresh creates its own.
    const bool hostContext = (flags & 0x08u) != 0;
    if (hostContext) {
        fuzz::CheckResult(InitQelvoAEAlgo(fuzz::TuningPath(flags)));
    }
    const QelvoAe* const before = g_pQelvoAe;
    const int32_t result = RefreshManualAE(&rec);
    fuzz::CheckResult(result);
    // After the refresh ran no context is left; a refused record leaves the host's one alone.
    if (before == nullptr ? g_pQelvoAe != nullptr : (g_pQelvoAe != nullptr && g_pQelvoAe != before)) {
        std::abort();
    }
    DeinitQelvoAEAlgo();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ByteReader bytes(data, size);
    const uint8_t flags = bytes.U8();
    if ((flags & 1u) == 0) {
        EvArray(bytes, flags);
    } else {
        ManualRefresh(bytes, flags);
    }
    return 0;
}
