// JSON scene descriptions: host record fields by their record names, each with a default.
#ifndef QELVOAE_TOOL_SCENE_H
#define QELVOAE_TOOL_SCENE_H

#include <cstdint>
#include <string>

#include "host_records.h"
#include "status.h"

namespace qelvoae {

// Fills `records` with the built-in defaults, then with the fields the scene text names.
// `label` prefixes every message ("scene 'x.json'"). Malformed JSON fails with kJson and its
// position; an unknown name, a wrong type or a value outside its record field's range with kField.
Status ParseScene(const std::string& text, const std::string& label, HostRecords& records);

// Reads and parses a scene file (kFile when it cannot be read).
Status LoadScene(const std::string& path, HostRecords& records);

// The ISP's own bracket around an exposure: EV 0, -4, -2, 0, +2 in slots 0..4, times scaled by
// 2^EV (at least 1 us), slot 5 zero. Scenes without baseAe.mainFrames get it too.
void FillIspBracket(EVCompISOExpoTime (&plan)[QAE_FRAME_SLOTS], int32_t iso, int32_t expoTime);

// A number field of the scene, named by its path ("aeLV", "baseAe.aeSyncRatio").
struct NumberField {
    bool isFloat = false;
    int64_t lo = 0; // integer fields: the range of the record type
    int64_t hi = 0;
    std::string type; // "i32", "u8", "f32", ...
};

// kField unless `path` names a field that holds one number: not a name, an array or a field
// inside an array's elements.
Status FindNumberField(const std::string& path, NumberField& field);

// The scene that gives `records` back: every field written out, derived ones included, object
// arrays up to their last non-zero element, in the order of the field list.
std::string SceneText(const HostRecords& records);

// One line per scene field: path, record type and default, for the documentation.
std::string DescribeSceneFields();

} // namespace qelvoae

#endif
