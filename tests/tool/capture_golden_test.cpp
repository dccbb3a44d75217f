// Every output record and every log record of a set of captures, compared with a recording made
// from the library as it stood before its log, loader and scans were rewritten for speed
// (tests/data/capture_golden.txt). The rewrite must not change a byte of what a host or the
// platform log sees.
//
// The captures: the bundled scenes under three tunings (default, red detection on, a Qcom product
// with red detection), and seeded random captures in the AIRAW snapshot modes. Each runs through
// InitQelvoAEAlgo, two SetFrameExpo calls (the second sees the state the first left behind) and
// DeinitQelvoAEAlgo, with a log sink that receives every record whatever its level.
//
// QAE_GOLDEN_WRITE=<file> writes the recording instead of comparing it; do that only from a
// build of the code whose behaviour the file is meant to pin.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "QelvoAEV2.h"
#include "hilog_ndk.h"
#include "host_records.h"
#include "scene.h"
#include "text_lines.h"

namespace {

const std::string kSourceDir = QAE_SOURCE_DIR;
const std::string kGolden = kSourceDir + "/tests/data/capture_golden.txt";

struct TuningVariant {
    const char* name;
    // Replacements applied to the example tuning, in order.
    std::vector<std::pair<std::string, std::string>> edits;
};

const TuningVariant kTunings[] = {
    {"default", {}},
    {"red", {{"<isOpenAwb>0</isOpenAwb>", "<isOpenAwb>1</isOpenAwb>"}}},
    {"qcom_red",
     {{"<isOpenAwb>0</isOpenAwb>", "<isOpenAwb>1</isOpenAwb>"},
      {"<ProductName>230003</ProductName>", "<ProductName>220100</ProductName>"}}},
};
constexpr int kTuningCount = static_cast<int>(sizeof(kTunings) / sizeof(kTunings[0]));

const char* const kScenes[] = {"examples/scenes/default.json", "tests/tool/dual.json", "tests/tool/stagger.json"};
constexpr int kRandomCaptures = 9;

// Snapshot modes that compute through the AIRAW path (the others belong to their own modes).
const int32_t kAirawModes[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 11, 13, 14};
const char* const kModeNames[] = {"MainQ", "MainR", "HighRes", "DiffffQuad", "airawSportsCap", "MainQ_SportsCap"};

// A temporary tuning file, removed with the object.
class TuningFile {
public:
    explicit TuningFile(const TuningVariant& v)
    {
        std::ifstream in(kSourceDir + "/examples/tuning/default.xml");
        std::stringstream text;
        text << in.rdbuf();
        std::string xml = text.str();
        for (const auto& edit : v.edits) {
            const size_t at = xml.find(edit.first);
            if (at == std::string::npos) {
                return;
            }
            xml.replace(at, edit.first.size(), edit.second);
        }
        char name[] = "/tmp/qae_golden_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) {
            return;
        }
        const bool written = write(fd, xml.data(), xml.size()) == static_cast<ssize_t>(xml.size());
        close(fd);
        if (written) {
            path_ = name;
        } else {
            unlink(name);
        }
    }
    ~TuningFile()
    {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }
    TuningFile(const TuningFile&) = delete;
    TuningFile& operator=(const TuningFile&) = delete;
    const std::string& Path() const
    {
        return path_;
    }

private:
    std::string path_;
};

// Raw mt19937 words only: the standard distributions differ between library implementations.
class Random {
public:
    explicit Random(uint32_t seed) : gen_(seed) {}
    uint32_t Word()
    {
        return static_cast<uint32_t>(gen_());
    }
    uint32_t Below(uint32_t n)
    {
        return Word() % n;
    }
    int32_t Range(int32_t lo, int32_t hi)
    {
        return lo + static_cast<int32_t>(Below(static_cast<uint32_t>(hi - lo + 1)));
    }
    bool OneIn(uint32_t n)
    {
        return Below(n) == 0;
    }

private:
    std::mt19937 gen_;
};

void SetName(char (&dst)[QAE_NAME_LEN], const char* name)
{
    std::memset(dst, 0, sizeof(dst));
    std::memcpy(dst, name, std::strlen(name));
}

// The Bayer grid as a sensor might deliver it: mostly plausible levels, some clipped red, some
// empty blocks, now and then a block of wild sums.
void RandomGrid(Random& rnd, AWBStatistics& grid)
{
    for (AwbBlockT& blk : grid.blocks) {
        if (rnd.OneIn(9)) {
            blk.pixelCount = 0;
            continue;
        }
        if (rnd.OneIn(40)) {
            blk.pixelCount = rnd.Word();
            blk.rSum = rnd.Word();
            blk.gSum = rnd.Word();
            blk.bSum = rnd.Word();
            blk.ySum = rnd.Word();
            continue;
        }
        const uint32_t n = 1 + rnd.Below(64);
        const bool redClip = rnd.OneIn(5);
        blk.pixelCount = n;
        blk.rSum = (redClip ? 4000 + rnd.Below(1500) : rnd.Below(4096)) * n;
        blk.gSum = (redClip ? 1000 + rnd.Below(3000) : rnd.Below(4096)) * n;
        blk.bSum = (redClip ? 800 + rnd.Below(3000) : rnd.Below(4096)) * n;
        blk.ySum = rnd.Below(12) * 4096 + rnd.Below(4096);
    }
    grid.gainR = 200 + rnd.Below(400);
    grid.gainG = rnd.OneIn(6) ? 0 : 200 + rnd.Below(100);
    grid.gainB = 200 + rnd.Below(400);
}

void RandomCapture(Random& rnd, qelvoae::HostRecords& r)
{
    CommonInParamT& c = *r.common;
    AeMetaData& m = c.metaData;
    FrameInParamT& f = r.Frame();
    const int32_t mode = kAirawModes[rnd.Below(sizeof(kAirawModes) / sizeof(kAirawModes[0]))];
    m.snapShotMode = mode;
    f.baseAe.baseAeMode = mode;
    m.aeLV = rnd.Range(-60, 170);
    m.dr = rnd.Below(1400);
    m.bandingStep = rnd.Range(0, 1);
    m.frequency = m.bandingStep == 0 ? 100 : 120;
    m.rowDepth = rnd.Range(0, 120);
    m.expoMin = rnd.Range(5, 60);
    m.curLuma = rnd.Range(5, 250);
    f.iso = rnd.Range(50, 6400);
    f.expoTime = rnd.Range(100, 250000);
    f.isHdr = rnd.Range(0, 1);
    f.temperature = static_cast<uint8_t>(rnd.Range(15, 60));
    f.sceneSpeedLv = rnd.Range(0, 3);
    f.expoRatioForSeamless = rnd.OneIn(4) ? 0 : 100;
    SetName(f.frameInfoMode, kModeNames[rnd.Below(sizeof(kModeNames) / sizeof(kModeNames[0]))]);
    if (rnd.OneIn(3)) {
        f.isoSub = rnd.Range(50, 3200);
        f.expoSub = rnd.Range(100, 100000);
        f.subCamInfo.phyCameraID = 1;
    }
    if (rnd.OneIn(4)) {
        f.stagger = 1;
        m.isoSubStagger = rnd.Range(0, 1600);
        m.expoSubStagger = rnd.Range(0, 40000);
    }
    c.faceNum = rnd.OneIn(3) ? rnd.Range(1, 12) : 0;
    for (AeFaceInfo& face : c.faceInfo) {
        for (uint8_t& byte : face.faceData) {
            byte = static_cast<uint8_t>(rnd.Word());
        }
    }
    for (int bin = 0; bin < QAE_HIST_BINS; ++bin) {
        f.statistics.rawHist[bin] = rnd.Below(rnd.OneIn(8) ? 200000 : 12000);
        f.statistics.moonHist[bin] = rnd.Below(12000);
    }
    RandomGrid(rnd, f.awbStatistics);
}

std::string Escaped(const char* text)
{
    std::string out;
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (*p == '\\') {
            out += "\\\\";
        } else if (*p == '\n') {
            out += "\\n";
        } else {
            out += *p;
        }
    }
    return out;
}

// Processor times are the one thing a capture cannot repeat.
std::string WithoutRunTime(std::string text)
{
    static const std::string kMark = "runTime: ";
    const size_t at = text.find(kMark);
    if (at != std::string::npos) {
        const size_t end = text.find("ms", at);
        if (end != std::string::npos) {
            text.replace(at + kMark.size(), end - at - kMark.size(), "<t>");
        }
    }
    return text;
}

// The temporary tuning file has a new name in every run.
std::string WithoutPath(std::string text, const std::string& path)
{
    const size_t at = text.find(path);
    if (!path.empty() && at != std::string::npos) {
        text.replace(at, path.size(), "<tuning>");
    }
    return text;
}

struct Recording {
    std::string text;
    std::string tuningPath;
};

void LogSink(void* user, LogType type, LogLevel level, unsigned int domain, const char* tag, const char* fmt,
             const char* text)
{
    auto& rec = *static_cast<Recording*>(user);
    char head[96];
    std::snprintf(head, sizeof(head), "log %d %d %#x ", static_cast<int>(type), static_cast<int>(level), domain);
    rec.text += head + Escaped(tag) + " [" + Escaped(fmt) + "] " +
                WithoutPath(WithoutRunTime(Escaped(text)), rec.tuningPath) + "\n";
}

// Non-zero 32-byte rows of a record, with their offsets.
void AppendBytes(std::string& out, const char* label, const uint8_t* bytes, size_t size)
{
    constexpr size_t kRow = 32;
    for (size_t row = 0; row < size; row += kRow) {
        const size_t n = size - row < kRow ? size - row : kRow;
        bool zero = true;
        for (size_t i = 0; i < n; ++i) {
            zero = zero && bytes[row + i] == 0;
        }
        if (zero) {
            continue;
        }
        char line[16 + 2 * kRow + 32];
        int at = std::snprintf(line, sizeof(line), "%s %04zx ", label, row);
        for (size_t i = 0; i < n; ++i) {
            at += std::snprintf(line + at, sizeof(line) - static_cast<size_t>(at), "%02x", bytes[row + i]);
        }
        out += line;
        out += "\n";
    }
}

void AppendOutput(std::string& out, const AeOutputData& data)
{
    AeOutputData copy;
    std::memcpy(static_cast<void*>(&copy), &data, sizeof(copy));
    copy.statInfo = nullptr; // an address, not a value
    AppendBytes(out, "out", reinterpret_cast<const uint8_t*>(&copy), sizeof(copy));
    if (data.statInfo == nullptr) {
        out += "stat none\n";
        return;
    }
    std::vector<uint8_t> stat(data.statInfo, data.statInfo + QAE_STAT_BUFFER_SIZE);
    const size_t times[] = {offsetof(QelvoAEStatInfoT, initRunTime), offsetof(QelvoAEStatInfoT, frameRunTime)};
    for (const size_t t : times) {
        std::memset(stat.data() + QAE_STAT_RECORD_OFFSET + t, 0, sizeof(float));
    }
    AppendBytes(out, "stat", stat.data(), stat.size());
}

// The whole recording of one capture case.
std::string Record(const std::string& name, const std::string& tuning, const qelvoae::HostRecords& records)
{
    Recording rec{"== " + name + "\n", tuning};
    std::string& out = rec.text;
    HiLogSetSink(&LogSink, &rec);
    out += "init " + std::to_string(InitQelvoAEAlgo(tuning.c_str())) + "\n";
    std::unique_ptr<AeOutputData> data(new AeOutputData());
    for (int run = 1; run <= 2; ++run) {
        out += "capture " + std::to_string(run) + "\n";
        const int32_t rc = SetFrameExpo(records.common.get(), records.frames.data(), data.get());
        out += "result " + std::to_string(rc) + "\n";
        AppendOutput(out, *data);
    }
    out += "deinit\n";
    DeinitQelvoAEAlgo();
    HiLogSetSink(nullptr, nullptr);
    return out;
}

std::vector<std::string> RecordAll()
{
    std::vector<std::string> sections;
    std::vector<std::unique_ptr<TuningFile>> tunings;
    for (const TuningVariant& v : kTunings) {
        tunings.emplace_back(new TuningFile(v));
        EXPECT_FALSE(tunings.back()->Path().empty()) << "tuning variant " << v.name;
    }
    for (const char* scene : kScenes) {
        qelvoae::HostRecords records;
        const qelvoae::Status st = qelvoae::LoadScene(kSourceDir + "/" + scene, records);
        EXPECT_TRUE(st.ok()) << st.message;
        for (int t = 0; t < kTuningCount; ++t) {
            sections.push_back(Record(std::string(scene) + " / " + kTunings[t].name, tunings[t]->Path(), records));
        }
    }
    for (int i = 0; i < kRandomCaptures; ++i) {
        qelvoae::HostRecords records;
        const qelvoae::Status st = qelvoae::LoadScene(kSourceDir + "/" + kScenes[0], records);
        EXPECT_TRUE(st.ok()) << st.message;
        Random rnd(0x5eed0000u + static_cast<uint32_t>(i));
        RandomCapture(rnd, records);
        const int t = i % kTuningCount;
        sections.push_back(
            Record("random " + std::to_string(i) + " / " + kTunings[t].name, tunings[t]->Path(), records));
    }
    return sections;
}

TEST(CaptureGoldenTest, RecordsAndLogsMatchTheRecording)
{
    const std::vector<std::string> sections = RecordAll();
    std::string actual;
    for (const std::string& s : sections) {
        actual += s;
    }
    if (const char* target = std::getenv("QAE_GOLDEN_WRITE")) {
        std::ofstream(target) << actual;
        GTEST_SKIP() << "recording written to " << target;
    }
    std::ifstream in(kGolden);
    ASSERT_TRUE(in.good()) << kGolden;
    std::stringstream expectedText;
    expectedText << in.rdbuf();
    const std::vector<std::string> expected = Lines(expectedText.str());
    const std::vector<std::string> got = Lines(actual);
    // The first difference, with the capture it belongs to, says more than a whole-file diff.
    std::string section;
    for (size_t i = 0; i < expected.size() && i < got.size(); ++i) {
        if (expected[i].rfind("== ", 0) == 0) {
            section = expected[i];
        }
        ASSERT_EQ(got[i], expected[i]) << "line " << i + 1 << " of " << kGolden << ", in " << section;
    }
    EXPECT_EQ(got.size(), expected.size());
    // A recording without logged captures would prove nothing.
    EXPECT_GT(expected.size(), sections.size() * 40);
}

} // namespace
