#ifndef QELVO_QELVO_AE_STATE_INFO_H
#define QELVO_QELVO_AE_STATE_INFO_H

#include "QelvoAeTypes.h"

// Rows of the name tables handed to StatInt2Str / CamId2Str.
constexpr int32_t QAE_SNAPSHOT_NAME_ROWS = 15;
constexpr int32_t QAE_CAMERA_NAME_ROWS = 16;
extern const char kSnapShotModeNames[QAE_SNAPSHOT_NAME_ROWS][QAE_NAME_LEN];
extern const char kCameraNames[QAE_CAMERA_NAME_ROWS][QAE_NAME_LEN];

// EXIF area of the output record; always 0.
int32_t WriteQaeExifInfo(const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                         AeOutputData& outParam);
// Fills EXIF information words 4 to 13; returns its argument, which it does not use.
EVCompISOExpoTime* GetQeaExifInfo(EVCompISOExpoTime* subFrames);

// Builds mStatInfo and hands it to the host in the statistics buffer; 0 or -1.
int32_t WriteQaeStatInfo(const CommonInParamT& inParamCommon, const FrameInParamT* inParamFrames,
                         AeOutputData& outParam);
int32_t GetQeaStatInfoGlobal(QelvoAEStatInfoT* rec, const AeOutputData& outParam);
void GetQeaStatInfoCommon1(QelvoAEStatInfoT* rec);
void GetQeaStatInfoCommon2(QelvoAEStatInfoT* rec);
void GetQeaStatInfoCommon3(QelvoAEStatInfoT* rec, const FrameInParamT* inParamFrames);

// Row `value` of a table of `count` names, clamped to the first and last row.
void StatInt2Str(int32_t value, const char (*table)[QAE_NAME_LEN], int32_t count, char (&dst)[QAE_NAME_LEN]);
// Camera name of an id (100 and up count from the fourth row); ids outside the table give "".
void CamId2Str(int32_t id, const char (*table)[QAE_NAME_LEN], char (&dst)[QAE_NAME_LEN]);

#endif
