// Writes seed inputs for every fuzz target from what the tool's bundled scenes and tunings give:
// the tunings as they are, each scene's capture records in the capture layout (capture_layout.h),
// the two together, and the EV array and manual refresh that the plan the library decides for each
// scene leads to, and what the LibRaw child would hand back for each file of fuzz/raw_files/. Run on
// every build, so the seeds follow the bundled files.
//   gen_fuzz_seeds SOURCE_DIR OUT_DIR
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture.h"
#include "capture_layout.h"
#include "raw_image.h"
#include "scene.h"

namespace fs = std::filesystem;

namespace {

// The capture targets read at most this many bytes of an input (scripts/fuzz.sh, -max_len).
constexpr size_t CAPTURE_INPUT_BYTES = 8192;
constexpr uint32_t TUNING_VARIANTS = 4; // fuzz_support.h
constexpr uint8_t REFRESH_FLAG = 1;     // fuzz_outside_capture.cpp: bit 0 chooses the refresh
constexpr int32_t COUNT_BIAS = 2;       // ... which maps an EV-array count c to c % 24 - 2

template <typename T> void Append(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

void AppendU16(std::string& out, size_t value)
{
    Append(out, static_cast<uint16_t>(value));
}

// One capture: its 16-bit length, the mode byte that keeps the records' own mode, then the records'
// bytes region by region, cut to `room` bytes in all.
std::string CaptureBytes(const qelvoae::HostRecords& records, size_t room)
{
    std::string body(1, static_cast<char>(fuzz::MODE_FROM_RECORD));
    for (const fuzz::Region& r : fuzz::CAPTURE_REGIONS) {
        const auto* base = r.common ? reinterpret_cast<const char*>(records.common.get())
                                    : reinterpret_cast<const char*>(&records.Frame());
        body.append(base + r.offset, r.size);
    }
    body.resize(std::min({body.size(), room - 2, size_t{UINT16_MAX}}));
    std::string out;
    AppendU16(out, body.size());
    return out + body;
}

// The frames of the plan that a manual refresh recomputes (types 1 to 4), as the host keeps them.
std::string RefreshInput(const qelvoae::HostRecords& records, const qelvoae::Plan& plan)
{
    const FrameInParamT& frame = records.Frame();
    const AeMetaData& meta = records.common->metaData;
    std::vector<EVCompISOExpoTime> frames;
    for (int slot = SUPER_SHORT_FRAME; slot <= LONG_FRAME; ++slot) {
        if (plan.mainFrames[slot].iso > 0 && plan.mainFrames[slot].expoTime > 0) {
            frames.push_back(plan.mainFrames[slot]);
        }
    }
    ManualAEParamsIps2QaeT rec{};
    rec.isoZslRef = frame.iso;
    rec.expoTimeZslRef = frame.expoTime;
    rec.isoBase = plan.mainFrames[NORMAL_FRAME].iso;
    rec.expoTimeBase = plan.mainFrames[NORMAL_FRAME].expoTime;
    rec.aeCount[0] = static_cast<uint32_t>(frames.size());
    rec.expoMin = meta.expoMin;
    rec.bandingStep = meta.bandingStep;
    rec.stagger = frame.stagger;
    rec.aeLV = meta.aeLV;
    std::memcpy(rec.frameInfoMode, frame.frameInfoMode, sizeof(rec.frameInfoMode));
    rec.frameCount = static_cast<uint32_t>(frames.size());
    std::string out(1, static_cast<char>(REFRESH_FLAG));
    Append(out, rec);
    for (const EVCompISOExpoTime& f : frames) {
        Append(out, static_cast<uint16_t>(f.iso));
    }
    for (const EVCompISOExpoTime& f : frames) {
        Append(out, static_cast<uint32_t>(f.expoTime));
    }
    for (const EVCompISOExpoTime& f : frames) {
        Append(out, f.frameType);
    }
    out.append(16 * sizeof(int32_t), '\0');
    return out;
}

// The plan's EVs as the host's array for a ZSL start from the scene's exposure.
std::string EvArrayInput(const qelvoae::HostRecords& records, const qelvoae::Plan& plan)
{
    AeExpoParamT rec{};
    rec.frameNumMain = QAE_FRAME_SLOTS - 1 + COUNT_BIAS;
    rec.frameNumSub = COUNT_BIAS; // none: the sub array is as long as the main one
    rec.isoZsl = records.Frame().iso;
    rec.expoTimeZsl = records.Frame().expoTime;
    rec.isoPreview = plan.mainFrames[PREVIEW_FRAME].iso;
    rec.expoTimePreview = plan.mainFrames[PREVIEW_FRAME].expoTime;
    std::string out(1, '\0');
    Append(out, rec);
    for (int twice = 0; twice < 2; ++twice) {
        for (int slot = 0; slot < QAE_FRAME_SLOTS - 1; ++slot) {
            Append(out, plan.mainFrames[slot].evComp);
        }
    }
    return out;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

std::vector<fs::path> Files(const fs::path& dir, const char* extension)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().extension() == extension) {
            files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR OUT_DIR\n", argv[0]);
        return 2;
    }
    const fs::path source = argv[1];
    const fs::path out = argv[2];
    for (const char* target : {"tuning", "capture", "tuning_capture", "outside_capture", "raw_result"}) {
        fs::create_directories(out / target);
    }
    const std::vector<fs::path> tunings = Files(source / "examples/tuning", ".xml");
    const std::vector<fs::path> scenes = Files(source / "examples/scenes", ".json");
    bool ok = !tunings.empty() && !scenes.empty();
    for (const fs::path& tuning : tunings) {
        ok = Write(out / "tuning" / tuning.filename(), ReadAll(tuning)) && ok;
    }
    for (const fs::path& scenePath : scenes) {
        qelvoae::HostRecords records;
        const qelvoae::Status loaded = qelvoae::LoadScene(scenePath.string(), records);
        if (!loaded.ok()) {
            std::fprintf(stderr, "gen_fuzz_seeds: %s\n", loaded.message.c_str());
            return 1;
        }
        const std::string scene = scenePath.stem().string();
        for (uint32_t v = 0; v < TUNING_VARIANTS; ++v) {
            const std::string input =
                std::string(1, static_cast<char>(v)) + CaptureBytes(records, CAPTURE_INPUT_BYTES - 1);
            ok = Write(out / "capture" / (scene + "_tuning" + std::to_string(v)), input) && ok;
        }
        for (const fs::path& tuning : tunings) {
            const std::string xml = ReadAll(tuning);
            std::string input;
            AppendU16(input, xml.size());
            input += xml + CaptureBytes(records, CAPTURE_INPUT_BYTES);
            ok = Write(out / "tuning_capture" / (scene + "_" + tuning.stem().string()), input) && ok;
            qelvoae::Plan plan;
            if (qelvoae::RunCapture(tuning.string(), records, plan).ok()) {
                const std::string name = scene + "_" + tuning.stem().string();
                ok = Write(out / "outside_capture" / ("refresh_" + name), RefreshInput(records, plan)) && ok;
                ok = Write(out / "outside_capture" / ("ev_" + name), EvArrayInput(records, plan)) && ok;
            }
        }
    }
    // The project's own tiny raw files, read in this process: what a LibRaw child would hand back.
    for (const fs::path& file : Files(source / "fuzz/raw_files", ".dng")) {
        qelvoae::RawMosaic mosaic;
        bool opened = false;
        const qelvoae::Status read = qelvoae::ReadCameraRaw(ReadAll(file), "seed", mosaic, opened);
        ok = Write(out / "raw_result" / file.stem(), qelvoae::EncodeRawResult(read, opened, mosaic)) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "gen_fuzz_seeds: could not write the seeds into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
