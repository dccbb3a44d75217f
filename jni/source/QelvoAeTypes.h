// The library's one context object and the value types it is built from.
// Host records come from the public header.
#ifndef QELVO_AE_TYPES_H
#define QELVO_AE_TYPES_H

#include <cstdint>
#include <ctime>

#include "QelvoAEV2.h"
#include "QelvoAeParamTable.h"

constexpr int32_t RET_OK = 0;
constexpr int32_t RET_ERR = -1;

// Entries of every RHDR ISO, exposure and light-value table.
constexpr int32_t RHDR_TAB_SIZE = 20;

// Snapshot modes the host reports; 15 is an Ellip mode without a name of its own.
constexpr int32_t SNAP_YUVHDR = 0;
constexpr int32_t SNAP_AIRAW = 1;
constexpr int32_t SNAP_ELLIP = 2;
constexpr int32_t SNAP_NIGHT_RAWHDR = 3;
constexpr int32_t SNAP_MANUAL_YUVHDR = 4;
constexpr int32_t SNAP_RAWHDR = 5;
constexpr int32_t SNAP_BOKEH = 6;
constexpr int32_t SNAP_MCF_HALF_FPS = 7;
constexpr int32_t SNAP_AIRAW_MCF = 8;
constexpr int32_t SNAP_ELLIP_MCF = 9;
constexpr int32_t SNAP_OZ_MOON = 10;
constexpr int32_t SNAP_AIRAW_FOV = 11;
constexpr int32_t SNAP_SUPER_NIGHT = 12;
constexpr int32_t SNAP_OZ_MOON_DAY = 13;
constexpr int32_t SNAP_STAGGER_HDR = 14;
constexpr int32_t SNAP_ELLIP_NO_NAME = 15;

// Ellip state of a scene (ellipState): full Ellip, not Ellip, pre-Ellip.
constexpr uint8_t ELLIP_STATE_FULL = 0;
constexpr uint8_t ELLIP_STATE_NONE = 1;
constexpr uint8_t ELLIP_STATE_PRE = 2;

// AIRAW sub-modes (mAirawMode): one camera, or main and sub camera together.
constexpr int32_t AIRAW_SINGLE = 2;
constexpr int32_t AIRAW_DUAL = 5;

// Snapshot of the ISP state for the current capture; mode functions may copy it whole.
struct IspInfoT {
    int32_t expoTime;
    int32_t iso;
    int32_t touchRect[4];
    int32_t metaWord4;
    int32_t metaWord5;
    int32_t aeTarget;
    int32_t snapShotMode;
    int32_t bandingStep;
    int32_t maxISO;
    int32_t curLuma;
    int32_t frequency;
    int32_t rowDepth;
    int32_t expoMin;
    int32_t aeLV;
    int32_t metaWord14;
    int32_t metaWord15;
    uint32_t dr;
    int32_t expoSub;
    int32_t isoSub;
    int32_t expoMinSub;
    int32_t faceEvComp;
    int32_t fiMain;
    int32_t vtsMain;
    int32_t fiSub;
    int32_t vtsSub;
    int32_t expoRatioForSeamless;
    int32_t sceneSpeedLv;
    int32_t zsl;
    int32_t seamless;
    int32_t NightMode;
    int32_t torch;
    int32_t stagger;
    float va;
    int32_t isHdr;
    int32_t isoManual;
    int32_t expoManual;
    int32_t temperature;
    float avgLuma;
    int32_t maxISOSub;
    int32_t reservedInfo;
    CamInfoT mainCamInfo;
    CamInfoT subCamInfo;
    int32_t aeState;
    float faceLuma;
    char frameInfoMode[QAE_NAME_LEN];
    BaseAeResultT baseAe;
    int32_t finalRecomendRes;
    int32_t finalRecomendPrivRes;
    char frameInfo[QAE_NAME_LEN];
    int32_t expoSubStagger;
    int32_t isoSubStagger;
    bool isBokeh;
    bool isSportsCap;
    int32_t hostEllipState;
};

// Base (normal-frame) exposure of the capture for both cameras.
struct AeShortT {
    int32_t isoMain;
    int32_t expoMain;
    int32_t isoSub;
    int32_t expoSub;
};

// Two statistics blocks in a row; the first receives the capture's statistics.
struct AeHdrpStat {
    AeStatistics statistics;
    AeStatistics statisticsSecond;
};

inline IspInfoT InitialIspInfo()
{
    IspInfoT isp{};
    isp.maxISOSub = 6400;
    return isp;
}

// The context. It has no user-provided constructor on purpose: `new (std::nothrow) QelvoAe()`
// zero-fills every member, then the initialisers below set the few non-zero starting values.
struct QelvoAe {
    // ---- tuning parameters, one member per XML key (QelvoAeParameters) ----
    QAE_PARAMETER_MEMBERS

    // ---- lifecycle (AlgoInterface) ----
    float initRunTime;
    clock_t frameStartTicks;
    float frameRunTime;
    uint8_t* statInfoBuf;
    int32_t mParamLoadMode = 1;
    int32_t statPresetA = -1;
    int32_t statPresetB = -1;
    int32_t mUseQaeAiraw = -1;
    int32_t mUseQaeEllip = -1;
    int32_t mUseQaeShdr = -1;
    int32_t mUseQaeOzMoon = -1;
    int32_t mAirawMode = -1;
    int32_t mEllipMode = -1;
    int32_t mSyncMaxExpo = 480000;
    int32_t ellipLeft = 575000;
    int32_t ellipRight = 970000;
    uint8_t ellipState = 1;

    // ---- capture intake (QelvoAe: driver, measurements) ----
    IspInfoT mISP = InitialIspInfo();
    AeFaceInfo mFaceInfo[QAE_MAX_FACES];
    int32_t mFaceNum;
    bool mTouched;
    int32_t captureFrameNum;
    int32_t tripod;
    int32_t mAlgoType;
    uint8_t commonInfo[16];
    AeHdrpStat mHdrpStat[2];
    int32_t staggerInPreview;
    // Histogram ratios of the histogram last measured (CalcOverUnderRatio).
    int32_t overRatioRaw;   // top two bins, thousandths
    int32_t underRatioRaw;  // bins below UnderExpoBinTh, thousandths
    int32_t overRatioEllip; // at or above the Ellip bin, ten-thousandths; -10..-1 below that
    int32_t histTotal;      // pixel count, at least 1
    int32_t ratioBase;      // always 100 once measured
    int32_t ratioReserved;  // never written
    // Red over-exposure of the Bayer grid (CalAwbInfo).
    int32_t rHist[QAE_HIST_BINS];
    int32_t awbBlock;
    int32_t overExpoR;
    // Largest levels of any red-over-exposed block over the context's life.
    int32_t redOverMaxR;
    int32_t redOverMaxG;
    int32_t redOverMaxB;
    int32_t redOverMaxY;

    // ---- exposure arithmetic and tables (InfoProcess) ----
    // Light values log2(ISO x us) of the RHDR exposure tables and their valid lengths.
    float mRHDRLvTab50HZ[RHDR_TAB_SIZE];
    float mRHDRLvTab50HZNew[RHDR_TAB_SIZE];
    float mRHDRLvTab50HZExtraLong[RHDR_TAB_SIZE];
    float mRHDRLvTab60HZ[RHDR_TAB_SIZE];
    float mRHDRLvTab60HZNew[RHDR_TAB_SIZE];
    float mRHDRLvTab60HZExtraLong[RHDR_TAB_SIZE];
    int32_t mRHDRTabLen50HZ;
    int32_t mRHDRTabLen50HZNew;
    int32_t mRHDRTabLen50HZExtraLong;
    int32_t mRHDRTabLen60HZ;
    int32_t mRHDRTabLen60HZNew;
    int32_t mRHDRTabLen60HZExtraLong;

    // ---- AIRAW (QelvoAeAiraw) ----
    AeShortT mAeShort;
    int32_t airawMinEV; // EV range the sensor reaches from the ISP exposure
    int32_t airawMaxEV;
    bool redProtect; // Lite limits for red over-exposure in bright HDR scenes
    bool addEvFlag;  // the last evaluated face add EV was positive

    // ---- EXIF and statistics records (QelvoAeStateInfo) ----
    int32_t exifInfo[32];
    QelvoAEStatInfoT mStatInfo;
    int32_t commonReserved; // recorded only; nothing writes it
};

// The one context; only valid while an instance exists.
inline QelvoAe& Ctx()
{
    return *g_pQelvoAe;
}

#endif
