// Capture info records: the EXIF information words and their writers, the output's EXIF area,
// and the statistics record and buffer handed to the host after every capture.
#include "QelvoAeStateInfo.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>

#include "fault_injection.h"
#include "InfoProcess.h"
#include "QelvoAeConstants.h"
#include "QelvoAeModes.h"
#include "QelvoAeResult.h"
#include "bounded.h"
#include "ohos_log.h"

using namespace bounded;

// The row number is the mode value, so rows must keep their order: StatInt2Str looks up both
// snapShotMode and baseAeMode here. Value 5 gives "RAWHDR" and 12 gives "SUPER_NIGHT".
const char SNAPSHOT_MODE_NAMES[QAE_SNAPSHOT_NAME_ROWS][QAE_NAME_LEN] = {
    "YUVHDR",  "AIRAW_SNAPSHOT",     "ELLIP_SNAPSHOT",        "NIGHT_RAWHDR",       "MANUAL_YUVHDR",
    "RAWHDR",  "BOKEH_SNAPSHOT",     "MCF_HALF_FPS_SNAPSHOT", "AIRAW_MCF_SNAPSHOT", "ELLIP_MCF_SNAPSHOT",
    "OZ_MOON", "AIRAW_FOV_SNAPSHOT", "SUPER_NIGHT",           "OZ_MOON_DAY",        "STAGGER_HDR",
};

// Four of the 16 rows are spelled out and the language zero-fills the other twelve, so a row from
// 4 to 15 passes the range check of CamId2Str and still yields an empty name.
const char CAMERA_NAMES[QAE_CAMERA_NAME_ROWS][QAE_NAME_LEN] = {
    "CAMERA_MAIN",
    "CAMERA_WIDE",
    "CAMERA_TELE",
    "CAMERA_FRONT",
};

namespace {

// Front camera ids name the rows from the fourth on: id 100 the fourth (100 - 97 = 3).
constexpr int32_t CAMERA_ID_FRONT_SHIFT = 97;

// A name of the record that cannot be copied is left empty and the record completed: the
// record describes a capture whose frames are decided, and must not fail it.
void CopyName(char (&dst)[QAE_NAME_LEN], const char (&src)[QAE_NAME_LEN])
{
    if (!CopyFixed(dst, src)) {
        QAE_LOGE("memcopy_s fail");
    }
}

void FillRunMessage(QelvoAEStatInfoT* rec)
{
    if (rec->runMessage[0] != '\0') {
        return; // an earlier text, success or exception, is kept
    }
    // The text is built in a local buffer and enters the record only when it formatted and fits
    // with its terminator. A failure here costs the message, not the capture, because nothing is
    // returned to GetQeaStatInfoGlobal.
    char text[RUN_MESSAGE_SIZE] = {0};
    const int n = sprintf_s(text, sizeof(text), "QelvoAE-V2 run success, no exceptions.");
    if (n > 0 && std::strlen(text) < RUN_MESSAGE_SIZE) {
        if (sprintf_s(rec->runMessage, RUN_MESSAGE_SIZE, "%s", text) < 0) {
            QAE_LOGW("sprintf_s error");
        }
    }
    QAE_LOGD("%s", rec->runMessage);
}

// Reuses the capture block when there is one; the host's earlier pointer thus stays valid.
uint8_t* ObtainStatBuffer(QelvoAe& ae)
{
    if (ae.statInfoBuf == nullptr) {
        // The nothrow form turns a failed allocation into a null pointer, which WriteQaeStatInfo
        // reports as RET_ERR. The member then stays null, so the next capture tries again.
        ae.statInfoBuf =
            QAE_FAULT_HIT(FAULT_STAT_BUFFER_ALLOC) ? nullptr : new (std::nothrow) uint8_t[QAE_STAT_BUFFER_SIZE];
    }
    return ae.statInfoBuf;
}

// A capture computed by a mode without sub-modes of its own (Ellip, Moon): see computedStoresInfo.
bool ComputedByModeWithoutSubMode(const QelvoAe& ae)
{
    const CaptureMode& mode = CaptureModeOf(ae.mISP);
    // useQae is a pointer to a member of QelvoAe: each mode names its own flag, and the expression
    // reads that flag from this ae and compares it with 1.
    return mode.computedStoresInfo && ae.*mode.useQae == 1;
}

} // namespace

// ---------------------------------------------------------------- EXIF area

void SetExifWord(QelvoAe& ae, ExifWord word, int32_t value)
{
    // There is no range check, so word must be below EXIF_WORD_COUNT. Aliases share a slot:
    // EXIF_ALGO_TYPE and EXIF_ELLIP_AE_TARGET are both 15, and the later write wins.
    ae.exifInfo[word] = value;
}

// Both destinations are members of ae that are copied out later, so a decision has to be recorded
// before WriteQaeExifInfo and WriteQaeStatInfo run, or it misses the output of this capture.
void RecordLongEvDecision(QelvoAe& ae, int32_t tab, int32_t lv, int32_t ev)
{
    SetExifWord(ae, EXIF_EV_LONG_TAB, tab);
    SetExifWord(ae, EXIF_EV_LONG_LV, lv);
    SetExifWord(ae, EXIF_LONG_EV, ev);
    ae.mStatInfo.evLongTab = tab;
    ae.mStatInfo.evLongLv = lv;
    ae.mStatInfo.longExpoEV1 = ev;
}

// The three values are stored exactly as passed, with no sign change and no limit, so the caller
// settles sign and range beforehand.
void RecordShortEvDecision(QelvoAe& ae, int32_t tab, int32_t lv, int32_t ev)
{
    SetExifWord(ae, EXIF_EV_SHORT_TAB, tab);
    SetExifWord(ae, EXIF_EV_SHORT_LV, lv);
    SetExifWord(ae, EXIF_SHORT_EV, ev);
    ae.mStatInfo.evShortTab = tab;
    ae.mStatInfo.evShortLv = lv;
    ae.mStatInfo.shortExpoEV1 = ev;
}

void RecordBandingValue(QelvoAe& ae, int32_t value)
{
    SetExifWord(ae, EXIF_BANDING_VALUE, value);
    ae.mStatInfo.bandingValue = value;
}

// The words go into ae.exifInfo, not into the output area, which is why ae is not const;
// WriteQaeExifInfo decides afterwards whether they are copied on.
const EVCompISOExpoTime* GetQeaExifInfo(QelvoAe& ae, const EVCompISOExpoTime* subFrames)
{
    SetExifWord(ae, EXIF_RATIO_RESERVED, ae.ratioReserved);
    SetExifWord(ae, EXIF_OVER_RATIO_ELLIP, ae.overRatioEllip);
    SetExifWord(ae, EXIF_OVER_RATIO_RAW, ae.overRatioRaw);
    SetExifWord(ae, EXIF_RATIO_BASE, ae.ratioBase);
    SetExifWord(ae, EXIF_UNDER_RATIO_RAW, ae.underRatioRaw);
    SetExifWord(ae, EXIF_AE_LV, ae.mISP.aeLV);
    SetExifWord(ae, EXIF_OVER_EXPO_R, ae.overExpoR);
    SetExifWord(ae, EXIF_META_WORD14, ae.mISP.metaWord14);
    SetExifWord(ae, EXIF_FACE_NUM, ae.mFaceNum);
    SetExifWord(ae, EXIF_FREQUENCY, ae.mISP.frequency);
    return subFrames;
}

int32_t WriteQaeExifInfo(QelvoAe& ae, const CommonInParamT& /*inParamCommon*/, const FrameInParamT* inParamFrames,
                         const FramePlan& plan, AeExifAreaT& exif)
{
    // This runs first so that the copy at the end of the function carries the ratios and light
    // value of the present capture.
    GetQeaExifInfo(ae, plan.subFrames);
    exif.exifVersion = QAE_LIBRARY_VERSION;
    // Entry 0 of the input frames supplies the exposure and ISO, so the caller must pass at least
    // one frame.
    exif.exifInputExpo = inParamFrames[0].expoTime;
    exif.exifInputIso = inParamFrames[0].iso;
    // Only the low byte fits the field. The cast to unsigned makes the mask well defined for
    // negative values too: 12 stays 12, 256 becomes 0 and -1 becomes 255.
    exif.exifSnapShotMode = static_cast<uint8_t>(static_cast<uint32_t>(ae.mISP.snapShotMode) & 0xFFu);
    exif.exifFrameNum = static_cast<uint8_t>(static_cast<uint32_t>(ae.captureFrameNum) & 0xFFu);
    for (int i = 0; i < QAE_FRAME_SLOTS; ++i) {
        exif.exifEv[i] = plan.mainFrames[i].evComp;
        exif.exifExpo[i] = plan.mainFrames[i].expoTime;
        exif.exifIso[i] = plan.mainFrames[i].iso;
    }
    // CalcAirawExpo and CalcEllipExpo each set one of the two mode fields when they succeed, so a
    // SuperNight capture passes through the first two tests. When no condition holds,
    // exif.exifInfo is left as the caller passed it.
    const bool copyInfo = ae.mEllipMode != ELLIP_MODE_UNSET || ae.mAirawMode != AIRAW_MODE_UNSET ||
                          ae.mISP.snapShotMode == SNAP_RAWHDR || ComputedByModeWithoutSubMode(ae);
    if (copyInfo) {
        for (int i = 0; i < EXIF_WORD_COUNT; ++i) {
            exif.exifInfo[i] = ae.exifInfo[i];
        }
    }
    return RET_OK;
}

// ---------------------------------------------------------------- statistics record

int32_t WriteQaeStatInfo(QelvoAe& ae, const CommonInParamT& /*inParamCommon*/, const FrameInParamT* inParamFrames,
                         const FramePlan& plan, uint8_t*& statInfo)
{
    // The record is completed in place and not cleared here, because the capture has already
    // stored values in it, such as evLongTab and bandingValue, that none of the four fillers below
    // writes.
    QelvoAEStatInfoT* rec = &ae.mStatInfo;
    // This is the one filler that can fail. It runs before the buffer is touched, so on failure
    // statInfo keeps the value the caller gave it.
    QAE_RETURN_IF_FAILED(GetQeaStatInfoGlobal(ae, rec, plan));
    GetQeaStatInfoCommon1(ae, rec);
    GetQeaStatInfoCommon2(ae, rec);
    // Filled last because it takes the running time: the work of the earlier fillers is counted in
    // frameRunTime, the buffer clear and copy below are not.
    GetQeaStatInfoCommon3(ae, rec, inParamFrames);

    uint8_t* buf = ObtainStatBuffer(ae);
    if (buf == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return RET_ERR;
    }
    // The buffer and the record have fixed sizes: the two calls below fail only under the test
    // build's fault injection.
    if (memset_s(buf, QAE_STAT_BUFFER_SIZE, 0, QAE_STAT_BUFFER_SIZE) != EOK) {
        QAE_LOGE("memset_s fail");
        return RET_ERR;
    }
    // The pointer is handed out once the bytes of the previous capture are gone. If the copy below
    // fails, the function returns RET_ERR with statInfo already set.
    statInfo = buf;
    QAE_LOGD("sizeof(QelvoAEStatInfoT)=%lu", static_cast<unsigned long>(sizeof(QelvoAEStatInfoT)));
    // The bound passed is the record's own size, so this call does not check the room left in the
    // buffer: QAE_STAT_RECORD_OFFSET plus the record size must stay within QAE_STAT_BUFFER_SIZE.
    // Keep that in mind when adding fields.
    if (memcpy_s(buf + QAE_STAT_RECORD_OFFSET, sizeof(QelvoAEStatInfoT), rec, sizeof(QelvoAEStatInfoT)) != EOK) {
        QAE_LOGE("memcopy_s fail");
        return RET_ERR;
    }
    return RET_OK;
}

int32_t GetQeaStatInfoGlobal(const QelvoAe& ae, QelvoAEStatInfoT* rec, const FramePlan& plan)
{
    // The number is padded with zeros to six digits, so 1234 gives "QelvoAE_BA_001234": 17
    // characters, needing 18 bytes with the terminator. A tag that does not fit fails the whole
    // record, unlike a name or the run message.
    if (sprintf_s(rec->versionTag, sizeof(rec->versionTag), "QelvoAE_BA_%06d", QAE_LIBRARY_VERSION) == -1) {
        QAE_LOGE("sprintf_s fail");
        return RET_ERR;
    }
    rec->productName = ae.ProductName;
    rec->iso = ae.mISP.iso;
    rec->expoTime = ae.mISP.expoTime;
    rec->isoSub = ae.mISP.isoSub;
    rec->expoSub = ae.mISP.expoSub;
    // Every slot is copied whatever captureFrameNum says, so readers of the record need that count
    // to tell which slots were used.
    for (int i = 0; i < QAE_FRAME_SLOTS; ++i) {
        const EVCompISOExpoTime& m = plan.mainFrames[i];
        const EVCompISOExpoTime& s = plan.subFrames[i];
        rec->mainIso[i] = m.iso;
        rec->mainExpoTime[i] = m.expoTime;
        rec->mainEvComp[i] = m.evComp;
        rec->subIso[i] = s.iso;
        rec->subExpoTime[i] = s.expoTime;
        rec->subEvComp[i] = s.evComp;
    }
    // An exception text stored earlier in the capture survives this call; the success text is only
    // the default for an empty message.
    FillRunMessage(rec);
    return RET_OK;
}

void GetQeaStatInfoCommon1(const QelvoAe& ae, QelvoAEStatInfoT* rec)
{
    const IspInfoT& isp = ae.mISP;
    for (int i = 0; i < 4; ++i) {
        rec->touchRect[i] = isp.touchRect[i];
    }
    rec->metaWord4 = isp.metaWord4;
    rec->metaWord5 = isp.metaWord5;
    rec->aeTarget = isp.aeTarget;
    StatInt2Str(isp.snapShotMode, SNAPSHOT_MODE_NAMES, QAE_SNAPSHOT_NAME_ROWS, rec->snapShotModeName);
    StatInt2Str(isp.baseAe.baseAeMode, SNAPSHOT_MODE_NAMES, QAE_SNAPSHOT_NAME_ROWS, rec->baseAeModeName);
    rec->bandingStep = isp.bandingStep;
    rec->aeLV = isp.aeLV;
    rec->maxISO = isp.maxISO;
    rec->curLuma = isp.curLuma;
    rec->frequency = isp.frequency;
    rec->rowDepth = isp.rowDepth;
    rec->expoMin = isp.expoMin;
    rec->metaWord14 = isp.metaWord14;
    rec->metaWord15 = isp.metaWord15;
    rec->dr = static_cast<int32_t>(isp.dr);
    rec->expoMinSub = isp.expoMinSub;
    rec->faceEvComp = isp.faceEvComp;
    rec->fiMain = isp.fiMain;
    rec->vtsMain = isp.vtsMain;
    rec->fiSub = isp.fiSub;
    rec->vtsSub = isp.vtsSub;
    rec->expoRatioForSeamless = isp.expoRatioForSeamless;
    rec->faceNum = ae.mFaceNum;
    rec->touched = ae.mTouched ? 1 : 0;
    rec->captureFrameNum = ae.captureFrameNum;
    rec->tripod = ae.tripod;
    rec->commonReserved = ae.commonReserved;
    rec->algoType = ae.mAlgoType;
    rec->airawMode = ae.mAirawMode;
    rec->ellipMode = ae.mEllipMode;
    rec->statPresetA = ae.statPresetA;
    rec->statPresetB = ae.statPresetB;
    rec->statPresetC = 0;
    rec->statPresetD = 0;
    // The position in the array is the format of ratioWords: index 1 is a constant 0 that keeps
    // the later words in place, and overRatioEllip sits at index 6.
    const int32_t ratios[7] = {ae.overRatioRaw,  0, ae.ratioReserved, ae.ratioBase, ae.underRatioRaw, ae.histTotal,
                               ae.overRatioEllip};
    for (int i = 0; i < 7; ++i) {
        rec->ratioWords[i] = ratios[i];
    }
    // Likewise the EV range occupies indexes 2 and 3, after two constant zeros.
    const int32_t ranges[4] = {0, 0, ae.airawMinEV, ae.airawMaxEV};
    for (int i = 0; i < 4; ++i) {
        rec->evRangeWords[i] = ranges[i];
    }
    rec->overExpoR = ae.overExpoR;
    rec->avgLuma = isp.avgLuma;
}

void GetQeaStatInfoCommon2(const QelvoAe& ae, QelvoAEStatInfoT* rec)
{
    const IspInfoT& isp = ae.mISP;
    CamId2Str(ae.CameraID, CAMERA_NAMES, rec->cameraName);
    rec->isOpenAwb = ae.isOpenAwb;
    rec->isOpenExpoPreset = ae.isOpenExpoPreset;
    rec->isOpenBandingCheck = ae.isOpenBandingCheck;
    rec->sceneSpeedLv = isp.sceneSpeedLv;
    rec->zsl = isp.zsl;
    rec->seamless = isp.seamless;
    rec->NightMode = isp.NightMode;
    rec->torch = isp.torch;
    rec->stagger = isp.stagger;
    rec->isHdr = isp.isHdr;
    rec->va = isp.va;
    rec->isoManual = isp.isoManual;
    rec->expoManual = isp.expoManual;
    rec->temperature = isp.temperature;
    rec->mainCamHalf8Hi = isp.mainCamInfo.camHalf8Hi;
    rec->mainCamHalf8Lo = isp.mainCamInfo.camHalf8Lo;
    rec->mainCamValue7 = TruncToInt(isp.mainCamInfo.camValue7);
    rec->subCamWord3 = isp.subCamInfo.camWord3;
    rec->subCamValue5 = TruncToInt(isp.subCamInfo.camValue5);
    rec->subCamValue4 = TruncToInt(isp.subCamInfo.camValue4);
    // Scaling by ten before the conversion keeps one decimal digit in an integer field: 1.5 is
    // recorded as 15.
    rec->subCamValue6x10 = TruncToInt(10.0f * isp.subCamInfo.camValue6);
    rec->mainPrevCameraID = isp.mainCamInfo.prevcameraID;
    rec->mainPhyCameraID = isp.mainCamInfo.phyCameraID;
    rec->subPrevCameraID = isp.subCamInfo.prevcameraID;
    rec->subPhyCameraID = isp.subCamInfo.phyCameraID;
    RecordUseQae(ae, *rec);
    rec->aeState = isp.aeState;
    rec->faceLuma = isp.faceLuma;
    rec->aeSyncRatio = isp.baseAe.aeSyncRatio;
    rec->finalRecomendRes = isp.finalRecomendRes;
    rec->finalRecomendPrivRes = isp.finalRecomendPrivRes;
    // Source and destination must both be arrays of exactly QAE_NAME_LEN characters; another
    // length does not compile, so no name is cut short silently.
    CopyName(rec->frameInfoMode, isp.frameInfoMode);
    CopyName(rec->frameInfo, isp.frameInfo);
    rec->version = QAE_LIBRARY_VERSION;
}

void GetQeaStatInfoCommon3(QelvoAe& ae, QelvoAEStatInfoT* rec, const FrameInParamT* inParamFrames)
{
    rec->capInterval = inParamFrames[0].capInterval;
    rec->initRunTime = ae.initRunTime;
    // The time is measured from frameStartTicks, which has to be set when the capture starts. The
    // result is also kept in ae, hence the non-const parameter.
    ae.frameRunTime = ElapsedMs(ae.frameStartTicks);
    rec->frameRunTime = ae.frameRunTime;
    QAE_LOGD("Leave, runTime: %.4fms", static_cast<double>(ae.frameRunTime));
    const int32_t maxima[4] = {ae.redOverMaxR, ae.redOverMaxG, ae.redOverMaxB, ae.redOverMaxY};
    for (int i = 0; i < 4; ++i) {
        rec->redOverMax[i] = maxima[i];
    }
    rec->paramLoadMode = ae.mParamLoadMode;
    rec->ellipState = ae.ellipState;
    rec->isBokeh = ae.mISP.isBokeh ? 1 : 0;
    rec->isSportsCap = ae.mISP.isSportsCap ? 1 : 0;
}

void StatInt2Str(int32_t value, const char (*table)[QAE_NAME_LEN], int32_t count, char (&dst)[QAE_NAME_LEN])
{
    const int32_t last = count - 1;
    // count must be at least 1 and no larger than the table, since its last row is the upper
    // limit. With 15 rows, 20 selects row 14 and -3 selects row 0, so an unknown mode is recorded
    // under the name of an end row.
    const int32_t row = Clamp(value, 0, last);
    CopyName(dst, table[row]);
}

void CamId2Str(int32_t id, const char (*table)[QAE_NAME_LEN], char (&dst)[QAE_NAME_LEN])
{
    // Unlike StatInt2Str, nothing is clamped, so an unknown id is not recorded as a neighbouring
    // camera. Id 100 gives row 3, "CAMERA_FRONT"; id 113 gives row 16, which is outside. The limit
    // is a constant, so the table passed must have QAE_CAMERA_NAME_ROWS rows.
    const int32_t row = id >= FRONT_CAMERA_ID ? id - CAMERA_ID_FRONT_SHIFT : id;
    if (row < 0 || row >= QAE_CAMERA_NAME_ROWS) {
        // Not a camera of the table: record no name rather than read past it.
        if (!ClearFixed(dst)) {
            QAE_LOGE("memset_s fail");
        }
        return;
    }
    CopyName(dst, table[row]);
}
