// Host records of one plausible capture, for driving SetFrameExpo from tests.
//
// The defaults describe a single-camera AIRAW still: ISO 400 at 20 ms, a mid-tone histogram,
// an empty Bayer grid, 50 Hz mains and an ISP plan whose baseAeMode matches the snapshot
// mode. Tweak the records directly (Common(), Frame(), Out()) or through the setters, then Run().
#ifndef QAE_TEST_CAPTURE_BUILDER_H
#define QAE_TEST_CAPTURE_BUILDER_H

#include <cstdint>
#include <cstring>
#include <memory>

#include "QelvoAEV2.h"

class CaptureBuilder {
public:
    // `frameCount` records are allocated (the library reads the first only).
    explicit CaptureBuilder(int frameCount = 1)
        : common_(new CommonInParamT()), frames_(new FrameInParamT[frameCount > 0 ? frameCount : 1]()),
          out_(new AeOutputData()), frameCount_(frameCount > 0 ? frameCount : 1)
    {
        FillDefaults();
    }

    CommonInParamT& Common()
    {
        return *common_;
    }
    AeMetaData& Meta()
    {
        return common_->metaData;
    }
    FrameInParamT& Frame(int i = 0)
    {
        return frames_[i];
    }
    AeOutputData& Out()
    {
        return *out_;
    }
    FrameInParamT* Frames()
    {
        return frames_.get();
    }
    int FrameCount() const
    {
        return frameCount_;
    }

    // A capture that runs hands out the statistics buffer; it is copied at once, since the next
    // call of the library may rewrite or free it.
    int32_t Run()
    {
        const int32_t result = SetFrameExpo(common_.get(), frames_.get(), out_.get());
        hasStat_ = result == 0 && out_->statInfo != nullptr;
        if (hasStat_) {
            std::memcpy(&stat_, out_->statInfo + QAE_STAT_RECORD_OFFSET, sizeof(stat_));
        }
        return result;
    }
    // Without the copy, for the threads that break the one-thread contract on purpose: another
    // thread's call may free the buffer as soon as this one returns.
    int32_t RunUncopied()
    {
        hasStat_ = false;
        return SetFrameExpo(common_.get(), frames_.get(), out_.get());
    }
    // The statistics record of the last capture that ran (all zero when none did).
    const QelvoAEStatInfoT& Stat() const
    {
        return stat_;
    }
    bool HasStat() const
    {
        return hasStat_;
    }

    // ---- fluent setters for the values tests change most ----
    CaptureBuilder& Mode(int32_t snapShotMode)
    {
        Meta().snapShotMode = snapShotMode;
        Frame().baseAe.baseAeMode = snapShotMode;
        return *this;
    }
    CaptureBuilder& Main(int32_t iso, int32_t expoTime)
    {
        Frame().iso = iso;
        Frame().expoTime = expoTime;
        return *this;
    }
    // A sub camera exposure makes the capture dual-camera.
    CaptureBuilder& Sub(int32_t iso, int32_t expoTime)
    {
        Frame().isoSub = iso;
        Frame().expoSub = expoTime;
        return *this;
    }
    CaptureBuilder& Lv(int32_t aeLV)
    {
        Meta().aeLV = aeLV;
        return *this;
    }
    CaptureBuilder& Dr(uint32_t dr)
    {
        Meta().dr = dr;
        return *this;
    }
    CaptureBuilder& FrameInfoMode(const char* name)
    {
        return Name(Frame().frameInfoMode, name);
    }
    CaptureBuilder& FrameInfo(const char* name)
    {
        return Name(Frame().frameInfo, name);
    }
    CaptureBuilder& Faces(int32_t faceNum)
    {
        common_->faceNum = faceNum;
        return *this;
    }
    CaptureBuilder& Stagger(int32_t iso, int32_t expoTime)
    {
        Frame().stagger = 1;
        Meta().isoSubStagger = iso;
        Meta().expoSubStagger = expoTime;
        return *this;
    }
    // Every pixel of the raw histogram in one bin.
    CaptureBuilder& HistAllIn(int bin, uint32_t count)
    {
        std::memset(Frame().statistics.rawHist, 0, sizeof(Frame().statistics.rawHist));
        Frame().statistics.rawHist[bin] = count;
        return *this;
    }
    // One Bayer block with the given per-pixel levels times 16 (the grid's sum scale).
    CaptureBuilder& Block(int index, uint32_t r, uint32_t g, uint32_t b, uint32_t pixels = 16, uint32_t y = 0)
    {
        AwbBlockT& blk = Frame().awbStatistics.blocks[index];
        blk.pixelCount = pixels;
        blk.rSum = r * 16 * pixels;
        blk.gSum = g * 16 * pixels;
        blk.bSum = b * 16 * pixels;
        blk.ySum = y;
        return *this;
    }
    CaptureBuilder& Gains(uint32_t r, uint32_t g, uint32_t b)
    {
        Frame().awbStatistics.gainR = r;
        Frame().awbStatistics.gainG = g;
        Frame().awbStatistics.gainB = b;
        return *this;
    }

private:
    template <size_t N> CaptureBuilder& Name(char (&dst)[N], const char* name)
    {
        // A name of N characters fills the field without a terminator, as a host may send it.
        std::memset(dst, 0, N);
        const size_t len = std::strlen(name);
        std::memcpy(dst, name, len < N ? len : N);
        return *this;
    }

    void FillDefaults()
    {
        CommonInParamT& c = *common_;
        c.frameCnt = 1;
        c.captureFrameNum = 3;
        c.tripod = 0;
        c.algoType = 0;
        c.faceNum = 0;

        AeMetaData& m = c.metaData;
        m.snapShotMode = 1; // AIRAW_SNAPSHOT
        m.bandingStep = 0;  // 50 Hz
        m.aeLV = 60;
        m.maxISO = 6400;
        m.curLuma = 50;
        m.frequency = 100;
        m.rowDepth = 0;
        m.expoMin = 10;
        m.dr = 100;
        m.expoMinSub = 0;
        m.maxISOSub = 6400;
        m.aeState = 1;
        m.faceLuma = 0.0f;

        FrameInParamT& f = frames_[0];
        f.aeTarget = 50;
        f.expoTime = 20000;
        f.iso = 400;
        f.expoRatioForSeamless = 100;
        f.fiMain = 33333;
        f.vtsMain = 3000;
        f.temperature = 35;
        f.avgLuma = 50.0f;
        f.capInterval = 0;
        Name(f.frameInfoMode, "MainQ");

        // A mid-tone histogram: a triangle around bin 110, a million pixels in all.
        uint32_t total = 0;
        for (int bin = 40; bin <= 180; ++bin) {
            const int d = bin < 110 ? bin - 40 : 180 - bin;
            f.statistics.rawHist[bin] = static_cast<uint32_t>(d + 1) * 200u;
            total += f.statistics.rawHist[bin];
        }
        f.statistics.rawHist[110] += 1000000u - total;
        std::memcpy(f.statistics.moonHist, f.statistics.rawHist, sizeof(f.statistics.rawHist));

        f.awbStatistics.gainR = 256;
        f.awbStatistics.gainG = 256;
        f.awbStatistics.gainB = 256;

        // The ISP's plan: one frame per type around the preview exposure.
        BaseAeResultT& plan = f.baseAe;
        plan.baseAeMode = m.snapShotMode;
        plan.aeSyncRatio = 1.0f;
        static const int32_t kEv[QAE_FRAME_SLOTS] = {0, -4000, -2000, 0, 2000, 0};
        static const int32_t kExpo[QAE_FRAME_SLOTS] = {20000, 1250, 5000, 20000, 80000, 0};
        for (int i = 0; i < QAE_FRAME_SLOTS; ++i) {
            EVCompISOExpoTime& e = plan.mainFrames[i];
            e.frameType = i;
            e.evComp = kEv[i];
            e.iso = i == 5 ? 0 : 400;
            e.expoTime = kExpo[i];
        }
    }

    std::unique_ptr<CommonInParamT> common_;
    std::unique_ptr<FrameInParamT[]> frames_;
    std::unique_ptr<AeOutputData> out_;
    int frameCount_;
    QelvoAEStatInfoT stat_{};
    bool hasStat_ = false;
};

#endif
