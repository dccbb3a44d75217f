// Hostile host records: random and extreme values through every exported entry.
// The assertions are the result codes; the sanitizer build turns any out-of-bounds
// access or undefined arithmetic into a failure, and exactly sized heap arrays make
// a write past the host's declared counts visible.
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QelvoAEV2.h"
#include "capture_builder.h"
#include "context_fixture.h"
#include "host_fuzzer.h"

namespace {

using host_fuzzer::Fuzzer;
using host_fuzzer::Perturb;

// Compares the final frame plan with its EXIF copy slot by slot, then checks that the statistics
// buffer was attached. The capture test calls it only for rounds that returned 0.
void ExpectConsistentPlan(const AeOutputData& out)
{
    for (int i = 0; i < QAE_FRAME_SLOTS; ++i) {
        int32_t ev = 0;
        int32_t expo = 0;
        int32_t iso = 0;
        // The EXIF fields are packed, so an int32_t there may be misaligned. EXPECT_EQ binds
        // references to its arguments; copying the bytes into locals first avoids a misaligned
        // access that the sanitizer build would report.
        std::memcpy(&ev, &out.exif.exifEv[i], sizeof(ev));
        std::memcpy(&expo, &out.exif.exifExpo[i], sizeof(expo));
        std::memcpy(&iso, &out.exif.exifIso[i], sizeof(iso));
        EXPECT_EQ(ev, out.mainFrames[i].evComp);
        EXPECT_EQ(expo, out.mainFrames[i].expoTime);
        EXPECT_EQ(iso, out.mainFrames[i].iso);
    }
    // A failed ASSERT returns from this helper, which keeps the next line from reading through
    // null. The calling test still goes on with its next round.
    ASSERT_NE(out.statInfo, nullptr);
    EXPECT_EQ(out.statInfo[0], 0);
}

// The name becomes part of the test name, so it may hold only letters, digits and underscores and
// must differ between rows.
struct TuningCase {
    const char* name;
    const char* xml;
};

// Product codes and switches differ so that the same kind of hostile capture takes different
// branches: 220100 counts as a Qcom product and measures target and luma from the grid, 220000
// does not.
const TuningCase kTunings[] = {
    {"defaults", "<AEConfig/>"},
    {"red_banding_qcom",
     "<AEConfig><Global><isOpenAwb>1</isOpenAwb><ProductName>220100</ProductName><callQAEForAiraw>0</callQAEForAiraw>"
     "</Global><RHDRControl><BandingCheckTag>3</BandingCheckTag></RHDRControl>"
     "<SuperNight><OpenNewSuperNight>1</OpenNewSuperNight></SuperNight></AEConfig>"},
    {"old_product_tag1",
     "<AEConfig><Global><ProductName>220000</ProductName><isOpenAwb>1</isOpenAwb><isFixedSeamlessRatio>1"
     "</isFixedSeamlessRatio></Global><RHDRControl><BandingCheckTag>1</BandingCheckTag></RHDRControl>"
     "<AIRAWControl><SeamlessRatioMainR>68</SeamlessRatioMainR><MinExpoMainBayer>200</MinExpoMainBayer>"
     "<IslongExpoClip>1</IslongExpoClip><SunSetUseQelvoAE>1</SunSetUseQelvoAE><FoodUseQelvoAE>1</FoodUseQelvoAE>"
     "</AIRAWControl></AEConfig>"},
};

class HostileCaptureTest : public ::testing::TestWithParam<TuningCase> {};

TEST_P(HostileCaptureTest, EveryCaptureEndsWithAResultCodeAndAConsistentPlan)
{
    ScopedContext ctx(GetParam().xml);
    ASSERT_TRUE(ctx.Ok());
    // The fixed seed starts each tuning from the same generator state, so the round number in a
    // failure message can be reproduced.
    Fuzzer fz(12345);
    int succeeded = 0;
    for (int round = 0; round < 400; ++round) {
        // The builder is new in each round while the context lives through all 400, so state left
        // by one capture is present when the next one runs.
        CaptureBuilder b;
        Perturb(b, fz);
        const int32_t r = b.Run();
        ASSERT_TRUE(r == 0 || r == -1) << "round " << round;
        if (r == 0) {
            ++succeeded;
            ExpectConsistentPlan(b.Out());
        }
    }
    // The perturbation must leave most captures valid, or the rounds test nothing but validation.
    EXPECT_GT(succeeded, 100);
}

INSTANTIATE_TEST_SUITE_P(Tunings, HostileCaptureTest, ::testing::ValuesIn(kTunings),
                         [](const ::testing::TestParamInfo<TuningCase>& info) { return std::string(info.param.name); });

TEST(HostileEvArrayTest, RandomRecordsStayWithinTheHostArrays)
{
    Fuzzer fz(777);
    for (int round = 0; round < 2000; ++round) {
        AeExpoParamT p{};
        // Negative and zero counts are drawn on purpose; the array sizes below turn both into zero
        // entries.
        p.frameNumMain = fz.Range(-3, 24);
        p.frameNumSub = fz.Range(-3, 24);
        p.isoZsl = fz.Int32();
        p.expoTimeZsl = fz.Int32();
        p.isoPreview = fz.Chance(2) ? fz.Int32() : 400;
        p.expoTimePreview = fz.Chance(2) ? fz.Int32() : 20000;
        p.refFrameIndex = fz.Chance(4) ? fz.Int32() : 0;
        p.fixShortFrameEv = static_cast<uint8_t>(fz.Below(2));
        fz.Bytes(p.frameType, sizeof(p.frameType));
        p.isoShortFrame = fz.Int32();
        p.expoTimeShortFrame = fz.Int32();
        p.refreshManualAeFlag = static_cast<uint8_t>(fz.Chance(6));
        // Arrays exactly as long as the host declares them.
        std::vector<int32_t> mainEv(static_cast<size_t>(p.frameNumMain > 0 ? p.frameNumMain : 0));
        for (int32_t& ev : mainEv) {
            ev = fz.Chance(2) ? fz.Int32() : fz.Range(-3, 3) * 1000;
        }
        // A sub count of 0 stands for the main count: with 6 main frames and 0 sub frames the sub
        // array needs 6 entries. A negative count gives an empty array.
        const int32_t subCount = p.frameNumSub == 0 ? p.frameNumMain : p.frameNumSub;
        std::vector<int32_t> subEv(static_cast<size_t>(subCount > 0 ? subCount : 0));
        // The extra element keeps these blocks non-empty, so a count of zero or less can still
        // come with a real pointer; data() of an empty vector may be null.
        std::unique_ptr<int32_t[]> mainHeap(new int32_t[mainEv.size() + 1]);
        std::unique_ptr<int32_t[]> subHeap(new int32_t[subEv.size() + 1]);
        std::copy(mainEv.begin(), mainEv.end(), mainHeap.get());
        // With entries present the vector's own storage is passed, so its end is the host's
        // declared end. The main pointer is null only when there are no entries, whereas the sub
        // pointer may be null with any count.
        p.evArrayMain = mainEv.empty() ? (fz.Chance(2) ? nullptr : mainHeap.get()) : mainEv.data();
        p.evArraySub = fz.Chance(3) ? nullptr : (subEv.empty() ? subHeap.get() : subEv.data());
        const int32_t r = ReCalcEvArray(&p);
        ASSERT_TRUE(r == 0 || r == -1) << "round " << round;
    }
}

TEST(HostileManualRefreshTest, RandomRecordsStayWithinTheHostArrays)
{
    // The path is copied into each round's record, so the file has to outlive the whole loop.
    TempTuningFile file("<AEConfig/>");
    Fuzzer fz(4242);
    for (int round = 0; round < 600; ++round) {
        ManualAEParamsIps2QaeT p{};
        p.isoZslRef = fz.Chance(2) ? fz.Int32() : 400;
        p.expoTimeZslRef = fz.Chance(2) ? fz.Int32() : 20000;
        p.isoBase = fz.Chance(2) ? fz.Int32() : 200;
        p.expoTimeBase = fz.Chance(2) ? fz.Int32() : 10000;
        // The cast turns a negative draw into a huge count, for example -1 into 4294967295.
        p.aeCount[0] = static_cast<uint32_t>(fz.Chance(8) ? fz.Int32() : fz.Range(0, 16));
        p.aeCount[1] = static_cast<uint32_t>(fz.Chance(8) ? fz.Int32() : fz.Range(0, 16));
        p.expoMin = fz.Chance(2) ? fz.Int32() : 100;
        p.bandingStep = fz.Int32();
        p.stagger = static_cast<int32_t>(fz.Below(2));
        p.aeLV = fz.Int32();
        fz.Bytes(p.frameInfoMode, sizeof(p.frameInfoMode));
        // The record starts zeroed and the last byte is left alone, so the path stays terminated
        // even if it is cut.
        std::strncpy(p.configPath, file.Path(), sizeof(p.configPath) - 1);
        p.frameCount = static_cast<uint32_t>(fz.Chance(8) ? fz.Int32() : fz.Range(0, 20));
        p.isoStagger = fz.Int32();
        p.expoTimeStagger = fz.Int32();
        // Some rounds repeat frameCount cut to a byte, so 20 stays 20 while 300 would become 44;
        // the others take any byte value.
        p.routerFrameNum = static_cast<uint8_t>(fz.Below(4) == 0 ? p.frameCount : fz.Below(256));

        // The per-frame arrays hold as many entries as the counts say, when that is a sane size.
        const uint64_t frames = static_cast<uint64_t>(p.aeCount[0]) + p.aeCount[1];
        const size_t n = frames <= 64 ? static_cast<size_t>(frames) : 1;
        std::unique_ptr<uint16_t[]> iso(new uint16_t[n == 0 ? 1 : n]);
        std::unique_ptr<uint32_t[]> expo(new uint32_t[n == 0 ? 1 : n]);
        std::unique_ptr<int32_t[]> type(new int32_t[n == 0 ? 1 : n]);
        // This array is 16 long whatever the counts say, unlike the three above, which follow them
        // up to 64 frames.
        std::unique_ptr<int32_t[]> ev(new int32_t[16]);
        for (size_t i = 0; i < n; ++i) {
            iso[i] = static_cast<uint16_t>(fz.Below(65536));
            expo[i] = static_cast<uint32_t>(fz.Int32());
            type[i] = fz.Chance(4) ? fz.Int32() : fz.Range(0, 4);
        }
        p.isoArray = fz.Chance(16) ? nullptr : iso.get();
        p.expoTimeArray = expo.get();
        p.frameTypeArray = type.get();
        p.evArray = ev.get();
        if (frames > 64) {
            // Counts the arrays cannot hold must be refused before any entry is touched.
            p.isoArray = nullptr;
        }
        const int32_t r = RefreshManualAE(&p);
        ASSERT_TRUE(r == 0 || r == -1) << "round " << round;
        DeinitQelvoAEAlgo(); // the early-failure path leaves the context alive
    }
}

} // namespace
