// Shared pieces of the libFuzzer targets: the tuning files, a reader over the input bytes and a
// capture whose host records sit between inaccessible pages.
#ifndef QAE_FUZZ_SUPPORT_H
#define QAE_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "QelvoAEV2.h"

struct QelvoAe;

namespace fuzz {

// Consumes the input front to back; past the end every read yields `fallback`.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t U8(uint8_t fallback = 0);
    uint16_t U16(uint16_t fallback = 0);
    uint32_t U32(uint32_t fallback = 0);
    // Up to `count` bytes; fewer when the input runs out.
    size_t Take(void* dst, size_t count);
    // The next `count` bytes as a reader of their own (fewer when the input runs out).
    ByteReader Split(size_t count);
    size_t Left() const
    {
        return size_ - pos_;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Tuning texts every target can select: an empty one, the example file, and the example file
// made a Qcom product (new and old), so the Bayer-grid measurements run.
constexpr uint32_t TUNING_VARIANTS = 4;
const char* TuningPath(uint32_t variant);
// Writes `size` bytes as the tuning file of this process and answers its path.
const char* WriteTuning(const uint8_t* data, size_t size);

// One capture: the baseline of a plausible AIRAW still, overwritten region by region with the
// bytes the reader still holds (the scalars first, the large statistics last), the snapshot
// mode from the first byte. The records are read-only while the library runs; the output record
// ends at an inaccessible page. Answers the result of SetFrameExpo, or, when `ctx` is given, of the
// same capture below the entry's boundary on that context (RunFrameExpo).
int32_t RunCapture(ByteReader& bytes, AeOutputData& out, QelvoAe* ctx = nullptr);

// A sequence of one to four captures in one context, into one output record: each is a 16-bit
// length and that many bytes for RunCapture (a mode byte, then record bytes). The context is
// `ctx`, or without it the library's own, which must exist.
void RunCaptureSequence(ByteReader& bytes, QelvoAe* ctx = nullptr);

// Aborts (a finding) when a result is neither 0 nor -1.
void CheckResult(int32_t result);

} // namespace fuzz

#endif
