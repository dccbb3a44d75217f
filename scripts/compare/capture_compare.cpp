// Before/after comparison host: runs seeded captures through whichever libQelvoAEV2.so the
// loader finds and prints, for each call, its result, every byte of the output record and of
// the statistics buffer, and every log record. Two builds agree when their outputs are equal.
//
//   capture_compare TUNING.xml SEED COUNT   COUNT captures per snapshot mode 0..15, then
//                                           COUNT EV-array and COUNT manual-refresh calls
//
// Values that are not a function of the inputs are blanked: the statistics buffer's address and
// the two processor-time fields of the statistics record, and the run time of the log's
// "Leave, runTime" lines.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QelvoAEV2.h"
#include "capture_builder.h"
#include "hilog_ndk.h"
#include "host_fuzzer.h"

namespace {

constexpr int32_t MODES = 16;
// These offsets are relative to different bases: the record starts at byte 116 of the statistics
// buffer and the two times are counted from the start of the record. The blanked bytes are
// therefore 1137 to 1140 and 1141 to 1144 of the buffer. If the record layout moves, these numbers
// must move with it, or real data is hidden and the times show up as differences.
constexpr size_t STAT_RECORD_AT = 116;     // the record's place in the statistics buffer
constexpr size_t INIT_RUN_TIME_AT = 1021;  // initRunTime within the record
constexpr size_t FRAME_RUN_TIME_AT = 1025; // frameRunTime within the record
constexpr size_t STAT_BUFFER_BYTES = 4212;

// Installing a sink makes OH_LOG_IsLoggable return true for every level, so debug records reach
// this function too and become part of the comparison. They go to stdout through the same stream
// as the results, so their place between two result lines is compared as well.
void Sink(void* /*user*/, LogType /*type*/, LogLevel level, unsigned int /*domain*/, const char* /*tag*/,
          const char* /*fmt*/, const char* text)
{
    std::string line(text);
    const size_t at = line.find("runTime: ");
    if (at != std::string::npos) {
        // Everything from the marker to the end of the line is replaced, not just the number, so
        // text after the time would not be compared.
        line = line.substr(0, at) + "runTime: <time>";
    }
    std::printf("L%d %s\n", static_cast<int>(level), line.c_str());
}

void Hex(const char* label, const void* data, size_t n)
{
    // The unsigned type matters: a plain char of 0x80 could be widened to a negative int and print
    // as ffffff80 instead of two digits.
    const auto* p = static_cast<const unsigned char*>(data);
    std::printf("%s ", label);
    for (size_t i = 0; i < n; ++i) {
        std::printf("%02x", p[i]);
    }
    std::printf("\n");
}

void PrintCapture(int32_t result, AeOutputData& out)
{
    std::printf("result %d\n", result);
    const uint8_t* stat = out.statInfo;
    // The pointer is saved first and then cleared in the caller's record, because the whole record
    // is dumped as raw bytes and an address would differ from run to run. After this call the
    // record no longer leads to the statistics.
    out.statInfo = nullptr;
    Hex("out", &out, sizeof(out));
    if (stat == nullptr) {
        std::printf("stat none\n");
        return;
    }
    // The times are blanked in a copy, so the buffer behind statInfo stays as the library left it.
    // The copy reads the full 4212 bytes, which the buffer must therefore provide.
    std::vector<uint8_t> copy(stat, stat + STAT_BUFFER_BYTES);
    std::memset(&copy[STAT_RECORD_AT + INIT_RUN_TIME_AT], 0, 4);
    std::memset(&copy[STAT_RECORD_AT + FRAME_RUN_TIME_AT], 0, 4);
    Hex("stat", copy.data(), copy.size());
}

void RunCaptures(host_fuzzer::Fuzzer& fz, int count)
{
    for (int32_t mode = 0; mode < MODES; ++mode) {
        for (int i = 0; i < count; ++i) {
            CaptureBuilder b;
            const bool hostile = host_fuzzer::RandomCapture(b, fz, mode);
            // The heading is printed before the capture runs, so the log records that the sink
            // prints during Run appear beneath it.
            std::printf("capture mode %d #%d%s\n", mode, i, hostile ? " hostile" : "");
            const int32_t r = b.Run();
            PrintCapture(r, b.Out());
        }
    }
}

void RunEvArrays(host_fuzzer::Fuzzer& fz, int count)
{
    for (int i = 0; i < count; ++i) {
        AeExpoParamT p{};
        // The limits stay within the 20 entries of the two EV arrays, while -1 tries a negative
        // frame count.
        p.frameNumMain = fz.Range(-1, 19);
        p.frameNumSub = fz.Range(0, 19);
        p.isoZsl = fz.Range(50, 6400);
        p.expoTimeZsl = fz.Range(100, 200000);
        p.isoPreview = fz.Chance(4) ? p.isoZsl : fz.Range(50, 6400);
        p.expoTimePreview = fz.Range(100, 200000);
        p.refFrameIndex = fz.Chance(6) ? 1 : 0;
        p.fixShortFrameEv = static_cast<uint8_t>(fz.Below(2));
        for (uint8_t& t : p.frameType) {
            t = static_cast<uint8_t>(fz.Below(5));
        }
        p.isoShortFrame = fz.Range(50, 6400);
        p.expoTimeShortFrame = fz.Range(100, 200000);
        p.refreshManualAeFlag = static_cast<uint8_t>(fz.Chance(6));
        std::vector<int32_t> mainEv(20);
        std::vector<int32_t> subEv(20);
        for (int32_t& ev : mainEv) {
            ev = fz.Range(-4, 3) * 1000;
        }
        subEv = mainEv;
        p.evArrayMain = mainEv.data();
        // One branch passes no sub array. subEv is still printed below, so the output keeps the
        // same shape and shows the values copied from mainEv.
        p.evArraySub = fz.Chance(3) ? nullptr : subEv.data();
        const int32_t r = ReCalcEvArray(&p);
        std::printf("evarray #%d result %d\n", i, r);
        Hex("main", mainEv.data(), mainEv.size() * sizeof(int32_t));
        Hex("sub", subEv.data(), subEv.size() * sizeof(int32_t));
        Hex("rec", &p.frameNumSub, sizeof(p.frameNumSub));
    }
}

void RunManualRefreshes(host_fuzzer::Fuzzer& fz, int count, const char* tuning)
{
    for (int i = 0; i < count; ++i) {
        ManualAEParamsIps2QaeT p{};
        p.isoZslRef = fz.Range(50, 6400);
        p.expoTimeZslRef = fz.Range(100, 200000);
        p.isoBase = fz.Range(50, 6400);
        p.expoTimeBase = fz.Range(100, 200000);
        // The largest counts are 8 + 7, plus one extra frame in frameCount, which gives 16:
        // exactly the length of the four arrays below. Raising one of these limits requires longer
        // arrays.
        p.aeCount[0] = static_cast<uint32_t>(fz.Range(0, 8));
        p.aeCount[1] = static_cast<uint32_t>(fz.Range(0, 7));
        p.frameCount = p.aeCount[0] + p.aeCount[1] + static_cast<uint32_t>(fz.Range(0, 1));
        p.expoMin = fz.Range(1, 200);
        p.bandingStep = fz.Range(0, 1);
        p.stagger = fz.Range(0, 1);
        p.aeLV = fz.Range(0, 160);
        // The copy stops one byte short of the field and the record was zeroed above, so a long
        // path is cut but still terminated.
        std::strncpy(p.configPath, tuning, sizeof(p.configPath) - 1);
        p.isoStagger = fz.Range(0, 6400);
        p.expoTimeStagger = fz.Range(0, 100000);
        p.routerFrameNum = static_cast<uint8_t>(fz.Chance(3) ? p.frameCount : fz.Below(4));
        std::vector<uint16_t> iso(16);
        std::vector<uint32_t> expo(16);
        std::vector<int32_t> type(16);
        std::vector<int32_t> ev(16);
        for (size_t k = 0; k < 16; ++k) {
            iso[k] = static_cast<uint16_t>(fz.Range(50, 6400));
            expo[k] = static_cast<uint32_t>(fz.Range(100, 400000));
            type[k] = fz.Range(0, 4);
        }
        p.isoArray = iso.data();
        p.expoTimeArray = expo.data();
        p.frameTypeArray = type.data();
        p.evArray = ev.data();
        const int32_t r = RefreshManualAE(&p);
        std::printf("refresh #%d result %d\n", i, r);
        Hex("iso", iso.data(), iso.size() * sizeof(uint16_t));
        Hex("expo", expo.data(), expo.size() * sizeof(uint32_t));
        Hex("ev", ev.data(), ev.size() * sizeof(int32_t));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: capture_compare TUNING.xml SEED COUNT\n");
        return 2;
    }
    const char* tuning = argv[1];
    const auto seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const int count = std::atoi(argv[3]);
    // The sink must be in place before initialisation, or the records written while the tuning
    // loads would be missing from the output. One generator then serves the three runs in turn, so
    // an added, removed or reordered draw changes the inputs that follow it. Both builds must be
    // run with the same host code, seed and count.
    HiLogSetSink(Sink, nullptr);
    host_fuzzer::Fuzzer fz(seed);
    std::printf("init %d\n", InitQelvoAEAlgo(tuning));
    RunCaptures(fz, count);
    DeinitQelvoAEAlgo();
    RunEvArrays(fz, count);
    RunManualRefreshes(fz, count, tuning);
    DeinitQelvoAEAlgo();
    return 0;
}
