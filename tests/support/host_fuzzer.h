// Seeded random host records for robustness tests and the before/after comparison
// (scripts/compare_builds.sh): a plausible capture with a random set of fields made hostile.
#ifndef QAE_TEST_HOST_FUZZER_H
#define QAE_TEST_HOST_FUZZER_H

#include <climits>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "QelvoAEV2.h"
#include "capture_builder.h"

namespace host_fuzzer {

inline constexpr int32_t EXTREMES[] = {INT32_MIN, INT32_MIN + 1, -100000, -1, 0, 1, 2, 100, 65535, 1000000, INT32_MAX};

class Fuzzer {
public:
    explicit Fuzzer(uint32_t seed) : rng_(seed) {}

    int32_t Int32()
    {
        if (Chance(2)) {
            return EXTREMES[Below(sizeof(EXTREMES) / sizeof(EXTREMES[0]))];
        }
        return static_cast<int32_t>(rng_());
    }
    uint32_t Below(uint32_t n)
    {
        return static_cast<uint32_t>(rng_() % n);
    }
    bool Chance(uint32_t oneIn)
    {
        return Below(oneIn) == 0;
    }
    int32_t Range(int32_t lo, int32_t hi)
    {
        return lo + static_cast<int32_t>(Below(static_cast<uint32_t>(hi - lo + 1)));
    }

    void Bytes(void* dst, size_t n)
    {
        auto* p = static_cast<unsigned char*>(dst);
        for (size_t i = 0; i < n; ++i) {
            p[i] = static_cast<unsigned char>(rng_());
        }
    }

private:
    std::mt19937 rng_;
};

// Every 32-bit word of the records the library reads, as plain int32 slots.
inline std::vector<int32_t*> CaptureWords(CaptureBuilder& b)
{
    std::vector<int32_t*> words;
    auto addWords = [&words](void* base, size_t bytes) {
        auto* w = static_cast<int32_t*>(base);
        for (size_t i = 0; i < bytes / sizeof(int32_t); ++i) {
            words.push_back(w + i);
        }
    };
    AeMetaData& m = b.Meta();
    addWords(&m, sizeof(m));
    FrameInParamT& f = b.Frame();
    addWords(&f.aeTarget, 3 * sizeof(int32_t)); // aeTarget, expoTime, iso
    addWords(&f.expoSub, offsetof(FrameInParamT, temperature) - offsetof(FrameInParamT, expoSub));
    addWords(&f.mainCamInfo, sizeof(f.mainCamInfo) + sizeof(f.subCamInfo));
    addWords(&f.baseAe, offsetof(BaseAeResultT, reserved));
    words.push_back(&f.finalRecomendRes);
    words.push_back(&f.finalRecomendPrivRes);
    words.push_back(&f.capInterval);
    words.push_back(&b.Common().faceNum);
    words.push_back(&b.Common().captureFrameNum);
    words.push_back(&b.Common().tripod);
    return words;
}

// A plausible capture with a random set of fields made hostile.
inline void Perturb(CaptureBuilder& b, Fuzzer& fz, bool keepMode = false)
{
    static const char* const MODE_NAMES[] = {"MainR",          "HighRes",         "MainQ",    "DiffffQuad",
                                             "airawSportsCap", "airawDiffffQuad", "nozslshdr"};
    std::vector<int32_t*> words = CaptureWords(b);
    const uint32_t changes = 1 + fz.Below(12);
    for (uint32_t i = 0; i < changes; ++i) {
        *words[fz.Below(static_cast<uint32_t>(words.size()))] = fz.Int32();
    }
    FrameInParamT& f = b.Frame();
    if (!keepMode) {
        b.Mode(fz.Range(-2, 20));
        if (fz.Chance(4)) {
            b.Meta().snapShotMode = fz.Int32();
        }
    }
    // Keep the first frame valid most of the time so the capture gets past validation.
    if (!fz.Chance(8)) {
        f.iso = fz.Range(1, 200000);
        f.expoTime = fz.Range(1, 2000000);
    }
    if (fz.Chance(2)) {
        f.stagger = 1;
    }
    f.temperature = static_cast<uint8_t>(fz.Below(256));
    f.isBokeh = static_cast<uint8_t>(fz.Below(256));
    f.isSportsCap = static_cast<uint8_t>(fz.Below(256));
    f.hostEllipState = static_cast<uint8_t>(fz.Below(256));
    if (fz.Chance(3)) {
        // A name without terminator, sometimes with a substring the library looks for at the end.
        std::memset(f.frameInfoMode, 'x', sizeof(f.frameInfoMode));
        const char* name = MODE_NAMES[fz.Below(sizeof(MODE_NAMES) / sizeof(MODE_NAMES[0]))];
        std::memcpy(f.frameInfoMode + sizeof(f.frameInfoMode) - std::strlen(name), name, std::strlen(name));
        fz.Bytes(f.frameInfo, sizeof(f.frameInfo));
    }
    if (fz.Chance(3)) {
        for (uint32_t& bin : f.statistics.rawHist) {
            bin = fz.Chance(4) ? UINT32_MAX : static_cast<uint32_t>(fz.Int32());
        }
        for (uint32_t& bin : f.statistics.moonHist) {
            bin = static_cast<uint32_t>(fz.Int32());
        }
    }
    if (fz.Chance(3)) {
        for (AwbBlockT& blk : f.awbStatistics.blocks) {
            fz.Bytes(&blk, sizeof(blk));
            if (fz.Chance(4)) {
                blk.pixelCount = 0;
            }
        }
        f.awbStatistics.gainR = static_cast<uint32_t>(fz.Int32());
        f.awbStatistics.gainG = fz.Chance(3) ? 0u : static_cast<uint32_t>(fz.Int32());
        f.awbStatistics.gainB = static_cast<uint32_t>(fz.Int32());
    }
}

} // namespace host_fuzzer

#endif
