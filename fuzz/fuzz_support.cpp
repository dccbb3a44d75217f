/*
 * Turns fuzzer input into library calls: a clamped reader hands out the bytes, tuning files under
 * /tmp supply the configuration, and captures run on one set of fenced host records.
 * RunCaptureSequence clears the output record, splits the input and passes each part to
 * RunCapture, which restores both input records from the baseline, overlays the bytes and calls
 * the library. Files and records are function-local statics, built at first use and reused by
 * later inputs, so one input must finish before the next starts. A broken expectation ends in
 * abort, which libFuzzer reports as a crash.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "AlgoInterface.h"
#include "capture_builder.h"
#include "capture_layout.h"
#include "fenced_block.h"
#include "hilog_ndk.h"
#include "ohos_log.h"

namespace {

// With QAE_FUZZ_LOG=debug a sink is installed, so every record of every level is formatted (the
// platform's answer while a sink listens), and each must reach the platform as the library
// promises: its tag and domain, one public string argument, a text that fits the buffer. Stderr
// keeps the threshold of QAE_LOG_LEVEL.
void CheckRecord(void*, LogType type, LogLevel level, unsigned int domain, const char* tag, const char* fmt,
                 const char* text)
{
    // The null tests precede the string calls that read those pointers; the length stays strictly
    // below the buffer size because the terminator needs a byte too.
    const bool ok = type == LOG_APP && level >= LOG_DEBUG && level <= LOG_FATAL && domain == QAE_LOG_DOMAIN &&
                    tag != nullptr && std::strcmp(tag, QAE_LOG_TAG) == 0 && fmt != nullptr &&
                    std::strcmp(fmt, "%{public}s") == 0 && text != nullptr && text[0] != '\0' &&
                    std::strlen(text) < static_cast<size_t>(QAE_LOG_BUFFER_SIZE);
    if (!ok) {
        std::abort();
    }
}

struct DebugLog {
    DebugLog()
    {
        const char* level = std::getenv("QAE_FUZZ_LOG");
        if (level != nullptr && std::strcmp(level, "debug") == 0) {
            HiLogSetSink(&CheckRecord, nullptr);
        }
    }
};

const DebugLog g_debugLog;

} // namespace

namespace fuzz {

uint8_t ByteReader::U8(uint8_t fallback)
{
    uint8_t v = fallback;
    Take(&v, sizeof(v));
    return v;
}

uint16_t ByteReader::U16(uint16_t fallback)
{
    // A partial read keeps the rest of the fallback: with 0xFFFF and the single byte 0x12 left, a
    // little-endian host gets 0xFF12.
    uint16_t v = fallback;
    Take(&v, sizeof(v));
    return v;
}

uint32_t ByteReader::U32(uint32_t fallback)
{
    uint32_t v = fallback;
    Take(&v, sizeof(v));
    return v;
}

size_t ByteReader::Take(void* dst, size_t count)
{
    // Bytes of dst past n keep their old value, which the callers use for fallbacks and baseline
    // fields. The zero case skips memcpy because data_ may be null.
    const size_t n = count < Left() ? count : Left();
    if (n > 0) {
        std::memcpy(dst, data_ + pos_, n);
    }
    pos_ += n;
    return n;
}

ByteReader ByteReader::Split(size_t count)
{
    const size_t n = count < Left() ? count : Left();
    ByteReader part(data_ + pos_, n);
    // The parent moves past the whole part, so bytes the part's user leaves unread never reach the
    // next part.
    pos_ += n;
    return part;
}

namespace {

std::string ReadExample()
{
    std::ifstream in(QAE_SOURCE_DIR "/examples/tuning/default.xml");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WithProduct(std::string xml, const char* product)
{
    const std::string open = "<ProductName>";
    const size_t at = xml.find(open);
    if (at != std::string::npos) {
        const size_t end = xml.find('<', at + open.size());
        xml.replace(at + open.size(), end - at - open.size(), product);
    }
    return xml;
}

std::string TempFile(const std::string& text)
{
    // A writable array, since mkstemp replaces the X's in place.
    char name[] = "/tmp/qae_fuzz_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        std::abort();
    }
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::abort();
    }
    close(fd);
    return name;
}

// The destructor deletes the files at normal exit; abort skips it, so they remain after a crash.
struct Tunings {
    std::string paths[TUNING_VARIANTS];
    std::string scratch;

    Tunings()
    {
        const std::string example = ReadExample();
        if (example.empty()) {
            std::abort(); // the fuzzers run from a checkout
        }
        paths[0] = TempFile("<AEConfig/>");
        paths[1] = TempFile(example);
        paths[2] = TempFile(WithProduct(example, "230103"));
        paths[3] = TempFile(WithProduct(example, "210103"));
        scratch = TempFile("");
    }
    ~Tunings()
    {
        for (const std::string& p : paths) {
            std::remove(p.c_str());
        }
        std::remove(scratch.c_str());
    }
};

Tunings& TheTunings()
{
    static Tunings tunings;
    return tunings;
}

constexpr size_t MAX_CAPTURES = 4;

} // namespace

const char* TuningPath(uint32_t variant)
{
    // The modulo lets callers pass raw flag bytes: 0x83 is 131, and 131 % 4 picks file 3.
    return TheTunings().paths[variant % TUNING_VARIANTS].c_str();
}

const char* WriteTuning(const uint8_t* data, size_t size)
{
    const std::string& path = TheTunings().scratch;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Each call truncates the same file, so only the latest text survives. fclose is checked
    // because buffered data may fail to reach the file only there.
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::abort();
    }
    return path.c_str();
}

namespace {

// One set of fenced records for the whole process: mapping them for every capture would cost
// more than the capture itself.
struct CaptureRecords {
    FencedBlock common{sizeof(CommonInParamT), alignof(CommonInParamT)};
    FencedBlock frame{sizeof(FrameInParamT), alignof(FrameInParamT)};
    FencedBlock out{sizeof(AeOutputData), alignof(AeOutputData)};
    CaptureBuilder baseline;

    CaptureRecords()
    {
        if (!common.Ok() || !frame.Ok() || !out.Ok()) {
            std::abort();
        }
    }
};

CaptureRecords& TheRecords()
{
    static CaptureRecords records;
    return records;
}

} // namespace

int32_t RunCapture(ByteReader& bytes, AeOutputData& out, QelvoAe* ctx)
{
    CaptureRecords& r = TheRecords();
    // The previous capture left both records read-only, so they must be unlocked before the
    // baseline is copied in.
    r.common.SetReadOnly(false);
    r.frame.SetReadOnly(false);
    std::memcpy(r.common.Data(), &r.baseline.Common(), sizeof(CommonInParamT));
    std::memcpy(r.frame.Data(), &r.baseline.Frame(), sizeof(FrameInParamT));
    const uint8_t mode = bytes.U8(1);
    for (const Region& region : CAPTURE_REGIONS) {
        auto* base = static_cast<uint8_t*>(region.common ? r.common.Data() : r.frame.Data());
        bytes.Take(base + region.offset, region.size);
    }
    // Must follow the region loop, whose bytes also cover both mode fields. Mode 35 stores 35 % 16
    // = 3 in each record.
    if (mode < MODE_FROM_RECORD) {
        r.common.As<CommonInParamT>()->metaData.snapShotMode = mode % SNAPSHOT_MODES;
        r.frame.As<FrameInParamT>()->baseAe.baseAeMode = mode % SNAPSHOT_MODES;
    }
    // From here a library write to its inputs faults.
    r.common.SetReadOnly(true);
    r.frame.SetReadOnly(true);
    const CommonInParamT* common = r.common.As<CommonInParamT>();
    const FrameInParamT* frame = r.frame.As<FrameInParamT>();
    const int32_t result = ctx == nullptr ? SetFrameExpo(common, frame, &out) : RunFrameExpo(*ctx, common, frame, &out);
    CheckResult(result);
    return result;
}

void RunCaptureSequence(ByteReader& bytes, QelvoAe* ctx)
{
    FencedBlock& out = TheRecords().out;
    // Cleared once per sequence, so a later capture sees what earlier ones wrote.
    std::memset(out.Data(), 0, sizeof(AeOutputData));
    // The i == 0 case makes an empty input still run one capture: the length falls back to 0xFFFF,
    // Split clamps it to 0, and the plain baseline runs with mode 1.
    for (size_t i = 0; i < MAX_CAPTURES && (i == 0 || bytes.Left() > 0); ++i) {
        ByteReader capture = bytes.Split(bytes.U16(0xFFFF));
        RunCapture(capture, *out.As<AeOutputData>(), ctx);
    }
}

void CheckResult(int32_t result)
{
    if (result != 0 && result != -1) {
        std::abort();
    }
}

} // namespace fuzz
