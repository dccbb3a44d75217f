/*
 * libQelvoAEV2 host interface.
 *
 * The records below cross a binary boundary with a separately compiled camera
 * pipeline: every offset and size is pinned by a static assertion at the end
 * of this file. Multi-byte values are little-endian; the layout assumes a
 * 64-bit host (pointers are 8 bytes). The header compiles as C11 and C++17.
 */
#ifndef QELVO_AE_V2_H
#define QELVO_AE_V2_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* Without braces, extern "C" on a single variable makes it a declaration only, as plain extern
   does in C. Inside an extern "C" block the same line would define the variable in every C++ file
   that includes this header. */
#define QAE_EXTERN_C extern "C"
#define QAE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QAE_EXTERN_C extern
/* C11 has _Static_assert as the keyword; static_assert would need <assert.h> there. */
#define QAE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(__GNUC__) || defined(__clang__)
/* Keeps the marked symbols exported even when the library is built with hidden visibility as the
   default. */
#define QAE_API __attribute__((visibility("default")))
#else
#define QAE_API
#endif

#define QAE_LIBRARY_VERSION 30047

/* Frame types; in every frame array the slot index equals the frame type. */
enum { PREVIEW_FRAME = 0, SUPER_SHORT_FRAME = 1, SHORT_FRAME = 2, NORMAL_FRAME = 3, LONG_FRAME = 4 };

/* One more slot than there are named frame types: indices 0 to 4 have a name above, index 5 has
   none. The count is part of the binary layout, since six 16-byte entries make the 96 bytes
   between mainFrames and subFrames in BaseAeResultT. */
#define QAE_FRAME_SLOTS 6
/* Bounds the faceInfo array. The faceNum field beside it is a plain int32_t filled by the host, so
   the type itself does not tie that count to this limit. */
#define QAE_MAX_FACES 10
#define QAE_AWB_BLOCKS 4096
#define QAE_HIST_BINS 256
#define QAE_NAME_LEN 32
#define QAE_SUPER_NIGHT_FRAMES 16
#define QAE_STAT_BUFFER_SIZE 4212
/* A QelvoAEStatInfoT placed at this offset takes bytes 116 to 1180 (1065 bytes), well inside the
   4212 of QAE_STAT_BUFFER_SIZE. The offset is a multiple of 4, so fields aligned within the record
   stay aligned in a buffer that is itself aligned. */
#define QAE_STAT_RECORD_OFFSET 116

/* ---------------------------------------------------------------- inputs */

typedef struct AeMetaData {
    /* The record is 23 four-byte values without padding. The numbers in the metaWord names are
       word indices: touchRect takes words 0 to 3, metaWord4 sits at byte 16 and metaWord14 at byte
       56. Inserting a field would break both the names and the pinned offsets. */
    int32_t touchRect[4];
    int32_t metaWord4;
    int32_t metaWord5;
    int32_t snapShotMode;
    int32_t bandingStep;
    int32_t aeLV;
    int32_t maxISO;
    int32_t curLuma;
    int32_t frequency;
    int32_t rowDepth;
    int32_t expoMin;
    int32_t metaWord14;
    int32_t metaWord15;
    /* Unsigned here, while the dr field of QelvoAEStatInfoT is an int32_t, so the two types agree
       only on values up to 2147483647. */
    uint32_t dr;
    int32_t expoMinSub;
    int32_t maxISOSub;
    int32_t aeState;
    float faceLuma;
    int32_t expoSubStagger;
    int32_t isoSubStagger;
} AeMetaData;

/* One face as the host delivers it; the library copies it whole. */
typedef struct AeFaceInfo {
    uint8_t faceData[60];
#ifdef __cplusplus
    /* Zeroes the bytes when C++ code default-constructs the record; C code has to clear it itself.
       The type stays standard-layout and trivially copyable, so offsetof and memcpy on the
       enclosing record remain valid. */
    AeFaceInfo() noexcept : faceData{} {}
#endif
} AeFaceInfo;

typedef struct CommonInParamT {
    uint8_t frameCnt;
    /* Spells out the gap that aligning metaData to 4 bytes would create anyway, so the bytes have
       a name and get copied and cleared like other fields. */
    uint8_t reserved0[3];
    AeMetaData metaData;
    /* Runs from byte 96 to 155 and so keeps faceNum at 156. A new host field can take bytes from
       here as long as the array shrinks by the same amount. */
    uint8_t reserved1[60];
    int32_t faceNum;
    /* Entry k starts at 160 + 60 * k; the last one, k = 9, starts at 700 and ends at 760, where
       commonInfo begins. */
    AeFaceInfo faceInfo[QAE_MAX_FACES];
    uint8_t commonInfo[16];
    int32_t captureFrameNum;
    int32_t tripod;
    int32_t algoType;
} CommonInParamT;

typedef struct AeStatistics {
    uint8_t reserved0[24576];
    /* Starts right after the 24576 reserved bytes. Its 1024 bytes and the 1152 reserved ones
       behind it lead to moonHist at 26752. */
    uint32_t rawHist[QAE_HIST_BINS];
    uint8_t reserved1[1152];
    uint32_t moonHist[QAE_HIST_BINS];
    uint8_t reserved2[25344];
#ifdef __cplusplus
    /* Makes default construction in C++ clear all 53120 bytes, which is costly for a record built
       per capture; copying over an existing one avoids it. */
    AeStatistics() noexcept : reserved0{}, rawHist{}, reserved1{}, moonHist{}, reserved2{} {}
#endif
} AeStatistics;

typedef struct AwbBlockT {
    /* Blocks are 40 bytes apart, so block 10 starts at byte 400. The reserved words count towards
       that distance and cannot be dropped, although the first four fields and pixelCount are the
       only named values. */
    uint32_t ySum;
    uint32_t rSum;
    uint32_t gSum;
    uint32_t bSum;
    uint32_t reserved0[4];
    uint32_t pixelCount;
    uint32_t reserved1;
} AwbBlockT;

typedef struct AWBStatistics {
    AwbBlockT blocks[QAE_AWB_BLOCKS];
    /* The gains follow the whole block array: 4096 blocks of 40 bytes put gainR at 163840. A
       different block count would move them and every later field of FrameInParamT. */
    uint32_t gainR;
    uint32_t gainG;
    uint32_t gainB;
} AWBStatistics;

typedef struct CamInfoT {
    int32_t prevcameraID;
    int32_t phyCameraID;
    int32_t reserved2;
    /* As in AeMetaData, the number in a name is a word index: camWord3 is at byte 12, camValue4 at
       16, reserved9 at 36. */
    int32_t camWord3;
    float camValue4;
    float camValue5;
    float camValue6;
    float camValue7;
    /* Word 8 split into two 16-bit halves. On the little-endian layout the Lo half, at byte 32, is
       the low half of the word and the Hi half, at 34, the high one. */
    uint16_t camHalf8Lo;
    uint16_t camHalf8Hi;
    int32_t reserved9;
} CamInfoT;

typedef struct EVCompISOExpoTime {
    int32_t frameType;
    /* One EV is a factor of two in exposure, so 1000 means twice the exposure, -2000 a quarter of
       it and 0 no change. */
    int32_t evComp; /* thousandths of an EV */
    int32_t iso;
    int32_t expoTime; /* microseconds */
} EVCompISOExpoTime;

typedef struct BaseAeResultT {
    /* Indexed by frame type, so mainFrames[NORMAL_FRAME] is entry 3, at byte 48 of this record.
       The sub frames use the same indices 96 bytes further on. */
    EVCompISOExpoTime mainFrames[QAE_FRAME_SLOTS];
    EVCompISOExpoTime subFrames[QAE_FRAME_SLOTS];
    int32_t baseAeMode;
    float aeSyncRatio;
    uint8_t reserved[128];
} BaseAeResultT;

typedef struct FrameInParamT {
    /* The record is about 213 KiB, nearly all of it the two statistics members (53120 and 163852
       bytes). The entry points take it by pointer, and a local copy can take up much of a small
       thread stack. */
    uint8_t reserved0[24];
    AeStatistics statistics;
    int32_t aeTarget;
    int32_t expoTime;
    int32_t iso;
    /* Its size fixes everything after it: 53156 + 163852 gives 217008, the offset of expoSub. */
    AWBStatistics awbStatistics;
    int32_t expoSub;
    int32_t isoSub;
    int32_t faceEvComp;
    int32_t fiMain;
    int32_t vtsMain;
    int32_t fiSub;
    int32_t vtsSub;
    int32_t expoRatioForSeamless;
    int32_t reserved1;
    int32_t sceneSpeedLv;
    int32_t zsl;
    int32_t NightMode;
    int32_t torch;
    int32_t stagger;
    float va;
    int32_t isHdr;
    int32_t isoManual;
    int32_t expoManual;
    uint8_t temperature;
    char frameInfoMode[QAE_NAME_LEN];
    /* The single temperature byte pushes frameInfoMode to the odd offset 217081, ending at 217113.
       These three bytes bring avgLuma back to a multiple of 4, at 217116. */
    uint8_t reserved2[3];
    float avgLuma;
    int32_t reservedInfo;
    CamInfoT mainCamInfo;
    CamInfoT subCamInfo;
    BaseAeResultT baseAe;
    int32_t finalRecomendRes;
    int32_t finalRecomendPrivRes;
    char frameInfo[QAE_NAME_LEN];
    int32_t capInterval;
    uint8_t isBokeh;
    uint8_t isSportsCap;
    uint8_t hostEllipState;
    /* Starts at 217579, after the three single-byte flags, and fills the record up to 218040. A
       flag added before it has to take its byte from this array. */
    uint8_t reserved3[461];
} FrameInParamT;

/* --------------------------------------------------------------- outputs */

#pragma pack(push, 1)
/* EXIF area of the output record: byte-packed, 32-bit values unaligned. */
typedef struct AeExifAreaT {
    int32_t exifVersion;
    int32_t exifInputExpo;
    int32_t exifInputIso;
    /* One byte here, while the snapShotMode in AeMetaData is an int32_t, so only modes 0 to 255
       can be represented. */
    uint8_t exifSnapShotMode;
    uint8_t exifFrameNum;
    /* The two single bytes before it leave this and the arrays behind it 2 bytes off a 4-byte
       boundary: offset 14 here, 114 in AeOutputData. Access them through the packed struct or copy
       them out; a plain int32_t pointer to them would be misaligned. */
    int32_t exifEv[QAE_FRAME_SLOTS];
    int32_t exifExpo[QAE_FRAME_SLOTS];
    int32_t exifIso[QAE_FRAME_SLOTS];
    int32_t exifInfo[32];
} AeExifAreaT;
#pragma pack(pop)

typedef struct SuperNightFrameT {
    /* Unlike EVCompISOExpoTime there is no frameType, so an entry is identified only by its
       position in the array. */
    int32_t evComp;
    int32_t iso;
    int32_t expoTime;
} SuperNightFrameT;

typedef struct AeOutputData {
    int32_t ellipFlag;
    EVCompISOExpoTime mainFrames[QAE_FRAME_SLOTS];
    AeExifAreaT exif;
    uint8_t reserved0[2];
    EVCompISOExpoTime subFrames[QAE_FRAME_SLOTS];
    uint8_t reserved1[4];
    /* Library-owned, QAE_STAT_BUFFER_SIZE bytes, set by a SetFrameExpo that returns 0. Valid only
     * until the host's next call of SetFrameExpo, RefreshManualAE or DeinitQelvoAEAlgo:
     * DeinitQelvoAEAlgo, and a RefreshManualAE that runs, free the buffer; a later capture may
     * rewrite or replace it. A failed call leaves the field as it was, so it may then point at
     * freed memory.
     * Copy what you keep (the record at QAE_STAT_RECORD_OFFSET) before the next call. */
    uint8_t* statInfo;
    uint8_t reserved2[4];
    /* A byte, while the aeTarget of FrameInParamT is an int32_t; the same holds for curLuma and
       the one in AeMetaData. */
    uint8_t aeTarget;
    uint8_t curLuma;
    uint8_t reserved3[2];
    SuperNightFrameT superNightFrames[QAE_SUPER_NIGHT_FRAMES];
    uint8_t isEllipSNight;
    uint8_t redOverExpo;
    uint8_t reserved4[998];
} AeOutputData;

/* ------------------------------------------------- calls outside a capture */

/* ReCalcEvArray reads and rewrites frameNumMain entries of evArrayMain and, when evArraySub is set,
 * frameNumSub entries of evArraySub (0 meaning frameNumMain). Both counts must lie in 0..19: a call
 * with a count outside that range is refused (-1) before either array is read. */
typedef struct AeExpoParamT {
    /* The arrays stay with the host and are changed in place. A second call with the same record
       therefore starts from the values the first one wrote, not from the original ones. */
    int32_t* evArrayMain;
    int32_t frameNumMain;
    int32_t isoZsl;
    int32_t expoTimeZsl;
    int32_t isoPreview;
    int32_t expoTimePreview;
    int32_t refFrameIndex;
    int32_t* evArraySub;
    /* With frameNumMain 6 and this field 0, evArraySub has to hold 6 entries; with 4 here it needs
       4. */
    int32_t frameNumSub;
    uint8_t fixShortFrameEv;
    /* Its 19 entries match the largest count that is accepted. Together with the flag byte before
       it they fill bytes 44 to 63, so isoShortFrame needs no padding. */
    uint8_t frameType[19];
    int32_t isoShortFrame;
    int32_t expoTimeShortFrame;
    /* Seven bytes of compiler padding follow, as the pointers round the size up from 73 to 80.
       They have no name, so assigning the fields one by one leaves them unset. */
    uint8_t refreshManualAeFlag;
} AeExpoParamT;

typedef struct ManualAEParamsIps2QaeT {
    int32_t isoZslRef;
    int32_t expoTimeZslRef;
    int32_t isoBase;
    int32_t expoTimeBase;
    /* The three arrays run in parallel, one entry per frame, but differ in element type. ISO is 16
       bits wide here, so 65535 is the largest value it can carry. */
    uint16_t* isoArray;
    uint32_t* expoTimeArray;
    int32_t* frameTypeArray;
    /* The first count is the main frames and the second the sub frames, which follow the main ones
       in the same arrays. With counts 4 and 3, entries 0 to 3 are main and 4 to 6 sub. A 32-bit
       sum of the two can wrap, so widen before adding. */
    uint32_t aeCount[2];
    int32_t expoMin;
    int32_t bandingStep;
    int32_t stagger;
    int32_t aeLV;
    char frameInfoMode[QAE_NAME_LEN];
    /* The path is stored in the record, not pointed to, so with its terminating zero it can be at
       most 255 characters long. It matters when the refresh has to create the context itself. */
    char configPath[256];
    uint32_t frameCount;
    /* frameCount ends at 356; these bytes move the evArray pointer to its 8-byte boundary at 360. */
    uint8_t reserved0[4];
    int32_t* evArray;
    int32_t isoStagger;
    int32_t expoTimeStagger;
    uint8_t routerFrameNum;
} ManualAEParamsIps2QaeT;

/* ------------------------------------------------------ statistics record */

#pragma pack(push, 1)
typedef struct QelvoAEStatInfoT {
    /* Packed to 1065 bytes without tail padding, so copies of it in an array would not stay
       aligned. Code that parses a dump should copy fields out by their pinned offsets instead of
       casting into the buffer. */
    char versionTag[40];
    int32_t productName;
    int32_t iso;
    int32_t expoTime;
    int32_t isoSub;
    int32_t expoSub;
    /* Each quantity has its own array here, where AeOutputData keeps one entry per frame. The slot
       is still the frame type, so the main ISO of NORMAL_FRAME is at 60 + 3 * 4 = 72. */
    int32_t mainIso[QAE_FRAME_SLOTS];
    int32_t mainExpoTime[QAE_FRAME_SLOTS];
    int32_t mainEvComp[QAE_FRAME_SLOTS];
    int32_t subIso[QAE_FRAME_SLOTS];
    int32_t subExpoTime[QAE_FRAME_SLOTS];
    int32_t subEvComp[QAE_FRAME_SLOTS];
    char runMessage[256];
    char frameInfoMode[QAE_NAME_LEN];
    char frameInfo[QAE_NAME_LEN];
    int32_t touchRect[4];
    int32_t metaWord4;
    int32_t metaWord5;
    int32_t aeTarget;
    char snapShotModeName[QAE_NAME_LEN];
    char baseAeModeName[QAE_NAME_LEN];
    int32_t bandingStep;
    int32_t aeLV;
    int32_t maxISO;
    int32_t curLuma;
    int32_t frequency;
    int32_t rowDepth;
    int32_t expoMin;
    int32_t metaWord14;
    int32_t metaWord15;
    int32_t dr;
    int32_t expoMinSub;
    int32_t faceEvComp;
    int32_t fiMain;
    int32_t vtsMain;
    int32_t fiSub;
    int32_t vtsSub;
    int32_t expoRatioForSeamless;
    int32_t faceNum;
    /* This single byte shifts everything behind it: captureFrameNum is at 689, and from there on
       no 32-bit field starts on a multiple of 4 within the record. */
    uint8_t touched;
    int32_t captureFrameNum;
    int32_t tripod;
    int32_t commonReserved;
    int32_t algoType;
    int32_t airawMode;
    int32_t ellipMode;
    int32_t statPresetA;
    int32_t statPresetB;
    int32_t statPresetC;
    int32_t statPresetD;
    int32_t ratioWords[7];
    int32_t evRangeWords[4];
    int32_t overExpoR;
    int32_t evLongTab;
    int32_t evLongLv;
    int32_t longExpoEV1;
    int32_t evShortTab;
    int32_t evShortLv;
    int32_t shortExpoEV1;
    int32_t bandingValue;
    char cameraName[QAE_NAME_LEN];
    /* These 8 bytes, between cameraName ending at 837 and isOpenAwb at 845, are not alignment
       filler, since the record is packed. Removing them would move every later field. */
    uint8_t reserved0[8];
    int32_t isOpenAwb;
    uint8_t reserved1[24];
    int32_t isOpenExpoPreset;
    int32_t isOpenBandingCheck;
    uint8_t reserved2[4];
    int32_t sceneSpeedLv;
    uint8_t reserved3[4];
    int32_t zsl;
    int32_t seamless;
    int32_t NightMode;
    int32_t torch;
    int32_t stagger;
    int32_t isHdr;
    float va;
    int32_t isoManual;
    int32_t expoManual;
    /* Widened to 32 bits from the single byte in FrameInParamT, as are isBokeh and isSportsCap
       further down. */
    int32_t temperature;
    float avgLuma;
    int32_t mainCamHalf8Hi;
    int32_t mainCamHalf8Lo;
    int32_t mainCamValue7;
    int32_t subCamWord3;
    int32_t subCamValue5;
    int32_t subCamValue4;
    int32_t subCamValue6x10;
    int32_t mainPrevCameraID;
    int32_t mainPhyCameraID;
    int32_t subPrevCameraID;
    int32_t subPhyCameraID;
    int32_t useQaeAiraw;
    int32_t useQaeEllip;
    int32_t useQaeShdr;
    int32_t useQaeOzMoon;
    int32_t aeState;
    float faceLuma;
    float aeSyncRatio;
    int32_t finalRecomendRes;
    int32_t finalRecomendPrivRes;
    int32_t capInterval;
    float initRunTime;
    float frameRunTime;
    int32_t redOverMax[4];
    int32_t paramLoadMode;
    int32_t ellipState;
    int32_t isBokeh;
    int32_t isSportsCap;
    int32_t version;
} QelvoAEStatInfoT;
#pragma pack(pop)

/* ----------------------------------------------------------- entry points */

#ifdef __cplusplus
struct QelvoAe;
#else
/* C needs the typedef before the bare name can be used. In both languages the type stays
   incomplete here, so a host can hold and compare the pointer but not look inside. */
typedef struct QelvoAe QelvoAe;
#endif

/* The one context instance; null while the library is not initialised. */
QAE_EXTERN_C QAE_API struct QelvoAe* g_pQelvoAe;

#ifdef __cplusplus
extern "C" {
#endif

/* Threads: the library is single-threaded and keeps one context. The host calls the entry points
 * that reach it from one thread at a time: InitQelvoAEAlgo, SetFrameExpo, RefreshManualAE,
 * DeinitQelvoAEAlgo, Get50HZExpoAndISO and Get60HZExpoAndISO. A call of one of these six that
 * overlaps another of them is not run: it logs "concurrent call refused" and returns -1
 * (DeinitQelvoAEAlgo, Get50HZExpoAndISO and Get60HZExpoAndISO return nothing; they leave the
 * context and the output record as they are). This detects a breach of the contract; it is no
 * lock, and the host must still serialise its calls. CheckErro, ReCalcEvArray, CalcEv and
 * OhosLogPrint use no context: they may be called from any thread at any time, each working only
 * on the records it is given. g_pQelvoAe may be read only while none of the six runs.
 *
 * No C++ exception leaves an entry point: an allocation the tuning file's parser cannot make ends
 * InitQelvoAEAlgo or RefreshManualAE with -1 and no context left behind by that call.
 *
 * RefreshManualAE: when no context exists it creates one from the tuning file (reduced load) and,
 * whatever the outcome, removes it before returning. When the host created the context before,
 * a refresh that runs removes that context too; a refresh refused by its record checks leaves it. */
QAE_API int32_t InitQelvoAEAlgo(const char* filePath);
/* Needs a context, so call it only after InitQelvoAEAlgo returned 0. Both input records are const;
   the fuzz targets write-protect them during the call, so a write to either would fault. The
   output record may be reused from one capture to the next. */
QAE_API int32_t SetFrameExpo(const CommonInParamT* inParamCommon, const FrameInParamT* inParamFrames,
                             AeOutputData* outParam);
/* 22 when the records are usable, 12 for a null frame array, 15 for a bad first frame. */
QAE_API int32_t CheckErro(const CommonInParamT* inParamCommon, const FrameInParamT* inParamFrames);
QAE_API int32_t ReCalcEvArray(AeExpoParamT* param);
/* After a refresh that ran, the host has to call InitQelvoAEAlgo again before its next
   SetFrameExpo, even if it had created a context before. */
QAE_API int32_t RefreshManualAE(ManualAEParamsIps2QaeT* param);
/* Having no result, it cannot report that an overlapping call was refused; a g_pQelvoAe that is
   still set afterwards is the visible sign. The fuzz targets also call it after a failed init. */
QAE_API void DeinitQelvoAEAlgo(void);
/* level 0 debug, 1 info, 2 warning, 3 error, 4 fatal */
QAE_API void OhosLogPrint(int level, const char* tag, const char* fmt, ...)
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* Exposure helpers the host may call directly. */
/* EV (thousandths) that brings the brightest 0.5 % of `total` pixels to `target`;
 * writes their mean luma to out[21]. */
QAE_API int32_t CalcEv(int32_t total, const uint32_t* hist, int32_t target, int32_t* out);
/* Fill ISO and exposure time of main frames 0..4 from the 50 / 60 Hz exposure table. */
QAE_API void Get50HZExpoAndISO(AeOutputData* outParam);
/* Covers the same slots as the 50 Hz variant, PREVIEW_FRAME to LONG_FRAME, so slot 5 is outside
   its range. The function takes no frequency argument; the caller chooses by the name it calls. */
QAE_API void Get60HZExpoAndISO(AeOutputData* outParam);

#ifdef __cplusplus
}
#endif

/* ------------------------------------------------------ layout assertions */

#define QAE_PIN(type, field, offset) QAE_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " offset")
/* Complements the offset pins, which cannot see a change behind the last pinned field, such as a
   resized trailing reserved array or different tail padding. */
#define QAE_SIZE(type, size) QAE_STATIC_ASSERT(sizeof(type) == (size), "sizeof " #type)

/* On a 32-bit target the records with pointers would shift; this check names the cause ahead of
   the many offset failures that would follow. */
QAE_STATIC_ASSERT(sizeof(void*) == 8, "the host records assume 64-bit pointers");

QAE_SIZE(AeMetaData, 92);
QAE_PIN(AeMetaData, touchRect, 0);
QAE_PIN(AeMetaData, metaWord4, 16);
QAE_PIN(AeMetaData, metaWord5, 20);
QAE_PIN(AeMetaData, snapShotMode, 24);
QAE_PIN(AeMetaData, bandingStep, 28);
QAE_PIN(AeMetaData, aeLV, 32);
QAE_PIN(AeMetaData, maxISO, 36);
QAE_PIN(AeMetaData, curLuma, 40);
QAE_PIN(AeMetaData, frequency, 44);
QAE_PIN(AeMetaData, rowDepth, 48);
QAE_PIN(AeMetaData, expoMin, 52);
QAE_PIN(AeMetaData, metaWord14, 56);
QAE_PIN(AeMetaData, metaWord15, 60);
QAE_PIN(AeMetaData, dr, 64);
QAE_PIN(AeMetaData, expoMinSub, 68);
QAE_PIN(AeMetaData, maxISOSub, 72);
QAE_PIN(AeMetaData, aeState, 76);
QAE_PIN(AeMetaData, faceLuma, 80);
QAE_PIN(AeMetaData, expoSubStagger, 84);
QAE_PIN(AeMetaData, isoSubStagger, 88);

/* Also confirms that the C++ constructor adds nothing to the size, so C and C++ callers agree on
   the distance between faces. */
QAE_SIZE(AeFaceInfo, 60);

QAE_SIZE(CommonInParamT, 788);
QAE_PIN(CommonInParamT, frameCnt, 0);
QAE_PIN(CommonInParamT, metaData, 4);
QAE_PIN(CommonInParamT, faceNum, 156);
QAE_PIN(CommonInParamT, faceInfo, 160);
QAE_PIN(CommonInParamT, commonInfo, 760);
QAE_PIN(CommonInParamT, captureFrameNum, 776);
QAE_PIN(CommonInParamT, tripod, 780);
QAE_PIN(CommonInParamT, algoType, 784);

QAE_SIZE(AeStatistics, 53120);
QAE_PIN(AeStatistics, rawHist, 24576);
QAE_PIN(AeStatistics, moonHist, 26752);

QAE_SIZE(AwbBlockT, 40);
QAE_PIN(AwbBlockT, ySum, 0);
QAE_PIN(AwbBlockT, rSum, 4);
QAE_PIN(AwbBlockT, gSum, 8);
QAE_PIN(AwbBlockT, bSum, 12);
QAE_PIN(AwbBlockT, pixelCount, 32);

QAE_SIZE(AWBStatistics, 163852);
QAE_PIN(AWBStatistics, blocks, 0);
QAE_PIN(AWBStatistics, gainR, 163840);
QAE_PIN(AWBStatistics, gainG, 163844);
QAE_PIN(AWBStatistics, gainB, 163848);

QAE_SIZE(CamInfoT, 40);
QAE_PIN(CamInfoT, prevcameraID, 0);
QAE_PIN(CamInfoT, phyCameraID, 4);
QAE_PIN(CamInfoT, camWord3, 12);
QAE_PIN(CamInfoT, camValue4, 16);
QAE_PIN(CamInfoT, camValue5, 20);
QAE_PIN(CamInfoT, camValue6, 24);
QAE_PIN(CamInfoT, camValue7, 28);
QAE_PIN(CamInfoT, camHalf8Lo, 32);
QAE_PIN(CamInfoT, camHalf8Hi, 34);

QAE_SIZE(EVCompISOExpoTime, 16);
QAE_PIN(EVCompISOExpoTime, frameType, 0);
QAE_PIN(EVCompISOExpoTime, evComp, 4);
QAE_PIN(EVCompISOExpoTime, iso, 8);
QAE_PIN(EVCompISOExpoTime, expoTime, 12);

QAE_SIZE(BaseAeResultT, 328);
QAE_PIN(BaseAeResultT, mainFrames, 0);
QAE_PIN(BaseAeResultT, subFrames, 96);
QAE_PIN(BaseAeResultT, baseAeMode, 192);
QAE_PIN(BaseAeResultT, aeSyncRatio, 196);

/* Reserved fields have no pin of their own; a change in their size shows up in the next pinned
   field or in this total. A deliberate layout change means updating these numbers together with
   the separately built host. */
QAE_SIZE(FrameInParamT, 218040);
QAE_PIN(FrameInParamT, statistics, 24);
QAE_PIN(FrameInParamT, aeTarget, 53144);
QAE_PIN(FrameInParamT, expoTime, 53148);
QAE_PIN(FrameInParamT, iso, 53152);
QAE_PIN(FrameInParamT, awbStatistics, 53156);
QAE_PIN(FrameInParamT, expoSub, 217008);
QAE_PIN(FrameInParamT, isoSub, 217012);
QAE_PIN(FrameInParamT, faceEvComp, 217016);
QAE_PIN(FrameInParamT, fiMain, 217020);
QAE_PIN(FrameInParamT, vtsMain, 217024);
QAE_PIN(FrameInParamT, fiSub, 217028);
QAE_PIN(FrameInParamT, vtsSub, 217032);
QAE_PIN(FrameInParamT, expoRatioForSeamless, 217036);
QAE_PIN(FrameInParamT, sceneSpeedLv, 217044);
QAE_PIN(FrameInParamT, zsl, 217048);
QAE_PIN(FrameInParamT, NightMode, 217052);
QAE_PIN(FrameInParamT, torch, 217056);
QAE_PIN(FrameInParamT, stagger, 217060);
QAE_PIN(FrameInParamT, va, 217064);
QAE_PIN(FrameInParamT, isHdr, 217068);
QAE_PIN(FrameInParamT, isoManual, 217072);
QAE_PIN(FrameInParamT, expoManual, 217076);
QAE_PIN(FrameInParamT, temperature, 217080);
QAE_PIN(FrameInParamT, frameInfoMode, 217081);
QAE_PIN(FrameInParamT, avgLuma, 217116);
QAE_PIN(FrameInParamT, reservedInfo, 217120);
QAE_PIN(FrameInParamT, mainCamInfo, 217124);
QAE_PIN(FrameInParamT, subCamInfo, 217164);
QAE_PIN(FrameInParamT, baseAe, 217204);
QAE_PIN(FrameInParamT, finalRecomendRes, 217532);
QAE_PIN(FrameInParamT, finalRecomendPrivRes, 217536);
QAE_PIN(FrameInParamT, frameInfo, 217540);
QAE_PIN(FrameInParamT, capInterval, 217572);
QAE_PIN(FrameInParamT, isBokeh, 217576);
QAE_PIN(FrameInParamT, isSportsCap, 217577);
QAE_PIN(FrameInParamT, hostEllipState, 217578);

QAE_SIZE(AeExifAreaT, 214);
QAE_PIN(AeExifAreaT, exifVersion, 0);
QAE_PIN(AeExifAreaT, exifInputExpo, 4);
QAE_PIN(AeExifAreaT, exifInputIso, 8);
QAE_PIN(AeExifAreaT, exifSnapShotMode, 12);
QAE_PIN(AeExifAreaT, exifFrameNum, 13);
QAE_PIN(AeExifAreaT, exifEv, 14);
QAE_PIN(AeExifAreaT, exifExpo, 38);
QAE_PIN(AeExifAreaT, exifIso, 62);
QAE_PIN(AeExifAreaT, exifInfo, 86);

QAE_SIZE(SuperNightFrameT, 12);
QAE_PIN(SuperNightFrameT, evComp, 0);
QAE_PIN(SuperNightFrameT, iso, 4);
QAE_PIN(SuperNightFrameT, expoTime, 8);

QAE_SIZE(AeOutputData, 1624);
QAE_PIN(AeOutputData, ellipFlag, 0);
QAE_PIN(AeOutputData, mainFrames, 4);
QAE_PIN(AeOutputData, exif, 100);
QAE_PIN(AeOutputData, subFrames, 316);
/* The one pointer in this record, and the reason for the reserved bytes before it; pinning it at
   416 catches a compiler that would place it elsewhere. */
QAE_PIN(AeOutputData, statInfo, 416);
QAE_PIN(AeOutputData, aeTarget, 428);
QAE_PIN(AeOutputData, curLuma, 429);
QAE_PIN(AeOutputData, superNightFrames, 432);
QAE_PIN(AeOutputData, isEllipSNight, 624);
QAE_PIN(AeOutputData, redOverExpo, 625);

QAE_SIZE(AeExpoParamT, 80);
QAE_PIN(AeExpoParamT, evArrayMain, 0);
QAE_PIN(AeExpoParamT, frameNumMain, 8);
QAE_PIN(AeExpoParamT, isoZsl, 12);
QAE_PIN(AeExpoParamT, expoTimeZsl, 16);
QAE_PIN(AeExpoParamT, isoPreview, 20);
QAE_PIN(AeExpoParamT, expoTimePreview, 24);
QAE_PIN(AeExpoParamT, refFrameIndex, 28);
QAE_PIN(AeExpoParamT, evArraySub, 32);
QAE_PIN(AeExpoParamT, frameNumSub, 40);
QAE_PIN(AeExpoParamT, fixShortFrameEv, 44);
QAE_PIN(AeExpoParamT, frameType, 45);
QAE_PIN(AeExpoParamT, isoShortFrame, 64);
QAE_PIN(AeExpoParamT, expoTimeShortFrame, 68);
QAE_PIN(AeExpoParamT, refreshManualAeFlag, 72);

QAE_SIZE(ManualAEParamsIps2QaeT, 384);
QAE_PIN(ManualAEParamsIps2QaeT, isoZslRef, 0);
QAE_PIN(ManualAEParamsIps2QaeT, expoTimeZslRef, 4);
QAE_PIN(ManualAEParamsIps2QaeT, isoBase, 8);
QAE_PIN(ManualAEParamsIps2QaeT, expoTimeBase, 12);
QAE_PIN(ManualAEParamsIps2QaeT, isoArray, 16);
QAE_PIN(ManualAEParamsIps2QaeT, expoTimeArray, 24);
QAE_PIN(ManualAEParamsIps2QaeT, frameTypeArray, 32);
QAE_PIN(ManualAEParamsIps2QaeT, aeCount, 40);
QAE_PIN(ManualAEParamsIps2QaeT, expoMin, 48);
QAE_PIN(ManualAEParamsIps2QaeT, bandingStep, 52);
QAE_PIN(ManualAEParamsIps2QaeT, stagger, 56);
QAE_PIN(ManualAEParamsIps2QaeT, aeLV, 60);
QAE_PIN(ManualAEParamsIps2QaeT, frameInfoMode, 64);
QAE_PIN(ManualAEParamsIps2QaeT, configPath, 96);
QAE_PIN(ManualAEParamsIps2QaeT, frameCount, 352);
QAE_PIN(ManualAEParamsIps2QaeT, evArray, 360);
QAE_PIN(ManualAEParamsIps2QaeT, isoStagger, 368);
QAE_PIN(ManualAEParamsIps2QaeT, expoTimeStagger, 372);
QAE_PIN(ManualAEParamsIps2QaeT, routerFrameNum, 376);

/* An odd total, possible only because of the packing; with normal alignment the size would be a
   multiple of 4. */
QAE_SIZE(QelvoAEStatInfoT, 1065);
QAE_PIN(QelvoAEStatInfoT, versionTag, 0);
QAE_PIN(QelvoAEStatInfoT, productName, 40);
QAE_PIN(QelvoAEStatInfoT, iso, 44);
QAE_PIN(QelvoAEStatInfoT, expoTime, 48);
QAE_PIN(QelvoAEStatInfoT, isoSub, 52);
QAE_PIN(QelvoAEStatInfoT, expoSub, 56);
QAE_PIN(QelvoAEStatInfoT, mainIso, 60);
QAE_PIN(QelvoAEStatInfoT, mainExpoTime, 84);
QAE_PIN(QelvoAEStatInfoT, mainEvComp, 108);
QAE_PIN(QelvoAEStatInfoT, subIso, 132);
QAE_PIN(QelvoAEStatInfoT, subExpoTime, 156);
QAE_PIN(QelvoAEStatInfoT, subEvComp, 180);
QAE_PIN(QelvoAEStatInfoT, runMessage, 204);
QAE_PIN(QelvoAEStatInfoT, frameInfoMode, 460);
QAE_PIN(QelvoAEStatInfoT, frameInfo, 492);
QAE_PIN(QelvoAEStatInfoT, touchRect, 524);
QAE_PIN(QelvoAEStatInfoT, metaWord4, 540);
QAE_PIN(QelvoAEStatInfoT, metaWord5, 544);
QAE_PIN(QelvoAEStatInfoT, aeTarget, 548);
QAE_PIN(QelvoAEStatInfoT, snapShotModeName, 552);
QAE_PIN(QelvoAEStatInfoT, baseAeModeName, 584);
QAE_PIN(QelvoAEStatInfoT, bandingStep, 616);
QAE_PIN(QelvoAEStatInfoT, aeLV, 620);
QAE_PIN(QelvoAEStatInfoT, maxISO, 624);
QAE_PIN(QelvoAEStatInfoT, curLuma, 628);
QAE_PIN(QelvoAEStatInfoT, frequency, 632);
QAE_PIN(QelvoAEStatInfoT, rowDepth, 636);
QAE_PIN(QelvoAEStatInfoT, expoMin, 640);
QAE_PIN(QelvoAEStatInfoT, metaWord14, 644);
QAE_PIN(QelvoAEStatInfoT, metaWord15, 648);
QAE_PIN(QelvoAEStatInfoT, dr, 652);
QAE_PIN(QelvoAEStatInfoT, expoMinSub, 656);
QAE_PIN(QelvoAEStatInfoT, faceEvComp, 660);
QAE_PIN(QelvoAEStatInfoT, fiMain, 664);
QAE_PIN(QelvoAEStatInfoT, vtsMain, 668);
QAE_PIN(QelvoAEStatInfoT, fiSub, 672);
QAE_PIN(QelvoAEStatInfoT, vtsSub, 676);
QAE_PIN(QelvoAEStatInfoT, expoRatioForSeamless, 680);
QAE_PIN(QelvoAEStatInfoT, faceNum, 684);
QAE_PIN(QelvoAEStatInfoT, touched, 688);
QAE_PIN(QelvoAEStatInfoT, captureFrameNum, 689);
QAE_PIN(QelvoAEStatInfoT, tripod, 693);
QAE_PIN(QelvoAEStatInfoT, commonReserved, 697);
QAE_PIN(QelvoAEStatInfoT, algoType, 701);
QAE_PIN(QelvoAEStatInfoT, airawMode, 705);
QAE_PIN(QelvoAEStatInfoT, ellipMode, 709);
QAE_PIN(QelvoAEStatInfoT, statPresetA, 713);
QAE_PIN(QelvoAEStatInfoT, statPresetB, 717);
QAE_PIN(QelvoAEStatInfoT, statPresetC, 721);
QAE_PIN(QelvoAEStatInfoT, statPresetD, 725);
QAE_PIN(QelvoAEStatInfoT, ratioWords, 729);
QAE_PIN(QelvoAEStatInfoT, evRangeWords, 757);
QAE_PIN(QelvoAEStatInfoT, overExpoR, 773);
QAE_PIN(QelvoAEStatInfoT, evLongTab, 777);
QAE_PIN(QelvoAEStatInfoT, evLongLv, 781);
QAE_PIN(QelvoAEStatInfoT, longExpoEV1, 785);
QAE_PIN(QelvoAEStatInfoT, evShortTab, 789);
QAE_PIN(QelvoAEStatInfoT, evShortLv, 793);
QAE_PIN(QelvoAEStatInfoT, shortExpoEV1, 797);
QAE_PIN(QelvoAEStatInfoT, bandingValue, 801);
QAE_PIN(QelvoAEStatInfoT, cameraName, 805);
QAE_PIN(QelvoAEStatInfoT, isOpenAwb, 845);
QAE_PIN(QelvoAEStatInfoT, isOpenExpoPreset, 873);
QAE_PIN(QelvoAEStatInfoT, isOpenBandingCheck, 877);
QAE_PIN(QelvoAEStatInfoT, sceneSpeedLv, 885);
QAE_PIN(QelvoAEStatInfoT, zsl, 893);
QAE_PIN(QelvoAEStatInfoT, seamless, 897);
QAE_PIN(QelvoAEStatInfoT, NightMode, 901);
QAE_PIN(QelvoAEStatInfoT, torch, 905);
QAE_PIN(QelvoAEStatInfoT, stagger, 909);
QAE_PIN(QelvoAEStatInfoT, isHdr, 913);
QAE_PIN(QelvoAEStatInfoT, va, 917);
QAE_PIN(QelvoAEStatInfoT, isoManual, 921);
QAE_PIN(QelvoAEStatInfoT, expoManual, 925);
QAE_PIN(QelvoAEStatInfoT, temperature, 929);
QAE_PIN(QelvoAEStatInfoT, avgLuma, 933);
QAE_PIN(QelvoAEStatInfoT, mainCamHalf8Hi, 937);
QAE_PIN(QelvoAEStatInfoT, mainCamHalf8Lo, 941);
QAE_PIN(QelvoAEStatInfoT, mainCamValue7, 945);
QAE_PIN(QelvoAEStatInfoT, subCamWord3, 949);
QAE_PIN(QelvoAEStatInfoT, subCamValue5, 953);
QAE_PIN(QelvoAEStatInfoT, subCamValue4, 957);
QAE_PIN(QelvoAEStatInfoT, subCamValue6x10, 961);
QAE_PIN(QelvoAEStatInfoT, mainPrevCameraID, 965);
QAE_PIN(QelvoAEStatInfoT, mainPhyCameraID, 969);
QAE_PIN(QelvoAEStatInfoT, subPrevCameraID, 973);
QAE_PIN(QelvoAEStatInfoT, subPhyCameraID, 977);
QAE_PIN(QelvoAEStatInfoT, useQaeAiraw, 981);
QAE_PIN(QelvoAEStatInfoT, useQaeEllip, 985);
QAE_PIN(QelvoAEStatInfoT, useQaeShdr, 989);
QAE_PIN(QelvoAEStatInfoT, useQaeOzMoon, 993);
QAE_PIN(QelvoAEStatInfoT, aeState, 997);
QAE_PIN(QelvoAEStatInfoT, faceLuma, 1001);
QAE_PIN(QelvoAEStatInfoT, aeSyncRatio, 1005);
QAE_PIN(QelvoAEStatInfoT, finalRecomendRes, 1009);
QAE_PIN(QelvoAEStatInfoT, finalRecomendPrivRes, 1013);
QAE_PIN(QelvoAEStatInfoT, capInterval, 1017);
QAE_PIN(QelvoAEStatInfoT, initRunTime, 1021);
QAE_PIN(QelvoAEStatInfoT, frameRunTime, 1025);
QAE_PIN(QelvoAEStatInfoT, redOverMax, 1029);
QAE_PIN(QelvoAEStatInfoT, paramLoadMode, 1045);
QAE_PIN(QelvoAEStatInfoT, ellipState, 1049);
QAE_PIN(QelvoAEStatInfoT, isBokeh, 1053);
QAE_PIN(QelvoAEStatInfoT, isSportsCap, 1057);
QAE_PIN(QelvoAEStatInfoT, version, 1061);

#endif /* QELVO_AE_V2_H */
