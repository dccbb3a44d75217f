// Frame driver: takes in one capture's host records, normalises the ISP snapshot, measures the
// scene (Qcom luma, histogram ratios, red over-exposure), dispatches to the capture mode and
// completes the capture records; also the diagnostic dumps.
#include "QelvoAe.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "Debug.h"
#include "InfoProcess.h"
#include "QelvoAeAiraw.h"
#include "QelvoAeConstants.h"
#include "QelvoAeModes.h"
#include "QelvoAeResult.h"
#include "QelvoAeStateInfo.h"
#include "RedScan.h"
#include "bounded.h"
#include "ohos_log.h"

using namespace bounded;

namespace {

// Product codes up to this one predate the snapshot-mode overrides and the minimum-exposure rules.
constexpr int32_t OLD_PRODUCT_MAX = 220000;
// The value of SeamlessRatioMainR / SeamlessRatioHighRes that switches a seamless mode on.
constexpr int32_t SEAMLESS_SWITCH = 68;
// Seamless exposure ratio (percent) used when isFixedSeamlessRatio asks for a fixed one.
constexpr int32_t SEAMLESS_FIXED_RATIO = 68;
// Exposure ratio (percent) of a capture without a seamless mode: the ISO stays as it is.
constexpr int32_t RATIO_NONE = 100;
// A stagger sub frame closer than this (thousandths of an EV) to the main one is the preview's own frame.
constexpr int32_t STAGGER_SAME_EV = 100;

// Bayer grid of the Qcom luma measurement: 64 x 48 blocks, averaged to 16 x 16 cells.
constexpr int GRID_W = 64;
constexpr int GRID_H = 48;
constexpr int GRID_BLOCKS = GRID_W * GRID_H;
constexpr int CELLS = 16;
constexpr int CELL_COUNT = CELLS * CELLS;

// LV bands of the contrast weights and the end weight of the brighter-than-average curve per band.
struct LvBand {
    int32_t lower;
    int32_t upper;
    float brightEnd;
};
constexpr LvBand LV_BANDS[] = {
    {121, 140, 130.0f}, {101, 120, 140.0f}, {81, 100, 150.0f}, {61, 80, 160.0f}, {41, 60, 170.0f}, {21, 40, 180.0f},
};
constexpr int32_t LV_CLAMP_LO = 21;
constexpr int32_t LV_CLAMP_HI = 140;

// Room for a dump file's name: the fixed prefix, a time stamp and the suffix.
constexpr int DUMP_PATH_SIZE = 128;

// Centre-weighted spatial weight of a downsampled cell; the corners do not count.
constexpr float SpatialWeight(int r, int c)
{
    const bool corner = (r == 0 || r == CELLS - 1) && (c == 0 || c == CELLS - 1);
    if (corner) {
        return 0.0f;
    }
    if (r >= 6 && r <= 9 && c >= 6 && c <= 9) {
        return 120.0f;
    }
    if (r >= 4 && r <= 11 && c >= 4 && c <= 11) {
        return 90.0f;
    }
    return 60.0f;
}

// The spatial weights of the 256 cells in row-major order, as a constant table.
struct CellWeights {
    float w[CELL_COUNT];
};
constexpr CellWeights SpatialWeights()
{
    CellWeights t{};
    for (int k = 0; k < CELL_COUNT; ++k) {
        t.w[k] = SpatialWeight(k / CELLS, k % CELLS);
    }
    return t;
}
constexpr CellWeights SPATIAL = SpatialWeights();

// Mean of a cell's n sums, rounded, shifted down to 8 bits (unsigned 32-bit arithmetic).
uint8_t CellMean(uint32_t sum, uint32_t n)
{
    return static_cast<uint8_t>(((sum + n / 2) / n) >> 6);
}

// The luma sums of the 16 x 16 cells, each of a 4 x 3 patch of blocks, in one pass over the grid
// row by row (the blocks' stride is fixed): the unsigned 32-bit sums CalSumMatrix gives over the
// gathered words, as wrap-around addition is the same in any order.
void SumCells(const AwbBlockT* blocks, uint32_t (&sums)[CELL_COUNT])
{
    constexpr int PATCH_W = GRID_W / CELLS;
    constexpr int PATCH_H = GRID_H / CELLS;
    static_assert(PATCH_W == 4, "a patch row is four blocks");
    for (int row = 0; row < GRID_H; ++row) {
        uint32_t* cellRow = sums + (row / PATCH_H) * CELLS;
        const AwbBlockT* b = blocks + row * GRID_W;
        for (int c = 0; c < CELLS; ++c, b += PATCH_W) {
            cellRow[c] += b[0].ySum + b[1].ySum + b[2].ySum + b[3].ySum;
        }
    }
}

// Four cells at a time: the weights do not depend on each other, only their sums on the order.
constexpr int CELL_LANES = 4;
typedef float CellLanes __attribute__((vector_size(CELL_LANES * sizeof(float))));
static_assert(CELL_COUNT % CELL_LANES == 0, "the cells fill whole vectors");

// The contrast weight of each cell, both curves taken and the one of its side of the average
// kept: every lane has the operations, the order and so the result of the cell on its own
// (IEEE division, multiplication and comparison are the same in a vector lane).
inline __attribute__((always_inline)) CellLanes ContrastWeights(CellLanes v, float avg, float avgDivisor,
                                                                float brightEnd)
{
    const CellLanes bright = LinearInterLanes(v * 100.0f / avgDivisor, 100.0f, 250.0f, 100.0f, brightEnd);
    const CellLanes dark = LinearInterLanes(avg * 100.0f / ZeroProtectLanes(v), 100.0f, 200.0f, 100.0f, 110.0f);
    return v > avg ? bright : dark;
}

struct CellSums {
    float sum;  // of luma times weight
    float wsum; // of the weights
};

// The weighted sums of the cells: four weights at a time, then cell after cell into the sums,
// as the order of the additions is part of the result.
inline __attribute__((always_inline)) CellSums WeighCellsWith(const uint8_t* cells, float avg, float brightEnd)
{
    typedef uint8_t CellBytes __attribute__((vector_size(CELL_LANES)));
    const float avgDivisor = ZeroProtectF(avg);
    CellSums s = {0.0f, 0.0f};
    for (int k0 = 0; k0 < CELL_COUNT; k0 += CELL_LANES) {
        CellBytes bytes;
        std::memcpy(&bytes, cells + k0, sizeof(bytes));
        const CellLanes v = __builtin_convertvector(bytes, CellLanes);
        CellLanes spatial;
        std::memcpy(&spatial, SPATIAL.w + k0, sizeof(spatial));
        const CellLanes w = spatial * ContrastWeights(v, avg, avgDivisor, brightEnd) / 100.0f;
        for (int lane = 0; lane < CELL_LANES; ++lane) {
            s.sum = std::fmaf(v[lane], w[lane], s.sum);
            s.wsum += w[lane];
        }
    }
    return s;
}

#if defined(__x86_64__)
// The same with the processor's fused multiply-add in line: one rounding, as std::fmaf's library
// call gives it, without a call on the chain of 256 dependent sums.
__attribute__((target("fma"))) CellSums WeighCellsFma(const uint8_t* cells, float avg, float brightEnd)
{
    return WeighCellsWith(cells, avg, brightEnd);
}

bool HasFma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}
#endif

CellSums WeighCells(const uint8_t* cells, float avg, float brightEnd)
{
#if defined(__x86_64__)
    static const bool fma = HasFma();
    if (fma) {
        return WeighCellsFma(cells, avg, brightEnd);
    }
#endif
    return WeighCellsWith(cells, avg, brightEnd);
}

// The sum of the cells, which the measurement takes in float cell after cell: every partial sum
// is an integer of at most 256 x 255 < 2^24, exact in float, so the float sum is this integer
// sum in any order, without a chain of 256 dependent float additions.
uint32_t CellTotal(const uint8_t (&cells)[CELL_COUNT])
{
    static_assert(CELL_COUNT * 255 < (1 << 24), "every partial sum is exact in float");
    uint32_t total = 0;
    for (const uint8_t v : cells) {
        total += v;
    }
    return total;
}

int LvBandIndex(int32_t aeLV)
{
    const int32_t lv = Clamp<int32_t>(aeLV, LV_CLAMP_LO, LV_CLAMP_HI);
    constexpr int n = static_cast<int>(sizeof(LV_BANDS) / sizeof(LV_BANDS[0]));
    for (int j = 0; j < n; ++j) {
        if (LV_BANDS[j].lower <= lv && lv <= LV_BANDS[j].upper) {
            return j;
        }
    }
    return n - 1;
}

// Bins [from, 256) or [0, to) of a histogram; bin bounds outside the histogram are clamped.
uint64_t SumBins(const uint32_t* hist, int32_t from, int32_t to)
{
    const int32_t lo = Clamp<int32_t>(from, 0, QAE_HIST_BINS);
    const int32_t hi = Clamp<int32_t>(to, 0, QAE_HIST_BINS);
    uint64_t s = 0;
    for (int32_t i = lo; i < hi; ++i) {
        s += hist[i];
    }
    return s;
}

// trunc(scale * part / total) in single precision; part never exceeds total, so it fits.
int32_t ShareOf(float scale, uint64_t part, uint64_t total)
{
    return static_cast<int32_t>(scale * static_cast<float>(part) / static_cast<float>(total));
}

RedThresholds ChooseRedThresholds(const QelvoAe& ae)
{
    const bool hdr = ae.mISP.isHdr != 0;
    RedThresholds th{};
    // The red limit takes the Lite value with HDR, the other three without it.
    th.r = static_cast<uint32_t>(hdr ? ae.ChOverLiteTh : ae.ChOverTh);
    th.g = static_cast<uint32_t>(hdr ? ae.ChOverGTh : ae.ChOverGLiteTh);
    th.b = static_cast<uint32_t>(hdr ? ae.ChOverBTh : ae.ChOverBLiteTh);
    th.y = static_cast<uint32_t>(hdr ? ae.ChOverMinTh : ae.ChOverMinLiteTh);
    if (ae.mISP.stagger != 0) {
        // Unsigned: the limits are compared unsigned, and a wild tuning value must not overflow.
        const uint32_t drop = static_cast<uint32_t>(hdr ? ae.ChOverMinStaggerTh : ae.ChOverMinStaggerLiteTh);
        th.g -= drop;
        th.b -= drop;
        th.y -= drop;
    }
    return th;
}

// Dump file "data/vendor/camera/img/<prefix><time>.txt"; null when it cannot be opened.
std::FILE* OpenDumpFile(const char* prefix, const char* openFailText)
{
    char path[DUMP_PATH_SIZE] = {0};
    const auto now = static_cast<int32_t>(time(nullptr));
    if (sprintf_s(path, sizeof(path), "data/vendor/camera/img/%s%d.txt", prefix, now) < 0) {
        QAE_LOGW("%s", openFailText);
        return nullptr;
    }
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
        QAE_LOGW("%s is not exist.", path);
    } else {
        std::free(resolved);
    }
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) {
        QAE_LOGW("%s", openFailText);
    }
    return f;
}

void PrintFrames(const char* prefix, const EVCompISOExpoTime* f)
{
    QAE_LOGD("%s, expo:[%6d %6d %6d %6d %6d], iso:[%4d %4d %4d %4d %4d], ev:[%d %d %d %d %d]", prefix, f[0].expoTime,
             f[1].expoTime, f[2].expoTime, f[3].expoTime, f[4].expoTime, f[0].iso, f[1].iso, f[2].iso, f[3].iso,
             f[4].iso, f[0].evComp, f[1].evComp, f[2].evComp, f[3].evComp, f[4].evComp);
}

int32_t DispatchCaptureMode(QelvoAe& ae, const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                            FramePlan& outParam)
{
    return RunCaptureMode(ae, CaptureModeOf(ae.mISP), inParamCommon, inParamFrames, outParam);
}

} // namespace

bool NameContains(const char (&name)[QAE_NAME_LEN], const char* part)
{
    if (part == nullptr) {
        return false;
    }
    size_t len = 0;
    while (len < QAE_NAME_LEN && name[len] != '\0') {
        ++len;
    }
    const size_t plen = std::strlen(part);
    if (plen > len) {
        return false;
    }
    for (size_t i = 0; i + plen <= len; ++i) {
        if (std::memcmp(name + i, part, plen) == 0) {
            return true;
        }
    }
    return false;
}

bool IsQcomProduct(const QelvoAe& ae)
{
    return (ae.ProductName % 10000) / 100 == 1;
}

// ---------------------------------------------------------------- frame driver

namespace {

int32_t PlanCapture(QelvoAe& ae, const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                    FramePlan& plan, AeOutputData& outParam)
{
    QAE_RETURN_IF_FAILED(InitOutPutData(plan, outParam.exif));
    QAE_RETURN_IF_FAILED(
        SetFrameExpoForXELIISP(ae, inParamCommon, inParamFrames, plan, outParam.exif, outParam.statInfo));
    return RET_OK;
}

} // namespace

int32_t SetFrameIsoExpo(QelvoAe& ae, const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                        AeOutputData& outParam)
{
    FramePlan plan = PlanOf(outParam);
    const int32_t result = PlanCapture(ae, inParamCommon, inParamFrames, plan, outParam);
    // A failed capture leaves the record as far as it got, as the host has always seen it.
    WritePlan(plan, outParam);
    return result;
}

int32_t InitOutPutData(FramePlan& plan, AeExifAreaT& exif)
{
    if (!ClearEach(plan.mainFrames, plan.subFrames, exif)) {
        QAE_LOGE("memset_s fail");
        return RET_ERR;
    }
    return RET_OK;
}

int32_t SetFrameExpoForXELIISP(QelvoAe& ae, const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                               FramePlan& plan, AeExifAreaT& exif, uint8_t*& statInfo)
{
    const FrameInParamT* frame = &inParamFrames[0];
    // Intake: the host records become the ISP snapshot mISP, the statistics copy mHdrpStat[0],
    // the faces and the touch state; nothing of an earlier capture's snapshot survives.
    GetIspInfoFromMeta(ae, inParamCommon.metaData);
    QAE_RETURN_IF_FAILED(GetIspInfoFromInParam(ae, frame));
    QAE_RETURN_IF_FAILED(GetInformation(ae, frame, inParamCommon));
    // Qcom ISP: the AE target from the light value and the current luma from the Bayer grid
    // replace the ISP's (mISP.aeTarget, mISP.curLuma and the plan's two bytes).
    GetTargetCurLumaQcom(ae, frame, plan);
    // Normalise the snapshot: seamless ISO ratio, snapshot-mode overrides, minimum exposure and
    // camera order, then the stagger plausibility (mISP.stagger, staggerInPreview).
    ExpoChangeSeamless(ae);
    UpdateSnapShot(ae);
    UpdateMinExpo(ae);
    PrintInputParams(ae, frame);
    CheckInputParams(ae);
    // Red over-exposure of the Bayer grid (overExpoR, rHist, redOverMax*, output redOverExpo),
    // read by every capture mode; then the mode chosen by mISP.snapShotMode fills the frames.
    QAE_RETURN_IF_FAILED(CalAwbInfo(ae, frame->awbStatistics, plan));
    QAE_RETURN_IF_FAILED(DispatchCaptureMode(ae, inParamCommon, inParamFrames, plan));
    // Finally advertise the decision: the log, the EXIF area and the statistics record.
    PrintFinalResult(ae, plan);
    QAE_RETURN_IF_FAILED(WriteQaeExifInfo(ae, inParamCommon, inParamFrames, plan, exif));
    QAE_RETURN_IF_FAILED(WriteQaeStatInfo(ae, inParamCommon, inParamFrames, plan, statInfo));
    return RET_OK;
}

void GetIspInfoFromMeta(QelvoAe& ae, const AeMetaData& meta)
{
    IspInfoT& isp = ae.mISP;
    for (int i = 0; i < 4; ++i) {
        isp.touchRect[i] = meta.touchRect[i];
    }
    isp.metaWord4 = meta.metaWord4;
    isp.metaWord5 = meta.metaWord5;
    isp.snapShotMode = meta.snapShotMode;
    isp.bandingStep = meta.bandingStep;
    isp.aeLV = meta.aeLV;
    isp.maxISO = ae.MaxISOForQae; // the host's maxISO is not trusted
    isp.curLuma = meta.curLuma;
    isp.frequency = meta.frequency;
    isp.rowDepth = meta.rowDepth;
    isp.expoMin = meta.expoMin;
    isp.metaWord14 = meta.metaWord14;
    isp.metaWord15 = meta.metaWord15;
    isp.dr = meta.dr;
    isp.expoMinSub = meta.expoMinSub != 0 ? meta.expoMinSub : ae.AirawExpoMinSub;
    isp.maxISOSub = meta.maxISOSub;
    isp.aeState = meta.aeState;
    isp.faceLuma = meta.faceLuma;
    isp.expoSubStagger = meta.expoSubStagger;
    isp.isoSubStagger = meta.isoSubStagger;
}

int32_t GetIspInfoFromInParam(QelvoAe& ae, const FrameInParamT* inParamFrame)
{
    const FrameInParamT& f = *inParamFrame;
    IspInfoT& isp = ae.mISP;
    isp.faceEvComp = f.faceEvComp;
    isp.fiMain = f.fiMain;
    isp.vtsMain = f.vtsMain;
    isp.fiSub = f.fiSub;
    isp.vtsSub = f.vtsSub;
    isp.expoRatioForSeamless = f.expoRatioForSeamless;
    isp.sceneSpeedLv = f.sceneSpeedLv;
    isp.zsl = f.zsl;
    isp.NightMode = f.NightMode;
    isp.torch = f.torch;
    isp.stagger = f.stagger;
    isp.va = f.va;
    isp.isHdr = f.isHdr;
    isp.isoManual = f.isoManual;
    isp.expoManual = f.expoManual;
    isp.temperature = f.temperature;
    isp.avgLuma = f.avgLuma;
    isp.reservedInfo = f.reservedInfo;
    isp.expoTime = f.expoTime;
    isp.iso = f.iso;
    if (f.stagger != 0) {
        isp.expoSub = isp.expoSubStagger;
        isp.isoSub = isp.isoSubStagger;
    } else {
        isp.expoSub = f.expoSub;
        isp.isoSub = f.isoSub;
    }
    isp.aeTarget = f.aeTarget;
    isp.mainCamInfo = f.mainCamInfo;
    isp.subCamInfo = f.subCamInfo;
    isp.baseAe = f.baseAe;
    isp.finalRecomendRes = f.finalRecomendRes;
    isp.finalRecomendPrivRes = f.finalRecomendPrivRes;
    isp.isBokeh = (f.isBokeh & 1u) != 0;
    isp.isSportsCap = (f.isSportsCap & 1u) != 0;
    isp.hostEllipState = f.hostEllipState;
    const bool r1 = CopyFixed(isp.frameInfoMode, f.frameInfoMode);
    const bool r2 = CopyFixed(isp.frameInfo, f.frameInfo);
    if (!r1 || !r2) {
        QAE_LOGE("memcopy_s fail");
        return RET_ERR;
    }
    return RET_OK;
}

int32_t GetInformation(QelvoAe& ae, const FrameInParamT* inParamFrame, const CommonInParamT& inParamCommon)
{
    ae.captureFrameNum = inParamCommon.captureFrameNum;
    ae.tripod = inParamCommon.tripod;
    ae.mAlgoType = inParamCommon.algoType;
    // Of the 53 KB statistics block the modes read only the two histograms: the copy is theirs.
    StatHistograms& copy = ae.mHdrpStat[0].statistics;
    const AeStatistics& stat = inParamFrame->statistics;
    if (!CopyFixed(copy.rawHist, stat.rawHist) || !CopyFixed(copy.moonHist, stat.moonHist) ||
        !CopyFixed(ae.commonInfo, inParamCommon.commonInfo)) {
        QAE_LOGE("memcopy_s fail");
        return RET_ERR;
    }
    ae.mFaceNum = GetFaceInfo(inParamCommon.faceNum, inParamCommon.faceInfo, ae.mFaceInfo);
    CheckTouch(ae);
    QAE_LOGI("mFaceNum=%d, mTouched=%d", ae.mFaceNum, ae.mTouched ? 1 : 0);
    return RET_OK;
}

bool IsNotTouched(const QelvoAe& ae)
{
    const int32_t* rect = ae.mISP.touchRect;
    return rect[0] == 0 && rect[1] == 0 && rect[2] == 0 && rect[3] == 0;
}

void CheckTouch(QelvoAe& ae)
{
    ae.mTouched = !IsNotTouched(ae);
}

void ExpoChangeSeamless(QelvoAe& ae)
{
    IspInfoT& isp = ae.mISP;
    if (isp.expoRatioForSeamless == 0) {
        QAE_LOGW("expoRatioForSeamless==0, make it 100!");
        isp.expoRatioForSeamless = RATIO_NONE;
    }
    const bool mainR = ae.SeamlessRatioMainR == SEAMLESS_SWITCH && NameContains(isp.frameInfoMode, "MainR");
    const bool highRes = ae.SeamlessRatioHighRes == SEAMLESS_SWITCH && NameContains(isp.frameInfoMode, "HighRes");
    isp.seamless = (mainR || highRes) ? 1 : 0;
    if (isp.seamless == 0) {
        isp.expoRatioForSeamless = RATIO_NONE;
        QAE_LOGD("Qcom-no-seamless, set defalut value");
    } else if (ae.isFixedSeamlessRatio != 0) {
        isp.expoRatioForSeamless = SEAMLESS_FIXED_RATIO;
        QAE_LOGD("Qcom-seamless, get value from xml");
    } else {
        QAE_LOGD("Qcom-seamless, get value from ISP");
    }
    const int32_t oldIso = isp.iso;
    // 64-bit so that a large ISO cannot overflow; results outside 32 bits saturate.
    isp.iso = SaturateToInt32(static_cast<int64_t>(oldIso) * 100 / isp.expoRatioForSeamless);
    QAE_LOGD("expoRatioForSeamless=%d, oldISO=%d, newISO=%d", isp.expoRatioForSeamless, oldIso, isp.iso);
}

void UpdateSnapShot(QelvoAe& ae)
{
    IspInfoT& isp = ae.mISP;
    QAE_LOGD("productName=%d, snapShotMode=%d", ae.ProductName, isp.snapShotMode);
    if (ae.ProductName <= OLD_PRODUCT_MAX) {
        QAE_LOGI("product is old, use origin mode!");
        return;
    }
    if (isp.NightMode != 0 && ae.OpenNewSuperNight != 0) {
        isp.snapShotMode = SNAP_SUPER_NIGHT;
        QAE_LOGD("new snapShot=%d", isp.snapShotMode);
    }
    if (isp.stagger != 0) {
        isp.snapShotMode = SNAP_STAGGER_HDR;
        QAE_LOGD("new snapShot=%d", isp.snapShotMode);
    }
}

namespace {

void UpdateMinExpoByReadout(QelvoAe& ae)
{
    IspInfoT& isp = ae.mISP;
    if (NameContains(isp.frameInfoMode, "MainR") || NameContains(isp.frameInfoMode, "DiffffQuad")) {
        if (ae.MinExpoMainQuad < 1) {
            QAE_LOGD("mainQuad xml is set -1, use default minExpo from AEC");
            return;
        }
        QAE_LOGD("expo_min %dus --> %dus", isp.expoMin, ae.MinExpoMainQuad);
        isp.expoMin = ae.MinExpoMainQuad;
        return;
    }
    if (NameContains(isp.frameInfoMode, "MainQ")) {
        if (ae.MinExpoMainBayer < 1) {
            QAE_LOGD("mainBayer xml is set -1, use default minExpo from AEC");
            return;
        }
        QAE_LOGD("expo_min %dus --> %dus", isp.expoMin, ae.MinExpoMainBayer);
        int32_t ref = isp.expoTime;
        if (isp.stagger != 0 && isp.expoSub < ref) {
            ref = isp.expoSub;
        }
        const int32_t limit = ae.MinExpoMainBayer < ref ? ae.MinExpoMainBayer : ref;
        isp.expoMin = isp.expoMin > limit ? isp.expoMin : limit;
        return;
    }
    QAE_LOGD("This capture is not MainQuad or MainBayer, use default minExpo from AEC");
}

// The ISP may deliver main and sub swapped: the main block's camera is then neither the sub's nor ours.
void CheckCameraOrder(QelvoAe& ae)
{
    IspInfoT& isp = ae.mISP;
    if (isp.isoSub == 0 || isp.expoSub == 0 || isp.stagger != 0) {
        return;
    }
    const int32_t mainId = isp.mainCamInfo.phyCameraID;
    if (mainId != isp.subCamInfo.phyCameraID && mainId != ae.CameraID) {
        QAE_LOGW("phyCamID(%d)!=CfgCamID(%d), exchange main & sub", mainId, ae.CameraID);
        SwapInt(isp.iso, isp.isoSub);
        SwapInt(isp.expoTime, isp.expoSub);
    }
}

} // namespace

void UpdateMinExpo(QelvoAe& ae)
{
    IspInfoT& isp = ae.mISP;
    if (ae.ProductName <= OLD_PRODUCT_MAX) {
        QAE_LOGI("product is old, use default minExpo from AEC");
        return;
    }
    if (ae.CameraID == FRONT_CAMERA_ID) {
        QAE_LOGI("cameraID(%d) is front, use default minExpo from AEC", ae.CameraID);
        return;
    }
    UpdateMinExpoByReadout(ae);
    if (isp.expoTime < isp.expoMin) {
        QAE_LOGW("mISP.expoTime(%d) < mISP.expoMin(%d), increase to expoMin", isp.expoTime, isp.expoMin);
        isp.expoTime = isp.expoMin;
    }
    CheckCameraOrder(ae);
}

void CheckInputParams(QelvoAe& ae)
{
    IspInfoT& isp = ae.mISP;
    ae.staggerInPreview = 0;
    if (isp.stagger == 0) {
        return;
    }
    const float subProduct = static_cast<float>(isp.isoSub) * static_cast<float>(isp.expoSub);
    const float mainProduct = static_cast<float>(isp.iso) * static_cast<float>(isp.expoTime);
    // A negative sub product has no EV offset at all; such a pair is as unusable as a zero one.
    if (isp.isoSub == 0 || isp.expoSub == 0 || !(subProduct > 0.0f)) {
        isp.stagger = 0;
        QAE_LOGD("stagger=1, but isoSub(%d) or expoSub(%d) is 0, change to non SHDR!", isp.isoSub, isp.expoSub);
        return;
    }
    const float ratio = subProduct / ZeroProtectF(mainProduct);
    const int32_t offsetEv = TruncToInt(log2f(ratio) * MILLI_EV_PER_EV);
    const int32_t absEv = offsetEv < 0 ? -offsetEv : offsetEv;
    if (absEv < STAGGER_SAME_EV) {
        isp.stagger = 0;
        ae.staggerInPreview = 1;
        QAE_LOGD("Stagger frame is shown in preview(offsetEv=%d), change to non SHDR!", absEv);
    }
}

// ---------------------------------------------------------------- scene luma and ratios

void GetTargetCurLumaQcom(QelvoAe& ae, const FrameInParamT* inParamFrame, FramePlan& outParam)
{
    if (!IsQcomProduct(ae)) {
        return;
    }
    IspInfoT& isp = ae.mISP;
    const int32_t* targets = ae.mFaceNum > 0 ? ae.TargetFaceList : ae.TargetList;
    isp.aeTarget = LutInterpDescend(isp.aeLV, ae.LvList, targets, 15);
    outParam.aeTarget = static_cast<uint8_t>(Clamp<int32_t>(isp.aeTarget, 0, 255));
    // A measured luma of 0 is recorded as 1, the least a later division by it may see.
    const int32_t luma = ZeroProtect(CalCurLuma(ae, inParamFrame));
    const auto lumaByte = static_cast<uint8_t>(static_cast<uint32_t>(luma) & 0xFFu);
    outParam.curLuma = lumaByte;
    isp.curLuma = lumaByte;
    QAE_LOGD("Qcom, get aeTarget=%d, curLuma=%d", isp.aeTarget, lumaByte);
}

int CalCurLuma(const QelvoAe& ae, const FrameInParamT* inParamFrame)
{
    // The cells straight from the grid: no work array, so the measurement cannot fail and takes
    // no heap block per capture.
    uint32_t sums[CELL_COUNT] = {0};
    SumCells(inParamFrame->awbStatistics.blocks, sums);
    constexpr uint32_t PATCH = (GRID_W / CELLS) * (GRID_H / CELLS);
    uint8_t cells[CELL_COUNT];
    for (int k = 0; k < CELL_COUNT; ++k) {
        cells[k] = CellMean(sums[k], PATCH);
    }

    const float avg = static_cast<float>(CellTotal(cells)) / static_cast<float>(CELL_COUNT);
    const float brightEnd = LV_BANDS[LvBandIndex(ae.mISP.aeLV)].brightEnd;

    const CellSums weighed = WeighCells(cells, avg, brightEnd);
    const float sum = weighed.sum;
    const float wsum = weighed.wsum;
    const float cur = sum / ZeroProtectF(wsum);
    QAE_LOGD("avgLumaF=%f, curLumaF=%f", static_cast<double>(avg), static_cast<double>(cur));
    return static_cast<int>(cur);
}

void MeanDownSampleU8(const uint32_t* src, uint8_t* dst, int width, int height)
{
    const int rows = height / CELLS;
    const int cols = width / CELLS;
    const uint32_t n = ZeroProtectU(static_cast<uint32_t>(rows * cols));
    for (int i = 0; i < CELLS; ++i) {
        for (int j = 0; j < CELLS; ++j) {
            dst[i * CELLS + j] = CellMean(CalSumMatrix(src, width, rows, 0, i * rows * width + j * cols), n);
        }
    }
}

uint32_t CalSumMatrix(const uint32_t* src, int width, int rows, int /*unused*/, int start)
{
    if (src == nullptr) {
        QAE_LOGE("%s is true, return %s!", "pSrc == nullptr", "0");
        return 0;
    }
    const int cols = width / CELLS;
    uint32_t s = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            s += src[start + width * r + c];
        }
    }
    return s;
}

void CalcOverUnderRatio(QelvoAe& ae, const uint32_t* hist)
{
    ae.ratioBase = 100;
    // Counts are summed in 64 bits: a host histogram may add up past 32 bits.
    const uint64_t all = SumBins(hist, 0, QAE_HIST_BINS);
    const uint64_t total = static_cast<uint64_t>(ZeroProtect64(static_cast<int64_t>(all)));
    ae.histTotal = static_cast<int32_t>(total > INT32_MAX ? INT32_MAX : total);

    const uint64_t top = static_cast<uint64_t>(hist[254]) + hist[255];
    ae.overRatioRaw = ShareOf(1000.0f, top, total);
    ae.underRatioRaw = ShareOf(1000.0f, SumBins(hist, 0, ae.UnderExpoBinTh), total);

    const int32_t t = ae.mFaceNum != 0 ? ae.EllipOverExpoThFace : ae.EllipOverExpoTh;
    const uint64_t bright = SumBins(hist, t, QAE_HIST_BINS);
    ae.overRatioEllip = ShareOf(10000.0f, bright, total);
    if (ae.overRatioEllip == 0) {
        ae.overRatioEllip = Clamp<int32_t>(ShareOf(100000.0f, bright, total) - 10, -10, 0);
    }
    QAE_LOGD("overRatioRaw=%d, overRatioEllip=%d, underRatioRaw=%d, underExpoTh=%d", ae.overRatioRaw, ae.overRatioEllip,
             ae.underRatioRaw, ae.UnderExpoBinTh);
}

// ---------------------------------------------------------------- red over-exposure

int32_t CalAwbInfo(QelvoAe& ae, const AWBStatistics& awbStat, FramePlan& outParam)
{
    if (ae.CameraID == FRONT_CAMERA_ID || ae.isOpenAwb == 0) {
        return RET_OK;
    }
    if (!ClearEach(ae.rHist, ae.awbBlock, ae.overExpoR)) {
        QAE_LOGE("memset_s fail");
        return RET_ERR;
    }
    RedOverExpoXeli(ae, awbStat, awbStat.gainR, awbStat.gainG, awbStat.gainB);
    const bool bright = ae.mISP.aeLV > ae.RedProtectLvTh;
    const bool highDr = ae.mISP.dr > static_cast<uint32_t>(ae.RedProtectDrTh);
    outParam.redOverExpo = (ae.overExpoR != 0 && bright && highDr) ? 1 : 0;
    QAE_LOGD("awbBlock=%d, overExpoR=%d, rHist[255]=%d", ae.awbBlock, ae.overExpoR, ae.rHist[CHANNEL_LEVEL_MAX]);
    return RET_OK;
}

namespace {

RedCounts LoadRedCounts(const QelvoAe& ae)
{
    RedCounts c{};
    std::memcpy(c.hist, ae.rHist, sizeof(c.hist));
    c.blocks = ae.awbBlock;
    c.over = ae.overExpoR;
    c.maxR = ae.redOverMaxR;
    c.maxG = ae.redOverMaxG;
    c.maxB = ae.redOverMaxB;
    c.maxY = ae.redOverMaxY;
    return c;
}

void StoreRedCounts(const RedCounts& c, QelvoAe& ae)
{
    std::memcpy(ae.rHist, c.hist, sizeof(ae.rHist));
    ae.awbBlock = c.blocks;
    ae.overExpoR = c.over;
    ae.redOverMaxR = c.maxR;
    ae.redOverMaxG = c.maxG;
    ae.redOverMaxB = c.maxB;
    ae.redOverMaxY = c.maxY;
}

} // namespace

void RedOverExpoXeli(QelvoAe& ae, const AWBStatistics& awbStat, uint32_t gainR, uint32_t gainDiv, uint32_t gainB)
{
    const RedScanInput in = {awbStat.blocks, QAE_AWB_BLOCKS, gainR, gainDiv, gainB, ChooseRedThresholds(ae)};
    // Kept in locals while the scan runs, written to the context once.
    RedCounts counts = LoadRedCounts(ae);
    ChosenRedScan().scan(in, counts);
    StoreRedCounts(counts, ae);
}

// ---------------------------------------------------------------- dumps

void PrintInputParams(const QelvoAe& ae, const FrameInParamT* inParamFrame)
{
    const IspInfoT& isp = ae.mISP;
    QAE_LOGD("faceEvComp=%d, aeLV=%d, sceneSpeedLv=%d, zsl=%d, seamless=%d, bandingStep=%d, NightMode=%d, dr=%u, "
             "torch=%u, stagger=%u, va=%.2f, isHdr=%d",
             isp.faceEvComp, isp.aeLV, isp.sceneSpeedLv, isp.zsl, isp.seamless, isp.bandingStep, isp.NightMode, isp.dr,
             static_cast<uint32_t>(isp.torch), static_cast<uint32_t>(isp.stagger), static_cast<double>(isp.va),
             isp.isHdr);
    // The names may lack a terminator; print at most their 32 bytes.
    QAE_LOGD("mAlgoType=%d, tripod=%d,  cameraID=%d, frameInfo=%.*s/%.*s, baseAeMode=%d, aeSyncRatio=%f, "
             "finalRecomendRes=%d, finalRecomendPrivRes=%d",
             ae.mAlgoType, ae.tripod, ae.CameraID, QAE_NAME_LEN, isp.frameInfo, QAE_NAME_LEN, isp.frameInfoMode,
             isp.baseAe.baseAeMode, static_cast<double>(isp.baseAe.aeSyncRatio), isp.finalRecomendRes,
             isp.finalRecomendPrivRes);
    QAE_LOGD("mISP main: iso=%4d, expo=%6d, expoMin=%3d, maxISO=%d, prevcameraID=%d, phyCameraID=%d, aeState=%d, "
             "faceLuma=%.2f",
             isp.iso, isp.expoTime, isp.expoMin, isp.maxISO, isp.mainCamInfo.prevcameraID, isp.mainCamInfo.phyCameraID,
             isp.aeState, static_cast<double>(isp.faceLuma));
    QAE_LOGD("mISP sub : iso=%4d, expo=%6d, expoMin=%3d, maxISOSub=%d, prevcameraID=%d, phyCameraID=%d", isp.isoSub,
             isp.expoSub, isp.expoMinSub, isp.maxISOSub, isp.subCamInfo.prevcameraID, isp.subCamInfo.phyCameraID);
    QAE_LOGD("fiMain=%d, vtsMain=%d, fiSub=%d, vtsSub=%d, capInterval=%dms", isp.fiMain, isp.vtsMain, isp.fiSub,
             isp.vtsSub, inParamFrame->capInterval);

    int dumpHist = 0;
    GetDebugInt(dumpHist, "vendor.debug.qelvoae.dump.lumaHist");
    if (dumpHist == 1) {
        PrintRawHist(inParamFrame->statistics);
    }
    int dumpGrid = 0;
    GetDebugInt(dumpGrid, "vendor.debug.qelvoae.dump.bayerGrid");
    if (dumpGrid == 1) {
        PrintBayerGrid(ae, inParamFrame->awbStatistics);
    }
}

void PrintRawHist(const AeStatistics& stat)
{
    std::FILE* f = OpenDumpFile("hist_", "open rawCtx.txt fail!");
    if (f == nullptr) {
        return;
    }
    for (uint32_t v : stat.rawHist) {
        std::fprintf(f, "%u ", v);
    }
    std::fclose(f);
}

void PrintBayerGrid(const QelvoAe& ae, const AWBStatistics& awbStat)
{
    std::FILE* f = OpenDumpFile("awb_", "open *awb.txt fail!");
    if (f == nullptr) {
        return;
    }
    std::fprintf(f, "awb: %u %u %u", awbStat.gainR, awbStat.gainG, awbStat.gainB);
    const int n = IsQcomProduct(ae) ? GRID_BLOCKS : QAE_AWB_BLOCKS;
    struct Channel {
        const char* title;
        uint32_t AwbBlockT::*sum;
    };
    static const Channel channels[] = {
        {"\n ySumStat(0~%d):\n", &AwbBlockT::ySum},
        {"\n rSumStat(0~%d):\n", &AwbBlockT::rSum},
        {"\n gSumStat(0~%d):\n", &AwbBlockT::gSum},
        {"\n bSumStat(0~%d):\n", &AwbBlockT::bSum},
    };
    for (const Channel& ch : channels) {
        std::fprintf(f, ch.title, n);
        for (int i = 0; i < n; ++i) {
            std::fprintf(f, "%u ", awbStat.blocks[i].*ch.sum);
        }
    }
    std::fclose(f);
}

void PrintFinalResult(const QelvoAe& ae, const FramePlan& outParam)
{
    PrintFrames("QAEV2Main", outParam.mainFrames);
    if (ae.mAirawMode == AIRAW_DUAL) {
        PrintFrames("QAEV2Sub", outParam.subFrames);
    }
}
