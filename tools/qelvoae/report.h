// The frame plan of one capture, read from the output record, and its two printed forms.
#ifndef QELVOAE_TOOL_REPORT_H
#define QELVOAE_TOOL_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "QelvoAEV2.h"
#include "photo.h"
#include "status.h"

namespace qelvoae {

struct Explanation;

struct Plan {
    EVCompISOExpoTime mainFrames[QAE_FRAME_SLOTS];
    EVCompISOExpoTime subFrames[QAE_FRAME_SLOTS];
    SuperNightFrameT superNightFrames[QAE_SUPER_NIGHT_FRAMES];
    int superNightCount; // entries up to the first one whose ISO is not positive
    uint8_t redOverExpo;
    uint8_t isEllipSNight;
    int32_t ellipFlag;
    QelvoAEStatInfoT stat;
};

// Version of the JSON records (docs/qelvoae-output.schema.json); raised whenever a field changes
// meaning or goes away, not when one is added.
constexpr int kOutputSchemaVersion = 2;

// What every record says besides the plan: its input, the tuning and the values the library read.
struct RecordHeader {
    std::string sourceKind; // "scene", "image" or "raw"
    std::string source;     // the input file: the photo, the dump or the scene
    std::string scene;      // the scene file the records started from; "" for a raw dump
    std::string tuning;
    CaptureInputs inputs;
};

// An EV the records hold in 1/1000 EV, in stops as every human view shows it: signed, three
// decimals ("+0.865", "-2.000", "0.000").
std::string FormatStops(int64_t milliEv);

// The frame slot's name (PREVIEW_FRAME ... LONG_FRAME; "-" for slot 5).
const char* SlotName(int slot);
// Whether any entry of a frame array is non-zero (a camera that takes part in the capture).
bool AnyFrameSet(const EVCompISOExpoTime (&frames)[QAE_FRAME_SLOTS]);

// Copies the plan out of a successful capture's output record; kRejected when the record carries
// no statistics buffer.
Status CollectPlan(const AeOutputData& out, Plan& plan);

// The plan as a table; with a header, the input and its exposure values come first.
std::string FormatTable(const Plan& plan, const RecordHeader* header = nullptr);
// One JSON record on one line (JSON Lines), the header fields before the plan; with `why`, each
// frame carries its chain and summary and the record the capture's decision.
std::string FormatJson(const Plan& plan, const RecordHeader& header = RecordHeader(), const Explanation* why = nullptr);
// The record of an input that failed: the header fields and the error's exit code and message; a
// refused capture's `why` adds the cause and the library's error records.
std::string FormatErrorJson(const RecordHeader& header, const Status& status, const Explanation* why = nullptr);

// The --csv table: a header line, then one row per input (the plan empty for a failed one). With
// `explain`, a why column per frame follows, filled from `why` when there is one.
std::string CsvHeader(bool explain = false);
// One CSV line of the cells, RFC 4180 quoted where a cell needs it.
std::string CsvLine(const std::vector<std::string>& cells);
std::string CsvRow(const RecordHeader& header, const Plan* plan, const Status& status, bool explain = false,
                   const Explanation* why = nullptr);

} // namespace qelvoae

#endif
