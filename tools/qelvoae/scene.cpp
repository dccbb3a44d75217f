/*
 * Turns a JSON scene into the two host records and back, driven by static field tables that give
 * each field's name, byte offset, type, limits and default. Reading parses the text into a DOM,
 * writes the table defaults into the records, lays the given values over them, rejects unknown
 * names and finally computes the fields that depend on others. That order matters: the last step
 * consults the set of given paths so as not to overwrite what the scene states. The writer, the
 * field listing and the number-field lookup walk the same tables, so a field added there reaches
 * all of them.
 */
#include "scene.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

namespace qelvoae {

namespace {

using nlohmann::json;

// The kind decides which members of a Field carry meaning: a scalar uses its type and default, an
// array also its counts, an object its table, and an object array its counts, stride and table.
enum class Kind { kScalar, kArray, kObject, kObjectArray };
// Storage type inside the record. It fixes how many bytes are written at the offset, so it must
// match the C member there; a kU16 on a 4-byte member would leave half of it untouched.
enum class Type { kI32, kU32, kU16, kU8, kF32, kName };
// Top-level fields live in one of the two host records; nested tables are relative to their object.
enum class Base { kCommon, kFrame };
// kIndex: the element's index in its array; kDerived: computed from other fields after parsing.
enum class Default { kValue, kIndex, kDerived };

struct Table;

// One row of a table. `offset` counts from the record for top-level fields and from the enclosing
// object or element for nested ones. `value` is a double for integer defaults too, which is exact
// for all the integer types here, as they have at most 32 bits. `text` is the default of a kName
// field. Equal minCount and maxCount demand an exact length. `stride` is the byte distance between
// the elements of an object array.
struct Field {
    const char* name;
    Kind kind;
    Base base;
    size_t offset;
    Type type;
    double value;
    const char* text;
    Default how;
    size_t minCount;
    size_t maxCount;
    size_t stride;
    const Table* table;
};

// Carries the length beside the pointer because the array size is lost once a Field refers to its
// nested table. Nested tables are defined above the ones that point at them.
struct Table {
    const Field* fields;
    size_t count;
};

constexpr Field Scalar(const char* name, Base base, size_t offset, Type type, double value)
{
    return Field{name, Kind::kScalar, base, offset, type, value, "", Default::kValue, 0, 0, 0, nullptr};
}
constexpr Field Text(const char* name, Base base, size_t offset, const char* text)
{
    return Field{name, Kind::kScalar, base, offset, Type::kName, 0, text, Default::kValue, 0, 0, 0, nullptr};
}
// A derived scalar gets nothing from ApplyDefaults. If the scene leaves it out,
// ApplyDerivedDefaults must set it, so a new Derived row needs a matching step there.
constexpr Field Derived(const char* name, Base base, size_t offset, Type type)
{
    return Field{name, Kind::kScalar, base, offset, type, 0, "", Default::kDerived, 0, 0, 0, nullptr};
}
// For elements of an object array: the default is the element's position, so the third entry of
// mainFrames gets frameType 2 unless it names its own.
constexpr Field Indexed(const char* name, Base base, size_t offset, Type type)
{
    return Field{name, Kind::kScalar, base, offset, type, 0, "", Default::kIndex, 0, 0, 0, nullptr};
}
// With minCount below maxCount a shorter list is accepted and the tail is zeroed; with both equal
// any other length is an error. `how` matters only for an omitted array: kDerived has it computed
// after parsing.
constexpr Field Array(const char* name, Base base, size_t offset, Type type, size_t minCount, size_t maxCount,
                      Default how = Default::kValue)
{
    return Field{name, Kind::kArray, base, offset, type, 0, "", how, minCount, maxCount, 0, nullptr};
}
// The type is a filler, as an object is read through its table. Its fields get their own defaults
// even when the scene omits the whole object.
constexpr Field Object(const char* name, Base base, size_t offset, const Table* table)
{
    return Field{name, Kind::kObject, base, offset, Type::kI32, 0, "", Default::kValue, 0, 0, 0, table};
}
constexpr Field ObjectArray(const char* name, Base base, size_t offset, size_t stride, size_t maxCount,
                            const Table* table, Default how = Default::kValue)
{
    return Field{name, Kind::kObjectArray, base, offset, Type::kI32, 0, "", how, 0, maxCount, stride, table};
}

// Each of these macros expands to two arguments, the base and the byte offset, which is why the
// rows below seem to pass one argument too few. The META, STATS and AWB forms add the offset of
// the embedded struct to that of its member.
#define QAE_COMMON(f) Base::kCommon, offsetof(CommonInParamT, f)
#define QAE_META(f) Base::kCommon, offsetof(CommonInParamT, metaData) + offsetof(AeMetaData, f)
#define QAE_FRAME(f) Base::kFrame, offsetof(FrameInParamT, f)
#define QAE_STATS(f) Base::kFrame, offsetof(FrameInParamT, statistics) + offsetof(AeStatistics, f)
#define QAE_AWB(f) Base::kFrame, offsetof(FrameInParamT, awbStatistics) + offsetof(AWBStatistics, f)
// For nested tables. The base is a formality here, since readers and writers of a nested object
// set both bases to its start, and either choice leads to the same address.
#define QAE_IN(record, f) Base::kFrame, offsetof(record, f)

const Field kFrameEntryFields[] = {
    Indexed("frameType", QAE_IN(EVCompISOExpoTime, frameType), Type::kI32),
    Scalar("evComp", QAE_IN(EVCompISOExpoTime, evComp), Type::kI32, 0),
    Scalar("iso", QAE_IN(EVCompISOExpoTime, iso), Type::kI32, 0),
    Scalar("expoTime", QAE_IN(EVCompISOExpoTime, expoTime), Type::kI32, 0),
};
const Table kFrameEntryTable{kFrameEntryFields, std::size(kFrameEntryFields)};

// Both frame lists are derived: left out, they are filled from the scene's iso and expoTime, or
// isoSub and expoSub. Given, even as an empty list, they are taken as they stand.
const Field kBaseAeFields[] = {
    ObjectArray("mainFrames", QAE_IN(BaseAeResultT, mainFrames), sizeof(EVCompISOExpoTime), QAE_FRAME_SLOTS,
                &kFrameEntryTable, Default::kDerived),
    ObjectArray("subFrames", QAE_IN(BaseAeResultT, subFrames), sizeof(EVCompISOExpoTime), QAE_FRAME_SLOTS,
                &kFrameEntryTable, Default::kDerived),
    Derived("baseAeMode", QAE_IN(BaseAeResultT, baseAeMode), Type::kI32),
    Scalar("aeSyncRatio", QAE_IN(BaseAeResultT, aeSyncRatio), Type::kF32, 1.0),
};
const Table kBaseAeTable{kBaseAeFields, std::size(kBaseAeFields)};

const Field kCamFields[] = {
    Scalar("prevcameraID", QAE_IN(CamInfoT, prevcameraID), Type::kI32, 0),
    Scalar("phyCameraID", QAE_IN(CamInfoT, phyCameraID), Type::kI32, 0),
    Scalar("camWord3", QAE_IN(CamInfoT, camWord3), Type::kI32, 0),
    Scalar("camValue4", QAE_IN(CamInfoT, camValue4), Type::kF32, 0),
    Scalar("camValue5", QAE_IN(CamInfoT, camValue5), Type::kF32, 0),
    Scalar("camValue6", QAE_IN(CamInfoT, camValue6), Type::kF32, 0),
    Scalar("camValue7", QAE_IN(CamInfoT, camValue7), Type::kF32, 0),
    Scalar("camHalf8Lo", QAE_IN(CamInfoT, camHalf8Lo), Type::kU16, 0),
    Scalar("camHalf8Hi", QAE_IN(CamInfoT, camHalf8Hi), Type::kU16, 0),
};
const Table kCamTable{kCamFields, std::size(kCamFields)};

const Field kBlockFields[] = {
    Scalar("ySum", QAE_IN(AwbBlockT, ySum), Type::kU32, 0),
    Scalar("rSum", QAE_IN(AwbBlockT, rSum), Type::kU32, 0),
    Scalar("gSum", QAE_IN(AwbBlockT, gSum), Type::kU32, 0),
    Scalar("bSum", QAE_IN(AwbBlockT, bSum), Type::kU32, 0),
    Scalar("pixelCount", QAE_IN(AwbBlockT, pixelCount), Type::kU32, 0),
};
const Table kBlockTable{kBlockFields, std::size(kBlockFields)};

// The minimum of 0 lets a face list fewer bytes than the record holds; the remaining bytes are
// zero.
const Field kFaceFields[] = {
    Array("faceData", QAE_IN(AeFaceInfo, faceData), Type::kU8, 0, sizeof(AeFaceInfo::faceData)),
};
const Table kFaceTable{kFaceFields, std::size(kFaceFields)};

// Defaults describe an ordinary indoor AIRAW still: ISO 400 at 1/50 s under 50 Hz mains, mid-tone scene.
const Field kSceneFields[] = {
    // CommonInParamT
    Scalar("frameCnt", QAE_COMMON(frameCnt), Type::kU8, 1),
    Derived("faceNum", QAE_COMMON(faceNum), Type::kI32),
    ObjectArray("faceInfo", QAE_COMMON(faceInfo), sizeof(AeFaceInfo), QAE_MAX_FACES, &kFaceTable),
    Array("commonInfo", QAE_COMMON(commonInfo), Type::kU8, 16, 16),
    Scalar("captureFrameNum", QAE_COMMON(captureFrameNum), Type::kI32, 3),
    Scalar("tripod", QAE_COMMON(tripod), Type::kI32, 0),
    Scalar("algoType", QAE_COMMON(algoType), Type::kI32, 0),
    // AeMetaData
    Array("touchRect", QAE_META(touchRect), Type::kI32, 4, 4),
    Scalar("metaWord4", QAE_META(metaWord4), Type::kI32, 0),
    Scalar("metaWord5", QAE_META(metaWord5), Type::kI32, 0),
    Scalar("snapShotMode", QAE_META(snapShotMode), Type::kI32, 1),
    Scalar("bandingStep", QAE_META(bandingStep), Type::kI32, 0),
    Scalar("aeLV", QAE_META(aeLV), Type::kI32, 60),
    Scalar("maxISO", QAE_META(maxISO), Type::kI32, 6400),
    Scalar("curLuma", QAE_META(curLuma), Type::kI32, 50),
    Scalar("frequency", QAE_META(frequency), Type::kI32, 100),
    Scalar("rowDepth", QAE_META(rowDepth), Type::kI32, 0),
    Scalar("expoMin", QAE_META(expoMin), Type::kI32, 10),
    Scalar("metaWord14", QAE_META(metaWord14), Type::kI32, 0),
    Scalar("metaWord15", QAE_META(metaWord15), Type::kI32, 0),
    Scalar("dr", QAE_META(dr), Type::kU32, 100),
    Scalar("expoMinSub", QAE_META(expoMinSub), Type::kI32, 0),
    Scalar("maxISOSub", QAE_META(maxISOSub), Type::kI32, 6400),
    Scalar("aeState", QAE_META(aeState), Type::kI32, 1),
    Scalar("faceLuma", QAE_META(faceLuma), Type::kF32, 0),
    Scalar("expoSubStagger", QAE_META(expoSubStagger), Type::kI32, 0),
    Scalar("isoSubStagger", QAE_META(isoSubStagger), Type::kI32, 0),
    // FrameInParamT
    Array("rawHist", QAE_STATS(rawHist), Type::kU32, QAE_HIST_BINS, QAE_HIST_BINS, Default::kDerived),
    Array("moonHist", QAE_STATS(moonHist), Type::kU32, QAE_HIST_BINS, QAE_HIST_BINS, Default::kDerived),
    Scalar("aeTarget", QAE_FRAME(aeTarget), Type::kI32, 50),
    Scalar("expoTime", QAE_FRAME(expoTime), Type::kI32, 20000),
    Scalar("iso", QAE_FRAME(iso), Type::kI32, 400),
    ObjectArray("blocks", QAE_AWB(blocks), sizeof(AwbBlockT), QAE_AWB_BLOCKS, &kBlockTable),
    Scalar("gainR", QAE_AWB(gainR), Type::kU32, 256),
    Scalar("gainG", QAE_AWB(gainG), Type::kU32, 256),
    Scalar("gainB", QAE_AWB(gainB), Type::kU32, 256),
    Scalar("expoSub", QAE_FRAME(expoSub), Type::kI32, 0),
    Scalar("isoSub", QAE_FRAME(isoSub), Type::kI32, 0),
    Scalar("faceEvComp", QAE_FRAME(faceEvComp), Type::kI32, 0),
    Scalar("fiMain", QAE_FRAME(fiMain), Type::kI32, 33333),
    Scalar("vtsMain", QAE_FRAME(vtsMain), Type::kI32, 3000),
    Scalar("fiSub", QAE_FRAME(fiSub), Type::kI32, 0),
    Scalar("vtsSub", QAE_FRAME(vtsSub), Type::kI32, 0),
    Scalar("expoRatioForSeamless", QAE_FRAME(expoRatioForSeamless), Type::kI32, 100),
    Scalar("sceneSpeedLv", QAE_FRAME(sceneSpeedLv), Type::kI32, 0),
    Scalar("zsl", QAE_FRAME(zsl), Type::kI32, 0),
    Scalar("NightMode", QAE_FRAME(NightMode), Type::kI32, 0),
    Scalar("torch", QAE_FRAME(torch), Type::kI32, 0),
    Scalar("stagger", QAE_FRAME(stagger), Type::kI32, 0),
    Scalar("va", QAE_FRAME(va), Type::kF32, 0),
    Scalar("isHdr", QAE_FRAME(isHdr), Type::kI32, 0),
    Scalar("isoManual", QAE_FRAME(isoManual), Type::kI32, 0),
    Scalar("expoManual", QAE_FRAME(expoManual), Type::kI32, 0),
    Scalar("temperature", QAE_FRAME(temperature), Type::kU8, 35),
    Text("frameInfoMode", QAE_FRAME(frameInfoMode), "MainQ"),
    Scalar("avgLuma", QAE_FRAME(avgLuma), Type::kF32, 50),
    Scalar("reservedInfo", QAE_FRAME(reservedInfo), Type::kI32, 0),
    Object("mainCamInfo", QAE_FRAME(mainCamInfo), &kCamTable),
    Object("subCamInfo", QAE_FRAME(subCamInfo), &kCamTable),
    Object("baseAe", QAE_FRAME(baseAe), &kBaseAeTable),
    Scalar("finalRecomendRes", QAE_FRAME(finalRecomendRes), Type::kI32, 0),
    Scalar("finalRecomendPrivRes", QAE_FRAME(finalRecomendPrivRes), Type::kI32, 0),
    Text("frameInfo", QAE_FRAME(frameInfo), ""),
    Scalar("capInterval", QAE_FRAME(capInterval), Type::kI32, 0),
    Scalar("isBokeh", QAE_FRAME(isBokeh), Type::kU8, 0),
    Scalar("isSportsCap", QAE_FRAME(isSportsCap), Type::kU8, 0),
    Scalar("hostEllipState", QAE_FRAME(hostEllipState), Type::kU8, 1),
};
const Table kSceneTable{kSceneFields, std::size(kSceneFields)};

#undef QAE_COMMON
#undef QAE_META
#undef QAE_FRAME
#undef QAE_STATS
#undef QAE_AWB
#undef QAE_IN

// `lo` and `hi` bound the integer types only and stay 0 for kF32 and kName, which have checks of
// their own. `size` is the step between array elements in the record. `name` appears in error
// messages and in the field listing.
struct TypeInfo {
    Type type;
    const char* name;
    int64_t lo;
    int64_t hi;
    size_t size;
};
const TypeInfo kTypes[] = {
    {Type::kI32, "i32", INT32_MIN, INT32_MAX, 4},
    {Type::kU32, "u32", 0, UINT32_MAX, 4},
    {Type::kU16, "u16", 0, UINT16_MAX, 2},
    {Type::kU8, "u8", 0, UINT8_MAX, 1},
    {Type::kF32, "f32", 0, 0, 4},
    {Type::kName, "char[32]", 0, 0, QAE_NAME_LEN},
};

// Every Type has a row in kTypes, so the final return is not reached for a valid enumerator. A new
// Type needs its row there, or it would silently be treated as an i32.
const TypeInfo& Info(Type type)
{
    for (const TypeInfo& info : kTypes) {
        if (info.type == type) {
            return info;
        }
    }
    return kTypes[0];
}

// Every given field by its path, with its array length (1 for the others).
using GivenFields = std::map<std::string, size_t>;

// What reading gathers besides the values. `given` lets the derived defaults tell an omitted field
// from one set to 0, and `unknown` collects unrecognised paths so that one error can name them
// together.
struct Walk {
    GivenFields given;
    std::vector<std::string> unknown;
};

// Keeps an error message to one short line: a value whose JSON text exceeds 40 bytes is cut there
// and marked with dots, so a misplaced histogram does not flood the output.
std::string Shown(const json& value)
{
    std::string text = value.dump();
    constexpr size_t kMaxShown = 40;
    if (text.size() > kMaxShown) {
        text = text.substr(0, kMaxShown) + "...";
    }
    return text;
}

Status FieldError(const std::string& path, const std::string& what)
{
    return Status::Error(ExitCode::kField, "field '" + path + "' " + what);
}

// `bases` holds the common record at 0 and the frame record at 1. The result is a raw byte
// address, and the store functions copy into it with memcpy, which avoids any assumption about
// alignment or aliasing.
uint8_t* At(const Field& field, uint8_t* const bases[2])
{
    return bases[field.base == Base::kCommon ? 0 : 1] + field.offset;
}

// Narrows without checking, so the value must already fit: ReadScalar tests the range first, and
// table defaults have to be chosen within it. kF32 and kName have their own store functions and
// write nothing here.
void StoreInteger(uint8_t* at, Type type, int64_t value)
{
    switch (type) {
    case Type::kI32: {
        const int32_t v = static_cast<int32_t>(value);
        std::memcpy(at, &v, sizeof(v));
        break;
    }
    case Type::kU32: {
        const uint32_t v = static_cast<uint32_t>(value);
        std::memcpy(at, &v, sizeof(v));
        break;
    }
    case Type::kU16: {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(at, &v, sizeof(v));
        break;
    }
    case Type::kU8:
        *at = static_cast<uint8_t>(value);
        break;
    case Type::kF32:
    case Type::kName:
        break;
    }
}

void StoreFloat(uint8_t* at, float value)
{
    std::memcpy(at, &value, sizeof(value));
}

// Clearing the whole slot first leaves the name terminated and no bytes of a longer earlier name
// behind. Longer text is cut to leave room for the terminator, but names from a scene never get
// that far, as ReadScalar refuses them.
void StoreName(uint8_t* at, const std::string& text)
{
    std::memset(at, 0, QAE_NAME_LEN);
    std::memcpy(at, text.data(), text.size() < QAE_NAME_LEN ? text.size() : QAE_NAME_LEN - 1);
}

// `index` is used for kIndex fields alone; the others take the table's value. Not meant for
// derived fields, which ApplyDefaults leaves out.
void StoreDefault(const Field& field, uint8_t* at, size_t index)
{
    if (field.type == Type::kName) {
        StoreName(at, field.text);
    } else if (field.type == Type::kF32) {
        StoreFloat(at, static_cast<float>(field.value));
    } else {
        StoreInteger(at, field.type,
                     field.how == Default::kIndex ? static_cast<int64_t>(index) : static_cast<int64_t>(field.value));
    }
}

// Scalar defaults of a table and of its nested objects; array elements start out zero.
void ApplyDefaults(const Table& table, uint8_t* const bases[2], size_t index)
{
    for (size_t i = 0; i < table.count; ++i) {
        const Field& field = table.fields[i];
        uint8_t* at = At(field, bases);
        if (field.kind == Kind::kScalar && field.how != Default::kDerived) {
            StoreDefault(field, at, index);
        } else if (field.kind == Kind::kObject) {
            // Both bases point at the nested object, so its offsets count from there whatever base
            // its rows name. Arrays match neither branch and keep the bytes they have.
            uint8_t* const nested[2] = {at, at};
            ApplyDefaults(*field.table, nested, 0);
        }
    }
}

// Checks one JSON value against its type and stores it only when it passes, so a refused value
// leaves its place unchanged. There is no conversion between JSON types: null, a boolean or a
// quoted number is an error for a numeric field.
Status ReadScalar(const json& value, Type type, const std::string& path, uint8_t* at)
{
    const TypeInfo& info = Info(type);
    if (type == Type::kName) {
        if (!value.is_string() || value.get_ref<const std::string&>().size() >= QAE_NAME_LEN) {
            return FieldError(path, "must be a string of at most 31 bytes, got " + Shown(value));
        }
        StoreName(at, value.get_ref<const std::string&>());
        return Status::Ok();
    }
    if (type == Type::kF32) {
        // Integers are welcome in a float field. The limit is tested on the double, before
        // narrowing: 1e39 is a fine double but lies beyond FLT_MAX, about 3.4e38, and could not be
        // held as a float.
        const double d = value.is_number() ? value.get<double>() : 0.0;
        if (!value.is_number() || !std::isfinite(d) || std::fabs(d) > FLT_MAX) {
            return FieldError(path, "must be a number within the f32 range, got " + Shown(value));
        }
        StoreFloat(at, static_cast<float>(d));
        return Status::Ok();
    }
    const std::string range = std::string(info.name) + ", " + std::to_string(info.lo) + ".." + std::to_string(info.hi);
    // A number written with a fraction or exponent is refused even when it is whole, so 400.0 is
    // no valid iso.
    if (!value.is_number_integer()) {
        return FieldError(path, "must be an integer (" + range + "), got " + Shown(value));
    }
    bool inRange;
    int64_t v = 0;
    // The parser stores non-negative integers as unsigned, and these are compared as such:
    // 18446744073709551615 read as int64_t would become -1 and pass for an i32. The lower bound
    // needs no test in this branch because no type's `lo` is above 0. Negative numbers take the
    // other branch, where -1 fails for a u8 with its range 0..255.
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        inRange = u <= static_cast<uint64_t>(info.hi);
        v = inRange ? static_cast<int64_t>(u) : 0;
    } else {
        v = value.get<int64_t>();
        inRange = v >= info.lo && v <= info.hi;
    }
    if (!inRange) {
        return FieldError(path, "= " + Shown(value) + " is out of range (" + range + ")");
    }
    StoreInteger(at, type, v);
    return Status::Ok();
}

// Declared ahead because objects, fields and object arrays call one another to follow nesting.
Status ReadObject(const Table& table, const json& object, uint8_t* const bases[2], const std::string& prefix,
                  Walk& walk);

// Elements are named by index in errors, such as touchRect[2]. The first bad one ends the read,
// with the elements before it already stored.
Status ReadArray(const Field& field, const json& value, const std::string& path, uint8_t* at)
{
    const size_t n = value.is_array() ? value.size() : 0;
    if (!value.is_array() || n < field.minCount || n > field.maxCount) {
        const std::string count = field.minCount == field.maxCount ? std::to_string(field.maxCount)
                                                                   : "at most " + std::to_string(field.maxCount);
        const std::string got = value.is_array() ? std::to_string(n) + " entries" : Shown(value);
        return FieldError(path, "must be an array of " + count + " " + Info(field.type).name + " values, got " + got);
    }
    const size_t width = Info(field.type).size;
    // Clears the full capacity rather than n entries, so a short list is followed by zeros.
    std::memset(at, 0, width * field.maxCount);
    for (size_t i = 0; i < n; ++i) {
        Status s = ReadScalar(value[i], field.type, path + "[" + std::to_string(i) + "]", at + i * width);
        if (!s.ok()) {
            return s;
        }
    }
    return Status::Ok();
}

// Each element gets its table's defaults before its own values are read, so an entry may state
// only what differs. Positions past the end of the list stay entirely zero and get no defaults,
// not even an index.
Status ReadObjectArray(const Field& field, const json& value, const std::string& path, uint8_t* at, Walk& walk)
{
    if (!value.is_array() || value.size() > field.maxCount) {
        const std::string got = value.is_array() ? std::to_string(value.size()) + " entries" : Shown(value);
        return FieldError(path,
                          "must be an array of at most " + std::to_string(field.maxCount) + " objects, got " + got);
    }
    std::memset(at, 0, field.stride * field.maxCount);
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string element = path + "[" + std::to_string(i) + "]";
        // `at + i * stride` is the start of element i. Both bases take it, as the element's
        // offsets are relative to itself.
        uint8_t* const nested[2] = {at + i * field.stride, at + i * field.stride};
        ApplyDefaults(*field.table, nested, i);
        Status s = ReadObject(*field.table, value[i], nested, element, walk);
        if (!s.ok()) {
            return s;
        }
    }
    return Status::Ok();
}

// Exact, case-sensitive match within one table; nullptr for an unknown name, which the callers
// turn into an error. The pointer refers to a static table and stays valid.
const Field* Find(const Table& table, const std::string& name)
{
    for (size_t i = 0; i < table.count; ++i) {
        if (name == table.fields[i].name) {
            return &table.fields[i];
        }
    }
    return nullptr;
}

// `path` is the full dotted path, used for messages and for the paths recorded in `walk`. Objects
// and object arrays lead back into ReadObject with new bases.
Status ReadField(const Field& field, const json& value, uint8_t* const bases[2], const std::string& path, Walk& walk)
{
    uint8_t* at = At(field, bases);
    switch (field.kind) {
    case Kind::kScalar:
        return ReadScalar(value, field.type, path, at);
    case Kind::kArray:
        return ReadArray(field, value, path, at);
    case Kind::kObjectArray:
        return ReadObjectArray(field, value, path, at, walk);
    case Kind::kObject: {
        uint8_t* const nested[2] = {at, at};
        return ReadObject(*field.table, value, nested, path, walk);
    }
    }
    return Status::Ok();
}

// An unknown name is noted and skipped, while a bad value stops the read at once; a scene with
// both therefore reports the bad value. `json` keeps object keys sorted, so the value reported
// first is the first by name, not by place in the text.
Status ReadObject(const Table& table, const json& object, uint8_t* const bases[2], const std::string& prefix,
                  Walk& walk)
{
    if (!object.is_object()) {
        return FieldError(prefix.empty() ? std::string("(scene)") : prefix, "must be an object, got " + Shown(object));
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string path = prefix.empty() ? it.key() : prefix + "." + it.key();
        const Field* field = Find(table, it.key());
        if (field == nullptr) {
            walk.unknown.push_back(path);
            continue;
        }
        Status s = ReadField(*field, it.value(), bases, path, walk);
        if (!s.ok()) {
            return s;
        }
        // Recorded after a successful read. Paths include their parents and indices, as in
        // baseAe.mainFrames or faceInfo[0].faceData, and the names tested in ApplyDerivedDefaults
        // must be spelled the same way. An empty array is recorded with length 0 and still counts
        // as given.
        walk.given[path] = it.value().is_array() ? it.value().size() : 1;
    }
    return Status::Ok();
}

bool Given(const GivenFields& given, const char* path)
{
    return given.find(path) != given.end();
}

// A triangle of one million pixels around the scene's luma, half-width 40 bins.
void FillDefaultHistogram(uint32_t (&hist)[QAE_HIST_BINS], int32_t luma)
{
    constexpr int kHalfWidth = 40;
    constexpr uint32_t kPixels = 1000000;
    // Clamping keeps the peak inside the histogram, so weightSum is at least 41 and the division
    // below is defined. A luma of 300 peaks at bin 255 with only the left slope present.
    const int centre = luma < 0 ? 0 : (luma > 255 ? 255 : luma);
    uint64_t weightSum = 0;
    for (int bin = 0; bin < QAE_HIST_BINS; ++bin) {
        const int d = std::abs(bin - centre);
        weightSum += d <= kHalfWidth ? static_cast<uint64_t>(kHalfWidth + 1 - d) : 0;
    }
    uint32_t total = 0;
    for (int bin = 0; bin < QAE_HIST_BINS; ++bin) {
        const int d = std::abs(bin - centre);
        const uint64_t weight = d <= kHalfWidth ? static_cast<uint64_t>(kHalfWidth + 1 - d) : 0;
        // With luma 50 the weights run 1..41..1 over bins 10 to 90 and add up to 41 * 41 = 1681,
        // so the centre gets 41 * 1000000 / 1681 = 24390 pixels and bins 10 and 90 get 594 each.
        hist[bin] = static_cast<uint32_t>(weight * kPixels / weightSum);
        total += hist[bin];
    }
    // Each division rounds down, so `total` never exceeds kPixels. Giving the remainder to the
    // centre makes the sum exactly one million without moving the peak.
    hist[centre] += kPixels - total;
}

} // namespace

// Fills slots 0 to LONG_FRAME with one ISO and an exposure time scaled by 2^(evComp / 1000); later
// slots stay zero. From 20000 the offsets -4000, -2000, 0 and 2000 give 1250, 5000, 20000 and
// 80000.
void FillIspBracket(EVCompISOExpoTime (&plan)[QAE_FRAME_SLOTS], int32_t iso, int32_t expoTime)
{
    static const int32_t kPlanEv[LONG_FRAME + 1] = {0, -4000, -2000, 0, 2000};
    // `plan` is a reference to an array, so sizeof covers all the slots; with a plain pointer
    // parameter it would clear only the first few bytes.
    std::memset(plan, 0, sizeof(plan));
    for (int slot = 0; slot <= LONG_FRAME; ++slot) {
        const double scaled = std::round(expoTime * std::exp2(kPlanEv[slot] / 1000.0));
        plan[slot].frameType = slot;
        plan[slot].evComp = kPlanEv[slot];
        plan[slot].iso = iso;
        // Rounding can give 0, as for 7 at -4000 (0.4375), and is raised to 1 so that a slot never
        // has a zero time. The upper bound is tested on the double, because converting a value too
        // large for int32_t is undefined.
        plan[slot].expoTime = scaled < 1.0 ? 1 : (scaled > INT32_MAX ? INT32_MAX : static_cast<int32_t>(scaled));
    }
}

namespace {

// Runs after the scene has been read, since its sources may themselves come from the scene. Each
// step is skipped if the scene gave the field.
void ApplyDerivedDefaults(const GivenFields& given, HostRecords& records)
{
    CommonInParamT& common = *records.common;
    FrameInParamT& frame = records.Frame();
    if (!Given(given, "faceNum")) {
        auto faces = given.find("faceInfo");
        // Uses the array length recorded while reading, so two faceInfo entries make faceNum 2. A
        // faceNum in the scene wins even when it disagrees with the list.
        common.faceNum = faces == given.end() ? 0 : static_cast<int32_t>(faces->second);
    }
    if (!Given(given, "baseAe.baseAeMode")) {
        frame.baseAe.baseAeMode = common.metaData.snapShotMode;
    }
    // Without a positive ISO and time there is nothing to scale, and the slots are left alone.
    // That is the normal case for subFrames below, as isoSub and expoSub default to 0.
    if (!Given(given, "baseAe.mainFrames") && frame.iso > 0 && frame.expoTime > 0) {
        FillIspBracket(frame.baseAe.mainFrames, frame.iso, frame.expoTime);
    }
    if (!Given(given, "baseAe.subFrames") && frame.isoSub > 0 && frame.expoSub > 0) {
        FillIspBracket(frame.baseAe.subFrames, frame.isoSub, frame.expoSub);
    }
    if (!Given(given, "rawHist")) {
        FillDefaultHistogram(frame.statistics.rawHist, common.metaData.curLuma);
    }
    // Must follow the rawHist step: the copy takes whichever histogram is in place by then, the
    // scene's own or the generated one.
    if (!Given(given, "moonHist")) {
        std::memcpy(frame.statistics.moonHist, frame.statistics.rawHist, sizeof(frame.statistics.moonHist));
    }
}

// Collects the document through nlohmann's DOM builder but keeps a syntax error's text (with its
// line and column) instead of throwing it.
class DomWithError {
public:
    // `false` turns off exceptions in the DOM builder. Both references are kept, so `root` and
    // `error` must outlive this object. The event methods below pass each parser event on, and
    // their result tells the parser whether to continue.
    DomWithError(json& root, std::string& error) : dom_(root, false), error_(error) {}

    bool null()
    {
        return dom_.null();
    }
    bool boolean(bool v)
    {
        return dom_.boolean(v);
    }
    bool number_integer(json::number_integer_t v)
    {
        return dom_.number_integer(v);
    }
    bool number_unsigned(json::number_unsigned_t v)
    {
        return dom_.number_unsigned(v);
    }
    bool number_float(json::number_float_t v, const json::string_t& s)
    {
        return dom_.number_float(v, s);
    }
    bool string(json::string_t& v)
    {
        return dom_.string(v);
    }
    bool binary(json::binary_t& v)
    {
        return dom_.binary(v);
    }
    bool start_object(std::size_t n)
    {
        return dom_.start_object(n);
    }
    bool key(json::string_t& v)
    {
        return dom_.key(v);
    }
    bool end_object()
    {
        return dom_.end_object();
    }
    bool start_array(std::size_t n)
    {
        return dom_.start_array(n);
    }
    bool end_array()
    {
        return dom_.end_array();
    }
    // Drops the library's "[json.exception...] " tag and keeps the readable part after it.
    // Returning false ends the parse and makes sax_parse report failure.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex)
    {
        error_ = ex.what();
        const size_t tag = error_.find("] ");
        if (error_.rfind("[json.exception.", 0) == 0 && tag != std::string::npos) {
            error_ = error_.substr(tag + 2);
        }
        return false;
    }

private:
    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::string& error_;
};

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "'" : ", '") + name + "'";
    }
    return text;
}

// Writes tab-separated lines of path, type and default. A nested object has no line of its own,
// only its members, as in mainCamInfo.phyCameraID. An object array has a line and then its
// element's fields under "[].", as in baseAe.mainFrames[].iso.
void Describe(const Table& table, const std::string& prefix, std::string& out)
{
    for (size_t i = 0; i < table.count; ++i) {
        const Field& f = table.fields[i];
        const std::string path = prefix + f.name;
        std::string type = Info(f.type).name;
        std::string def;
        if (f.kind == Kind::kObject) {
            Describe(*f.table, path + ".", out);
            continue;
        }
        if (f.kind == Kind::kObjectArray) {
            out += path + "\tarray of at most " + std::to_string(f.maxCount) + " objects\t" +
                   (f.how == Default::kDerived ? "derived" : "[]") + "\n";
            Describe(*f.table, path + "[].", out);
            continue;
        }
        if (f.kind == Kind::kArray) {
            type += f.minCount == f.maxCount ? "[" + std::to_string(f.maxCount) + "]"
                                             : "[at most " + std::to_string(f.maxCount) + "]";
            def = f.how == Default::kDerived ? "derived" : "all 0";
        } else if (f.how == Default::kDerived) {
            def = "derived";
        } else if (f.how == Default::kIndex) {
            def = "element index";
        } else if (f.type == Type::kName) {
            def = std::string("\"") + f.text + "\"";
        } else {
            // The cast to an integer decides how the default prints: aeLV shows as 60, while the
            // float avgLuma shows as 50.0.
            json v = f.type == Type::kF32 ? json(f.value) : json(static_cast<int64_t>(f.value));
            def = v.dump();
        }
        out += path + "\t" + type + "\t" + def + "\n";
    }
}

// ------------------------------------------------------------------ writing a scene

// Written in the order of the field list, as a person reads it.
using ordered_json = nlohmann::ordered_json;

ordered_json ScalarJson(Type type, const uint8_t* at)
{
    switch (type) {
    case Type::kI32: {
        int32_t v;
        std::memcpy(&v, at, sizeof(v));
        return v;
    }
    case Type::kU32: {
        uint32_t v;
        std::memcpy(&v, at, sizeof(v));
        return v;
    }
    case Type::kU16: {
        uint16_t v;
        std::memcpy(&v, at, sizeof(v));
        return v;
    }
    case Type::kU8:
        return *at;
    case Type::kF32: {
        float v;
        std::memcpy(&v, at, sizeof(v));
        return static_cast<double>(v); // the shortest text that reads back as this float
    }
    // The length search stops one byte short of the slot, so a name without a terminator is still
    // read within bounds.
    case Type::kName:
        return std::string(reinterpret_cast<const char*>(at),
                           strnlen(reinterpret_cast<const char*>(at), QAE_NAME_LEN - 1));
    }
    return nullptr;
}

bool AllZero(const uint8_t* at, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (at[i] != 0) {
            return false;
        }
    }
    return true;
}

ordered_json TableJson(const Table& table, const uint8_t* const bases[2]);

// Plain arrays are written at full length, including zeros that a short list left behind. Object
// arrays lose only trailing zero elements: if just element 1 of three holds data, elements 0 and 1
// are written, so positions are preserved.
ordered_json FieldJson(const Field& field, const uint8_t* at)
{
    switch (field.kind) {
    case Kind::kScalar:
        return ScalarJson(field.type, at);
    case Kind::kArray: {
        ordered_json values = ordered_json::array();
        for (size_t i = 0; i < field.maxCount; ++i) {
            values.push_back(ScalarJson(field.type, at + i * Info(field.type).size));
        }
        return values;
    }
    case Kind::kObject: {
        const uint8_t* const nested[2] = {at, at};
        return TableJson(*field.table, nested);
    }
    case Kind::kObjectArray: {
        // Up to the last element that holds anything: the parser zero-fills the rest.
        size_t count = field.maxCount;
        while (count > 0 && AllZero(at + (count - 1) * field.stride, field.stride)) {
            --count;
        }
        ordered_json elements = ordered_json::array();
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* const nested[2] = {at + i * field.stride, at + i * field.stride};
            elements.push_back(TableJson(*field.table, nested));
        }
        return elements;
    }
    }
    return nullptr;
}

// Writes derived fields like any other. When the text is parsed again they count as given, so the
// stored values are kept instead of being computed anew.
ordered_json TableJson(const Table& table, const uint8_t* const bases[2])
{
    ordered_json object = ordered_json::object();
    for (size_t i = 0; i < table.count; ++i) {
        const Field& field = table.fields[i];
        object[field.name] = FieldJson(field, bases[field.base == Base::kCommon ? 0 : 1] + field.offset);
    }
    return object;
}

} // namespace

// Starts from fresh records, so nothing of an earlier scene carries over. After an error the
// records may be partly filled and should not be used. Messages start with `label`, and field
// errors keep the code they were given.
Status ParseScene(const std::string& text, const std::string& label, HostRecords& records)
{
    records = HostRecords();
    // nlohmann's lexer ends the input at a NUL byte, so whatever follows one would go unread.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        return Status::Error(ExitCode::kJson, label + ": malformed JSON: a NUL byte at offset " + std::to_string(nul) +
                                                  " (a scene is text)");
    }
    json document;
    std::string syntaxError;
    DomWithError sax(document, syntaxError);
    // sax_parse is strict by default: text after the closing brace and comments are syntax errors.
    if (!json::sax_parse(text, &sax) || !syntaxError.empty()) {
        return Status::Error(ExitCode::kJson, label + ": malformed JSON: " + syntaxError);
    }
    // Taken after the reset above, as the addresses belong to the new records.
    uint8_t* const bases[2] = {reinterpret_cast<uint8_t*>(records.common.get()),
                               reinterpret_cast<uint8_t*>(&records.Frame())};
    ApplyDefaults(kSceneTable, bases, 0);
    Walk walk;
    Status s = ReadObject(kSceneTable, document, bases, "", walk);
    if (!s.ok()) {
        return Status::Error(s.code, label + ": " + s.message);
    }
    // Reported only when all known fields were valid. A misspelt name fails the scene, since
    // otherwise its default would be used unnoticed.
    if (!walk.unknown.empty()) {
        return Status::Error(ExitCode::kField,
                             label + ": unknown field" + (walk.unknown.size() > 1 ? "s " : " ") + Joined(walk.unknown));
    }
    ApplyDerivedDefaults(walk.given, records);
    return Status::Ok();
}

Status LoadScene(const std::string& path, HostRecords& records)
{
    return ReadAndParse(path, "scene", ParseScene, records);
}

// Resolves a dotted path to the limits of one numeric field and fills `field` only on success. For
// baseAe.aeSyncRatio the first round moves into the object's table and the second finds an f32,
// for which `isFloat` is set and both limits are 0. Array elements cannot be addressed: blocks is
// refused as an array, and blocks[0].ySum as an unknown field.
Status FindNumberField(const std::string& path, NumberField& field)
{
    const Table* table = &kSceneTable;
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        const std::string name = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const Field* f = Find(*table, name);
        // A scalar followed by a dot, as in iso.x, has nothing beneath it and is reported like an
        // unknown name.
        if (f == nullptr || (f->kind == Kind::kScalar && dot != std::string::npos)) {
            return FieldError(path, "is no scene field");
        }
        if (f->kind == Kind::kObject && dot != std::string::npos) {
            table = f->table;
            start = dot + 1;
            continue;
        }
        if (f->kind != Kind::kScalar) {
            return FieldError(path,
                              f->kind == Kind::kObject ? "is an object, not a number" : "is an array, not a number");
        }
        if (f->type == Type::kName) {
            return FieldError(path, "is a name, not a number");
        }
        const TypeInfo& info = Info(f->type);
        field.isFloat = f->type == Type::kF32;
        field.lo = info.lo;
        field.hi = info.hi;
        field.type = info.name;
        return Status::Ok();
    }
}

std::string SceneText(const HostRecords& records)
{
    const uint8_t* const bases[2] = {reinterpret_cast<const uint8_t*>(records.common.get()),
                                     reinterpret_cast<const uint8_t*>(&records.Frame())};
    const ordered_json doc = TableJson(kSceneTable, bases);
    // Indent -1 puts a value on a single line. The replace handler matters for names holding bytes
    // that are not valid UTF-8: the default handler would throw, this one writes a replacement
    // character.
    const auto compact = [](const ordered_json& v) {
        return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    };
    // One field per line, and one line per element of an array of objects (the blocks, the faces):
    // a 256-bin histogram stays one line to read past, a block one line to edit.
    std::string out = "{\n";
    size_t field = 0;
    for (auto it = doc.begin(); it != doc.end(); ++it, ++field) {
        const ordered_json& v = it.value();
        out += "  " + compact(it.key()) + ": ";
        // The empty test comes first because front() needs an element; an empty list is printed as
        // [] by the other branch.
        if (v.is_array() && !v.empty() && v.front().is_object()) {
            out += "[\n";
            for (size_t i = 0; i < v.size(); ++i) {
                out += "    " + compact(v[i]) + (i + 1 < v.size() ? ",\n" : "\n");
            }
            out += "  ]";
        } else {
            out += compact(v);
        }
        // `field` counts along with the iterator so that the last field gets no comma, which JSON
        // does not allow before the closing brace.
        out += field + 1 < doc.size() ? ",\n" : "\n";
    }
    return out + "}\n";
}

std::string DescribeSceneFields()
{
    std::string out;
    Describe(kSceneTable, "", out);
    return out;
}

} // namespace qelvoae
