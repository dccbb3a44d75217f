// Seeded random host records for robustness tests, the before/after comparison
// (scripts/compare_builds.sh) and the cross-architecture corpus (tests/determinism): plausible
// captures, and plausible captures with a random set of fields made hostile.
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
        const int32_t value = fz.Int32(); // drawn before the word, as C++17 sequences the assignment
        *words[fz.Below(static_cast<uint32_t>(words.size()))] = value;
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

// A plausible capture of the given mode: exposures, light, histogram shape, faces, sub camera,
// stagger and red blocks drawn from ranges a camera reports.
inline void Vary(CaptureBuilder& b, Fuzzer& fz, int32_t mode)
{
    static const char* const MODE_NAMES[] = {"MainQ", "MainR", "HighRes", "DiffffQuad", "airawSportsCap"};
    b.Mode(mode);
    // Every draw in a statement of its own: the order in which a compiler evaluates function
    // arguments differs between targets (right to left on x86-64, left to right on aarch64), and
    // the same seed must give the same records everywhere. The draws keep the x86-64 order.
    const int32_t mainExpo = fz.Range(100, 600000);
    b.Main(fz.Range(50, 12800), mainExpo);
    b.Lv(fz.Range(0, 160));
    b.Dr(static_cast<uint32_t>(fz.Range(0, 400)));
    b.Meta().bandingStep = fz.Range(0, 1);
    b.Meta().frequency = fz.Chance(2) ? 100 : 120;
    b.Meta().rowDepth = fz.Range(0, 100);
    b.Meta().curLuma = fz.Range(1, 255);
    b.Meta().expoMin = fz.Range(1, 200);
    b.Meta().maxISO = fz.Range(800, 12800);
    b.Meta().faceLuma = static_cast<float>(fz.Range(0, 255));
    b.Frame().aeTarget = fz.Range(20, 80);
    b.Frame().avgLuma = static_cast<float>(fz.Range(0, 2550)) / 10.0f;
    b.Frame().temperature = static_cast<uint8_t>(fz.Range(20, 60));
    b.Frame().isHdr = fz.Range(0, 1);
    b.Frame().isBokeh = static_cast<uint8_t>(fz.Chance(4));
    b.Frame().isSportsCap = static_cast<uint8_t>(fz.Chance(6));
    b.Frame().hostEllipState = static_cast<uint8_t>(fz.Range(0, 2));
    b.FrameInfoMode(MODE_NAMES[fz.Below(sizeof(MODE_NAMES) / sizeof(MODE_NAMES[0]))]);
    b.Frame().finalRecomendRes = fz.Range(0, 9);
    b.Common().tripod = fz.Range(0, 1);
    b.Common().algoType = fz.Range(0, 6);
    if (fz.Chance(3)) {
        b.Faces(fz.Range(1, 12));
        b.Frame().faceEvComp = fz.Range(-2000, 2000);
    }
    if (fz.Chance(2)) {
        const int32_t subExpo = fz.Range(100, 600000);
        b.Sub(fz.Range(50, 12800), subExpo);
        b.Meta().expoMinSub = fz.Range(1, 200);
        b.Frame().fiSub = fz.Range(0, 40000);
        b.Frame().vtsSub = fz.Range(0, 4000);
    }
    if (fz.Chance(4)) {
        const int32_t staggerExpo = fz.Range(100, 100000);
        b.Stagger(fz.Range(50, 6400), staggerExpo);
    }
    // A histogram of a few random peaks.
    uint32_t* hist = b.Frame().statistics.rawHist;
    std::memset(hist, 0, sizeof(b.Frame().statistics.rawHist));
    const uint32_t peaks = 1 + fz.Below(4);
    for (uint32_t k = 0; k < peaks; ++k) {
        const int32_t centre = fz.Range(0, 255);
        const int32_t width = fz.Range(1, 60);
        for (int32_t bin = centre - width; bin <= centre + width; ++bin) {
            if (bin >= 0 && bin < 256) {
                hist[bin] += fz.Below(5000);
            }
        }
    }
    std::memcpy(b.Frame().statistics.moonHist, hist, sizeof(b.Frame().statistics.moonHist));
    const uint32_t red = fz.Below(3) == 0 ? fz.Below(40) : 0;
    for (uint32_t k = 0; k < red; ++k) {
        const uint32_t blue = fz.Below(256);
        const uint32_t green = fz.Below(256);
        const uint32_t redLevel = 250 + fz.Below(6);
        b.Block(static_cast<int>(fz.Below(4096)), redLevel, green, blue);
    }
}

// A capture of the given mode: plausible, and one time in three with hostile fields on top.
// Answers whether it is hostile.
inline bool RandomCapture(CaptureBuilder& b, Fuzzer& fz, int32_t mode)
{
    const bool hostile = fz.Chance(3);
    Vary(b, fz, mode);
    if (hostile) {
        Perturb(b, fz, true);
        b.Meta().snapShotMode = mode;
    }
    return hostile;
}

} // namespace host_fuzzer

#endif
