// The library's one context object and the value types it is built from.
// Host records come from the public header.
#ifndef QELVO_AE_TYPES_H
#define QELVO_AE_TYPES_H

#include <cstdint>
#include <ctime>

#include "QelvoAEV2.h"
#include "QelvoAeFramePlan.h"
#include "QelvoAeParamTable.h"

constexpr int32_t RET_OK = 0;
constexpr int32_t RET_ERR = -1;

// Words of the EXIF information area (exifInfo).
constexpr int32_t EXIF_INFO_WORDS = 32;
// Parameter load modes (mParamLoadMode): the reduced set of a manual refresh, or every section.
constexpr int32_t QAE_LOAD_SIMPLE = 0;
constexpr int32_t QAE_LOAD_FULL = 1;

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

// AIRAW sub-modes (mAirawMode): not decided yet (no capture has passed the AIRAW entry or
// the SuperNight AIRAW path), one camera, or main and sub camera together.
constexpr int32_t AIRAW_MODE_UNSET = -1;
constexpr int32_t AIRAW_SINGLE = 2;
constexpr int32_t AIRAW_DUAL = 5;

// mEllipMode before any Ellip decision (SuperNight's Ellip path sets it).
constexpr int32_t ELLIP_MODE_UNSET = -1;
// mUseQae* before the first capture of that mode decided between the ISP plan and the own path.
constexpr int32_t USE_QAE_UNSET = -1;

// Bokeh sync limits before the first Ellip capture measures the line times: the longest
// exposure the slower sensor allows (10 ms steps), and the window above it in which a bokeh
// long exposure is not allowed.
constexpr int32_t SYNC_MAX_EXPO_INITIAL = 480000; // mSyncMaxExpo, microseconds
constexpr int32_t ELLIP_LEFT_INITIAL = 575000;    // ellipLeft, microseconds
constexpr int32_t ELLIP_RIGHT_INITIAL = 970000;   // ellipRight, microseconds
// The statistics record's two preset words start at -1 and nothing changes them.
constexpr int32_t STAT_PRESET_INITIAL = -1;
// The sub camera's ISO ceiling until the first capture takes the host's value.
constexpr int32_t MAX_ISO_SUB_INITIAL = 6400;

// Snapshot of the ISP state for the current capture; mode functions may copy it whole.
// Fields come from the capture's AeMetaData ("meta") or first FrameInParamT ("frame"), copied by
// GetIspInfoFromMeta / GetIspInfoFromInParam at the start of every capture and normalised by the
// driver before any capture mode reads them; mode functions may change them for the rest of
// their capture only.
struct IspInfoT {
    int32_t expoTime;             // us; frame. Raised to expoMin (UpdateMinExpo); may swap with expoSub (camera order)
    int32_t iso;                  // frame. Scaled by expoRatioForSeamless (ExpoChangeSeamless); may swap with isoSub
    int32_t touchRect[4];         // meta; any non-zero word means a touch (mTouched)
    int32_t metaWord4;            // meta; recorded only
    int32_t metaWord5;            // meta; recorded only
    int32_t aeTarget;             // frame; the LV curve replaces it on Qcom (GetTargetCurLumaQcom)
    int32_t snapShotMode;         // meta; overridden to 12 / 14 by UpdateSnapShot; selects the capture mode
    int32_t bandingStep;          // meta; 0: 50 Hz mains (100 Hz flicker), else 60 Hz (FlickerHz)
    int32_t maxISO;               // MaxISOForQae, not the host value (GetIspInfoFromMeta)
    int32_t curLuma;              // meta, 0..255; measured on Qcom (CalCurLuma); the Ellip luma correction may lower it
    int32_t frequency;            // meta; flicker frequency the ISP detected (Hz)
    int32_t rowDepth;             // meta; banding row depth
    int32_t expoMin;              // us; meta, then the sensor-mode minimum (UpdateMinExpo)
    int32_t aeLV;                 // meta; scene light value
    int32_t metaWord14;           // meta; recorded only (EXIF_META_WORD14)
    int32_t metaWord15;           // meta; recorded only
    uint32_t dr;                  // meta; dynamic range of the scene
    int32_t expoSub;              // us; frame, or the stagger sub exposure when stagger
    int32_t isoSub;               // frame, or the stagger sub ISO when stagger
    int32_t expoMinSub;           // us; meta, AirawExpoMinSub when the host sends 0
    int32_t faceEvComp;           // frame; EV (thousandths) the ISP asks for the faces
    int32_t fiMain;               // frame; main sensor line timing
    int32_t vtsMain;              // frame
    int32_t fiSub;                // frame; sub sensor line timing (0: single sensor)
    int32_t vtsSub;               // frame
    int32_t expoRatioForSeamless; // frame, percent; normalised by ExpoChangeSeamless (100: none)
    int32_t sceneSpeedLv;         // frame; recorded only
    int32_t zsl;                  // frame; non-zero keeps the EVs relative to the ISP exposure (ReSetEvToNormal)
    int32_t seamless;             // 0/1; ExpoChangeSeamless
    int32_t NightMode;            // frame; with OpenNewSuperNight turns the capture into SuperNight
    int32_t torch;                // frame
    int32_t stagger;              // frame; cleared by CheckInputParams when the sub frame is unusable
    float va;                     // frame; recorded only
    int32_t isHdr;                // frame; selects the Lite red limits and the SuperNight tag (tag 5 clears it)
    int32_t isoManual;            // frame; SuperNight manual ISO, 0 automatic
    int32_t expoManual;           // us; frame; SuperNight manual total exposure, 0 automatic
    int32_t temperature;          // degrees; frame; selects the SuperNight escape level
    float avgLuma;                // frame; the ISP average luma
    int32_t maxISOSub;            // meta; MAX_ISO_SUB_INITIAL until the first capture
    int32_t reservedInfo;         // frame; kept, read by nothing
    CamInfoT mainCamInfo;         // frame; camera ids and values of the main camera
    CamInfoT subCamInfo;          // frame
    int32_t aeState;              // meta; recorded only
    float faceLuma;               // meta; logged and recorded only
    char frameInfoMode[QAE_NAME_LEN]; // frame; sensor mode name ("MainQ", "MainR", "HighRes", ...)
    BaseAeResultT baseAe;             // frame; the ISP's own plan, passed through when the library does not compute
    int32_t finalRecomendRes;         // frame; scene recommendation (food 7, sunset 8)
    int32_t finalRecomendPrivRes;     // frame
    char frameInfo[QAE_NAME_LEN];     // frame; capture name ("nozslshdr", ...)
    int32_t expoSubStagger;           // us; meta; the stagger sub exposure
    int32_t isoSubStagger;            // meta
    bool isBokeh;                     // bit 0 of the frame byte
    bool isSportsCap;                 // bit 0 of the frame byte
    int32_t hostEllipState;           // frame; the Ellip state taken as it is when IsPreEllipJudgeUseQelvoAe is 0
};

// Base (normal-frame) exposure of the capture for both cameras; every frame's EV is relative to it.
struct AeShortT {
    int32_t isoMain;
    int32_t expoMain; // us
    int32_t isoSub;
    int32_t expoSub; // us
};

// What the capture modes read of a statistics block: the raw and the moon histogram. The other
// 51 KB of the host's block are never read, so the context does not carry them: a context of
// a few kilobytes instead of 220 stays out of the allocator's page-mapping path.
struct StatHistograms {
    uint32_t rawHist[QAE_HIST_BINS] = {};
    uint32_t moonHist[QAE_HIST_BINS] = {};
};

// Two statistics copies in a row; the first receives the capture's histograms.
struct AeHdrpStat {
    StatHistograms statistics;
    StatHistograms statisticsSecond;
};

inline IspInfoT InitialIspInfo()
{
    IspInfoT isp{};
    isp.maxISOSub = MAX_ISO_SUB_INITIAL;
    return isp;
}

// The context. It has no user-provided constructor on purpose: `new (std::nothrow) QelvoAe()`
// zero-fills every member, then the initialisers below set the few non-zero starting values.
// Members are grouped by how long a value lives; each says its unit, who writes it and, where
// the group does not say it, how long it lives.
struct QelvoAe {
    // ================================================================ tuning parameters
    // Written by InitQelvoAEAlgo (defaults, then the tuning file: QelvoAeParameters) and read
    // until DeinitQelvoAEAlgo; one member per XML key, named after the key (QelvoAeParamTable.h).
    QAE_PARAMETER_MEMBERS
    // Light values log2(ISO x us) of the RHDR exposure tables and their valid lengths, derived
    // from the table keys at initialisation by SetRHDRExpoTable (InfoProcess).
    float mRHDRLvTab50HZ[RHDR_TAB_SIZE];
    float mRHDRLvTab50HZNew[RHDR_TAB_SIZE];
    float mRHDRLvTab50HZExtraLong[RHDR_TAB_SIZE];
    float mRHDRLvTab60HZ[RHDR_TAB_SIZE];
    float mRHDRLvTab60HZNew[RHDR_TAB_SIZE];
    float mRHDRLvTab60HZExtraLong[RHDR_TAB_SIZE];
    int32_t mRHDRTabLen50HZ; // entries, 0..RHDR_TAB_SIZE
    int32_t mRHDRTabLen50HZNew;
    int32_t mRHDRTabLen50HZExtraLong;
    int32_t mRHDRTabLen60HZ;
    int32_t mRHDRTabLen60HZNew;
    int32_t mRHDRTabLen60HZExtraLong;
    int32_t mParamLoadMode = QAE_LOAD_FULL; // QAE_LOAD_FULL or _SIMPLE; LoadParameters

    // ================================================================ per-capture values
    // Rewritten by every SetFrameExpo before they are read; a value left from an earlier
    // capture is never used (the frame driver, QelvoAe.cpp, unless said otherwise).
    IspInfoT mISP = InitialIspInfo();    // ISP snapshot: intake, then normalised by the driver
    AeFaceInfo mFaceInfo[QAE_MAX_FACES]; // face boxes; GetInformation
    int32_t mFaceNum;                    // valid entries of mFaceInfo, 0..QAE_MAX_FACES; GetInformation
    bool mTouched;                       // the host reports a touch region; CheckTouch
    int32_t captureFrameNum;             // frames the host will take; GetInformation
    int32_t tripod;                      // host tripod flag; GetInformation
    int32_t mAlgoType;                   // host algorithm tag; GetInformation
    uint8_t commonInfo[16];              // host common block, recorded only; GetInformation
    AeHdrpStat mHdrpStat[2];             // statistics copy; [0].statistics is this capture's
    int32_t staggerInPreview;            // 0/1: the preview already ran staggered; CheckInputParams
    // Histogram ratios of the histogram last measured (CalcOverUnderRatio; AIRAW and Moon re-measure).
    int32_t overRatioRaw;   // top two bins, thousandths
    int32_t underRatioRaw;  // bins below UnderExpoBinTh, thousandths
    int32_t overRatioEllip; // at or above the Ellip bin, ten-thousandths; -10..-1 below that
    int32_t histTotal;      // pixel count, at least 1
    int32_t ratioBase;      // always 100 once measured
    int32_t ratioReserved;  // never written, recorded as 0
    // Red over-exposure of the Bayer grid (CalAwbInfo, cleared there for every capture).
    int32_t rHist[QAE_HIST_BINS]; // blocks per red level
    int32_t awbBlock;             // blocks counted
    int32_t overExpoR;            // red-over-exposed blocks; read by the AIRAW EVs, split and banding
    // Base (normal-frame) exposure: GetAeShort (AIRAW), also the pre-Ellip, Moon and manual-refresh paths.
    AeShortT mAeShort;
    int32_t airawMinEV; // EV (thousandths) reachable below the ISP exposure; CalcThValueAiraw / Moon / SuperNight
    int32_t airawMaxEV; // EV reachable above it; same writers
    // Lite limits for red over-exposure in bright HDR scenes: written by CalcAirawEvColor while
    // the EV range is computed, read when GetMEFExpoAndISO clamps the long frame (ClampLongFrameEv).
    // Only the AIRAW entry and the pre-Ellip bracket recompute it: a Moon, SuperNight or manual
    // refresh split reads the value the last such capture left.
    bool redProtect;

    // ================================================================ kept from one capture to the next
    // Written by a capture and read by later ones (or recorded with every later picture).
    int32_t mAirawMode = AIRAW_MODE_UNSET; // AIRAW_SINGLE / _DUAL; GetAirawMode, SuperNight
    int32_t mUseQaeAiraw = USE_QAE_UNSET;  // 0 ISP plan passed through, 1 own path; the AIRAW mode row
    int32_t mUseQaeShdr = USE_QAE_UNSET;   // the same for stagger captures; the AIRAW stagger row
    // The last evaluated face add EV was positive (SetEvOfHighHdrFace); its early exits keep it,
    // so an earlier capture's value can reach GetShortLongFrameEv and ClampLongFrameEv.
    bool addEvFlag;
    // Largest levels of any red-over-exposed block over the context's life (RedOverExpoXeli).
    int32_t redOverMaxR;
    int32_t redOverMaxG;
    int32_t redOverMaxB;
    int32_t redOverMaxY;
    // EXIF information words (ExifWord, QelvoAeStateInfo.h): written only through SetExifWord and
    // the Record* helpers; never cleared, so a word keeps the last capture's value that wrote it.
    int32_t exifInfo[EXIF_INFO_WORDS];
    // Statistics record (WriteQaeStatInfo); runMessage keeps its first text for the context's life.
    QelvoAEStatInfoT mStatInfo;

    // ---------------------------------------------------------------- Ellip mode (QelvoAeEllip)
    // Kept from capture to capture; the pre-Ellip path and the AIRAW long frame read them too.
    int32_t mEllipMode = ELLIP_MODE_UNSET;        // Ellip sub-mode; SuperNight's Ellip path sets it
    int32_t mUseQaeEllip = USE_QAE_UNSET;         // 0 ISP plan, 1 own path; the Ellip mode row
    uint8_t ellipState = ELLIP_STATE_NONE;        // ELLIP_STATE_*; JudgeEllipState (Ellip, SuperNight)
    int32_t mSyncMaxExpo = SYNC_MAX_EXPO_INITIAL; // us, longest bokeh exposure; CalcSyncMaxExpo
    int32_t ellipLeft = ELLIP_LEFT_INITIAL;       // us, lower edge of the banned bokeh window; CalcSyncMaxExpo
    int32_t ellipRight = ELLIP_RIGHT_INITIAL;     // us, upper bokeh long limit; CalcSyncMaxExpo
    // The Ellip frames need no further members: level, luma ratio and short EV live for one call.
    // The tuning parameter BokehEllipLongFrmMax (us) is raised in place by SetEllipMainLongFrame
    // when it falls into the banned bokeh window, and keeps the raised value until the next load.

    // ---------------------------------------------------------------- Moon mode (QelvoAeOzMoonExpo)
    // The moon path writes no members of its own besides this one; its frame EVs, EV range
    // (airawMinEV / airawMaxEV), ratios and base exposure (mAeShort) are the per-capture values above.
    int32_t mUseQaeOzMoon = USE_QAE_UNSET; // 0 ISP plan passed through, 1 own path; rewritten by every
                                           // moon capture (the Moon mode row), recorded with every later one

    // ---------------------------------------------------------------- SuperNight mode (QelvoAeSuperNight)
    // Kept from capture to capture like the AIRAW and Ellip sub-modes; only a SuperNight capture writes it.
    int32_t algoTag; // 0..5: 0..3 main frames the AIRAW way, 4..5 the Ellip way; CalcAlgoTagSuperNight

    // ================================================================ run bookkeeping
    float initRunTime;       // ms spent in InitQelvoAEAlgo; recorded with every capture
    clock_t frameStartTicks; // clock() at SetFrameExpo's entry; this capture
    float frameRunTime;      // ms of the last capture; GetQeaStatInfoCommon3
    uint8_t* statInfoBuf;    // the statistics buffer handed to the host; reused, freed by DeinitQelvoAEAlgo
    int32_t statPresetA = STAT_PRESET_INITIAL; // recorded only
    int32_t statPresetB = STAT_PRESET_INITIAL; // recorded only
    int32_t commonReserved;                    // recorded only; nothing writes it
};

#endif
