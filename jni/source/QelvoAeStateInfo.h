// Capture info records: the EXIF area and the statistics record the host stores with the
// picture, and the EXIF information words the capture modes leave for them.
#ifndef QELVO_QELVO_AE_STATE_INFO_H
#define QELVO_QELVO_AE_STATE_INFO_H

#include "QelvoAeTypes.h"

// Rows of the name tables handed to StatInt2Str / CamId2Str.
constexpr int32_t QAE_SNAPSHOT_NAME_ROWS = 15;
constexpr int32_t QAE_CAMERA_NAME_ROWS = 16;
extern const char SNAPSHOT_MODE_NAMES[QAE_SNAPSHOT_NAME_ROWS][QAE_NAME_LEN];
extern const char CAMERA_NAMES[QAE_CAMERA_NAME_ROWS][QAE_NAME_LEN];

// ---- EXIF information words (exifInfo) ----
// Index of each of the 32 words. Words 4 to 13 are written for every capture by
// GetQeaExifInfo; the capture modes write words 0 to 3 and 14 to 21; 22 to 31 stay 0.
// Where a mode gives a word its own meaning, that mode's alias names the same index.
enum ExifWord : int32_t {
    EXIF_MIN_EV = 0,           // EV reach below the ISP exposure (airawMinEV); AIRAW, Moon, SuperNight
    EXIF_MAX_EV = 1,           // EV reach above it (airawMaxEV); AIRAW, Moon, SuperNight
    EXIF_LONG_EV = 2,          // long frame EV after its limits; AIRAW, Moon
    EXIF_SHORT_EV = 3,         // extra-short frame EV from the tables; AIRAW, Moon
    EXIF_RATIO_RESERVED = 4,   // ratioReserved (always 0)
    EXIF_OVER_RATIO_ELLIP = 5, // overRatioEllip
    EXIF_OVER_RATIO_RAW = 6,   // overRatioRaw
    EXIF_RATIO_BASE = 7,       // ratioBase
    EXIF_UNDER_RATIO_RAW = 8,  // underRatioRaw
    EXIF_AE_LV = 9,            // mISP.aeLV
    EXIF_OVER_EXPO_R = 10,     // overExpoR
    EXIF_META_WORD14 = 11,     // mISP.metaWord14
    EXIF_FACE_NUM = 12,        // mFaceNum
    EXIF_FREQUENCY = 13,       // mISP.frequency
    EXIF_BANDING_VALUE = 14,   // banding weight 0..WEIGHT_FULL; AIRAW, SuperNight
    EXIF_ALGO_TYPE = 15,       // mAlgoType; AIRAW
    EXIF_AIRAW_MODE = 16,      // mAirawMode; AIRAW
    EXIF_EV_LONG_TAB = 17,     // long EV read from the tables; AIRAW, Moon
    EXIF_EV_LONG_LV = 18,      // long EV from the light value (informational); AIRAW, Moon
    EXIF_EV_SHORT_TAB = 19,    // short EV magnitude read from the tables; AIRAW, Moon
    EXIF_EV_SHORT_LV = 20,     // short EV magnitude from the light value; AIRAW, Moon
    EXIF_TRIPOD = 21,          // tripod; AIRAW, SuperNight
    EXIF_UNUSED_22 = 22,       // words 22 to 31 are never written
    EXIF_UNUSED_23 = 23,
    EXIF_UNUSED_24 = 24,
    EXIF_UNUSED_25 = 25,
    EXIF_UNUSED_26 = 26,
    EXIF_UNUSED_27 = 27,
    EXIF_UNUSED_28 = 28,
    EXIF_UNUSED_29 = 29,
    EXIF_UNUSED_30 = 30,
    EXIF_UNUSED_31 = 31,
    EXIF_WORD_COUNT = EXIF_INFO_WORDS,

    // Ellip (and SuperNight on its Ellip path) gives these words its own meaning.
    EXIF_ELLIP_TRIPOD = 0,         // tripod
    EXIF_ELLIP_LEVEL = 2,          // Ellip level
    EXIF_ELLIP_LUMA_RATIO = 3,     // luma ratio, truncated
    EXIF_ELLIP_AE_TARGET = 15,     // mISP.aeTarget
    EXIF_ELLIP_CUR_LUMA = 16,      // mISP.curLuma after the luma correction
    EXIF_ELLIP_AVG_LUMA_X100 = 17, // mISP.avgLuma x 100, truncated
};

// The one writer of exifInfo.
void SetExifWord(QelvoAe& ae, ExifWord word, int32_t value);
// A long (short) frame decision: the table EV, the light-value EV and the EV chosen go to
// the three EXIF words and the three statistics fields together.
void RecordLongEvDecision(QelvoAe& ae, int32_t tab, int32_t lv, int32_t ev);
void RecordShortEvDecision(QelvoAe& ae, int32_t tab, int32_t lv, int32_t ev);
// The banding weight of the capture: EXIF word 14 and mStatInfo.bandingValue.
void RecordBandingValue(QelvoAe& ae, int32_t value);

// EXIF area of the output record; always 0. The 32 information words go with it once an AIRAW
// or Ellip sub-mode is decided, in snapshot mode 5, and for a capture the Ellip or Moon path computed.
int32_t WriteQaeExifInfo(QelvoAe& ae, const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                         const FramePlan& plan, AeExifAreaT& exif);
// Fills EXIF information words 4 to 13; returns its argument, which it does not use.
const EVCompISOExpoTime* GetQeaExifInfo(QelvoAe& ae, const EVCompISOExpoTime* subFrames);

// Builds mStatInfo and hands it to the host in the statistics buffer; 0 or -1.
int32_t WriteQaeStatInfo(QelvoAe& ae, const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                         const FramePlan& plan, uint8_t*& statInfo);
int32_t GetQeaStatInfoGlobal(const QelvoAe& ae, QelvoAEStatInfoT* rec, const FramePlan& plan);
void GetQeaStatInfoCommon1(const QelvoAe& ae, QelvoAEStatInfoT* rec);
void GetQeaStatInfoCommon2(const QelvoAe& ae, QelvoAEStatInfoT* rec);
void GetQeaStatInfoCommon3(QelvoAe& ae, QelvoAEStatInfoT* rec, const FrameInParamT* inParamFrames);

// Row `value` of a table of `count` names, clamped to the first and last row.
void StatInt2Str(int32_t value, const char (*table)[QAE_NAME_LEN], int32_t count, char (&dst)[QAE_NAME_LEN]);
// Camera name of an id (100 and up count from the fourth row); ids outside the table give "".
void CamId2Str(int32_t id, const char (*table)[QAE_NAME_LEN], char (&dst)[QAE_NAME_LEN]);

#endif
