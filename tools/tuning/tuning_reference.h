// The tuning reference generated from the key tables: a key list for the tuning engineers and an
// example tuning file. Shared by the generator and the test that keeps the checked-in copies current.
#ifndef QAE_TOOLS_TUNING_REFERENCE_H
#define QAE_TOOLS_TUNING_REFERENCE_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "QelvoAeParameters.h"

namespace tuning_reference {

// Shortest text that reads back as the same float.
inline std::string FormatFloat(float v)
{
    char buf[64];
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof(buf), "%.*g", precision, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) {
            break;
        }
    }
    return buf;
}

inline std::string FormatInt(int32_t v)
{
    return std::to_string(v);
}

inline bool IsFloat(const ParamKey& k)
{
    return k.kind == ParamKind::FLOAT_LIST;
}

inline bool IsTable(const ParamKey& k)
{
    return k.kind == ParamKind::TABLE_ROWS || k.kind == ParamKind::COUNTED_ROWS;
}

inline std::string KeyText(const ParamSection& s, const ParamKey& k)
{
    const std::string key = std::string(s.path) + k.name;
    return k.kind == ParamKind::INDEXED || IsTable(k) ? key + "<n>" : key;
}

inline std::string CountText(const ParamKey& k)
{
    switch (k.kind) {
    case ParamKind::SCALAR:
    case ParamKind::CLAMPED_SCALAR:
        return "1";
    case ParamKind::INT_LIST:
    case ParamKind::FLOAT_LIST:
        return k.count == k.held ? FormatInt(k.count)
                                 : FormatInt(k.count) + " (member holds " + FormatInt(k.held) + ")";
    case ParamKind::TABLE_ROWS:
        return FormatInt(k.held) + " rows (n = 0.." + FormatInt(k.held - 1) + ") of " + FormatInt(k.count);
    case ParamKind::COUNTED_ROWS:
        return "AlgoTagNum rows (n = 0..AlgoTagNum-1, at most 15; member holds " + FormatInt(k.held) + ") of " +
               FormatInt(k.count);
    case ParamKind::INDEXED:
        return FormatInt(k.held) + " keys (n = 0.." + FormatInt(k.held - 1) + ")";
    }
    return "";
}

inline std::string BuiltinListText(const ParamKey& k)
{
    std::string text;
    for (int32_t i = 0; i < k.held; ++i) {
        const double v = k.start + k.step * i;
        text += (i == 0 ? "" : " ") +
                (IsFloat(k) ? FormatFloat(static_cast<float>(v)) : FormatInt(static_cast<int32_t>(v)));
    }
    return text;
}

// What a full load leaves when the key is missing: the loader's default after the clamp. The
// built-in value written before loading survives only the simple load, which does not read the key.
inline std::string ClampedDefaultText(const ParamKey& k)
{
    const int32_t loaded = k.dflt < k.lo ? k.lo : (k.dflt > k.hi ? k.hi : k.dflt);
    return FormatInt(loaded) + " (missing key: loader default " + FormatInt(k.dflt) + " clamped to " + FormatInt(k.lo) +
           ".." + FormatInt(k.hi) + "; " + FormatInt(static_cast<int32_t>(k.start)) + " after a simple load)";
}

inline std::string DefaultText(const ParamKey& k)
{
    switch (k.kind) {
    case ParamKind::SCALAR:
        return FormatInt(k.dflt);
    case ParamKind::CLAMPED_SCALAR:
        return ClampedDefaultText(k);
    case ParamKind::INT_LIST:
    case ParamKind::FLOAT_LIST:
        return k.hasBuiltin ? BuiltinListText(k) : "none (0)";
    case ParamKind::TABLE_ROWS:
    case ParamKind::COUNTED_ROWS:
        return FormatInt(static_cast<int32_t>(k.start)) + " in every cell";
    case ParamKind::INDEXED:
        return FormatInt(k.dflt) + " per entry";
    }
    return "";
}

// The rule `qelvoae check-tuning` holds the key's values to.
inline const char* CheckText(ParamCheck check)
{
    switch (check) {
    case ParamCheck::NONE:
        return "";
    case ParamCheck::POSITIVE:
        return "> 0";
    case ParamCheck::RISING:
        return "rising";
    case ParamCheck::FALLING:
        return "falling";
    case ParamCheck::FRAME_SLOTS:
        return "cells 0..5";
    }
    return "";
}

inline std::string BoundText(double v, bool isFloat)
{
    return isFloat ? FormatFloat(static_cast<float>(v)) : FormatInt(static_cast<int32_t>(v));
}

// The key's physical range, if it has one: "1..254 (error)".
inline std::string RangeText(const ParamKey& k)
{
    size_t count = 0;
    const ParamRange* ranges = GetParamRanges(count);
    for (size_t i = 0; i < count; ++i) {
        if (std::string(ranges[i].name) == k.name) {
            return BoundText(ranges[i].lo, IsFloat(k)) + ".." + BoundText(ranges[i].hi, IsFloat(k)) +
                   (ranges[i].severity == RangeSeverity::ERROR ? " (error)" : " (warning)");
        }
    }
    return "";
}

// Both checks of a key, separated where it has both.
inline std::string ChecksText(const ParamKey& k)
{
    const std::string check = CheckText(k.check);
    const std::string range = RangeText(k);
    return check + (!check.empty() && !range.empty() ? ", " : "") + range;
}

// Markdown key list: one table per loader, in load order.
inline std::string TuningKeysMarkdown()
{
    std::string md =
        "# Tuning keys\n\n"
        "Generated from jni/source/QelvoAeParamTable.h by tools/tuning/gen_tuning_docs.cpp; do not edit.\n\n"
        "Every key is an element under the root `AEConfig`; its member in the context bears the key's\n"
        "last element as its name. Type I is a 32-bit signed integer, F a 32-bit float.\n\n"
        "- A missing scalar takes the default shown.\n"
        "- A missing or short list keeps its built-in values (shown as the default) where the file\n"
        "  supplies none, and logs \"bool value is false\" once per missing list key.\n"
        "- Table rows and indexed entries append the decimal index n to the key; a missing row keeps\n"
        "  its built-in cells silently, a missing indexed entry takes the default.\n"
        "- The simple load (manual-exposure refresh) reads only CameraID, aeMinISO, MaxISOForQae,\n"
        "  AGainRatio, AGain, MinExpoMainBayer, EvLongShdrMax, AirawLongMaxISO, MEFLongFrmTimeMax,\n"
        "  SportsCapLongFrmTimeHigh and SportsCapLongFrmTimeMid.\n\n"
        "Units: 1/1000 EV (thousandths of an EV), EV (whole EVs), us (microseconds), ISO, luma (0 to 255),\n"
        "luma bin (histogram bin 0 to 255), LV (the ISP's light-value units), degree (sensor temperature),\n"
        "flag (0 off, otherwise on), - (a plain number, ratio or switch value).\n\n"
        "Check: what the code reading the key assumes, enforced by `qelvoae check-tuning`: > 0 (a divisor\n"
        "or an exposure time), rising or falling (the keys of a look-up, equal neighbours allowed), cells\n"
        "0..5 (main-frame slots up to the first negative cell); lo..hi, the range with a physical meaning\n"
        "every value the file gives must keep: an error where the code misbehaves outside it, else a\n"
        "warning. `docs/qelvoae-tool.md` lists the rules across keys; `docs/qelvoae-tuning.xsd` holds the\n"
        "keys, types and ranges as an XML Schema.\n";
    size_t sectionCount = 0;
    const ParamSection* sections = GetParamSections(sectionCount);
    for (size_t s = 0; s < sectionCount; ++s) {
        md += std::string("\n## ") + sections[s].path + " (" + sections[s].loader + ")\n\n";
        md += "| Key | Type | Count | Default | Unit | Check | Description |\n|---|---|---|---|---|---|---|\n";
        for (size_t n = 0; n < sections[s].keyCount; ++n) {
            const ParamKey& k = sections[s].keys[n];
            md += "| `" + KeyText(sections[s], k) + "` | " + (IsFloat(k) ? "F" : "I") + " | " + CountText(k) + " | " +
                  DefaultText(k) + " | " + k.unit + " | " + ChecksText(k) + " | " + k.desc + " |\n";
        }
    }
    return md;
}

inline std::string ElementText(const std::string& indent, const std::string& name, const std::string& value)
{
    return indent + "<" + name + ">" + value + "</" + name + ">\n";
}

inline std::string IntsText(const int32_t* values, int32_t count)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : " ") + FormatInt(values[i]);
    }
    return text;
}

inline std::string KeyElements(QelvoAe& ctx, const ParamKey& k)
{
    const std::string indent = "        ";
    std::string xml;
    switch (k.kind) {
    case ParamKind::SCALAR:
    case ParamKind::CLAMPED_SCALAR:
        return ElementText(indent, k.name, FormatInt(*k.ints(ctx, 0)));
    case ParamKind::INT_LIST:
        return ElementText(indent, k.name, IntsText(k.ints(ctx, 0), k.count));
    case ParamKind::FLOAT_LIST: {
        std::string text;
        for (int32_t i = 0; i < k.count; ++i) {
            text += (i == 0 ? "" : " ") + FormatFloat(k.floats(ctx)[i]);
        }
        return ElementText(indent, k.name, text);
    }
    case ParamKind::TABLE_ROWS:
    case ParamKind::COUNTED_ROWS: {
        const int32_t rows = k.kind == ParamKind::COUNTED_ROWS ? k.rowCount(ctx) : k.held;
        for (int32_t r = 0; r < rows && r < k.held; ++r) {
            xml += ElementText(indent, k.name + FormatInt(r), IntsText(k.ints(ctx, r), k.count));
        }
        return xml;
    }
    case ParamKind::INDEXED:
        for (int32_t i = 0; i < k.held; ++i) {
            xml += ElementText(indent, k.name + FormatInt(i), FormatInt(*k.ints(ctx, i)));
        }
        return xml;
    }
    return xml;
}

// Section element name of "/AEConfig/<name>/".
inline std::string SectionName(const char* path)
{
    const std::string p(path);
    const size_t begin = p.find('/', 1) + 1;
    return p.substr(begin, p.size() - 1 - begin);
}

// Every key table with its section element; key tables sharing one come one after the other, and
// `opens` and `closes` mark the first and the last of them.
template <typename Visit> void ForEachSectionElement(Visit visit)
{
    size_t count = 0;
    const ParamSection* sections = GetParamSections(count);
    for (size_t s = 0; s < count; ++s) {
        const std::string name = SectionName(sections[s].path);
        visit(name, sections[s], s == 0 || name != SectionName(sections[s - 1].path),
              s + 1 == count || name != SectionName(sections[s + 1].path));
    }
}

// A tuning file that sets every key to the value `ctx` holds. Key tables sharing a section element
// are written into one element: lookups take the first element of a name only.
inline std::string TuningFileXml(QelvoAe& ctx)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!-- Every key at the value an empty AEConfig leaves it at once initialised.\n"
                      "     Generated by tools/tuning/gen_tuning_docs.cpp; see docs/tuning-keys.md. -->\n"
                      "<AEConfig>\n";
    ForEachSectionElement([&](const std::string& name, const ParamSection& section, bool opens, bool closes) {
        xml += opens ? "    <" + name + ">\n" : "";
        for (size_t n = 0; n < section.keyCount; ++n) {
            xml += KeyElements(ctx, section.keys[n]);
        }
        xml += closes ? "    </" + name + ">\n" : "";
    });
    return xml + "</AEConfig>\n";
}

// ---- the XML Schema of a tuning file

// The range a key's values must keep in the schema: its physical range, or above 0 for a divisor.
inline bool SchemaBounds(const ParamKey& k, double& lo, double& hi)
{
    size_t count = 0;
    const ParamRange* ranges = GetParamRanges(count);
    for (size_t i = 0; i < count; ++i) {
        if (std::string(ranges[i].name) == k.name) {
            lo = ranges[i].lo;
            hi = ranges[i].hi;
            return true;
        }
    }
    if (k.kind == ParamKind::CLAMPED_SCALAR) {
        lo = k.lo;
        hi = k.hi;
        return true;
    }
    if (k.check == ParamCheck::POSITIVE) {
        lo = IsFloat(k) ? 0 : 1;
        hi = IsFloat(k) ? 3.4e38 : 2147483647.0;
        return true;
    }
    return false;
}

// A value of the key: xs:int or xs:float within its bounds.
inline std::string SchemaValueType(const ParamKey& k, const std::string& indent)
{
    const char* base = IsFloat(k) ? "xs:float" : "xs:int";
    double lo = 0;
    double hi = 0;
    if (!SchemaBounds(k, lo, hi)) {
        return indent + "<xs:restriction base=\"" + base + "\"/>\n";
    }
    return indent + "<xs:restriction base=\"" + base + "\">\n" + indent + "  <xs:minInclusive value=\"" +
           BoundText(lo, IsFloat(k)) + "\"/>\n" + indent + "  <xs:maxInclusive value=\"" + BoundText(hi, IsFloat(k)) +
           "\"/>\n" + indent + "</xs:restriction>\n";
}

// One simple type per key: a value, or a white-space separated list of 1 to count values.
inline std::string SchemaKeyType(const ParamKey& k)
{
    std::string xsd = "  <xs:simpleType name=\"" + std::string(k.name) + "\">\n";
    if (k.kind == ParamKind::SCALAR || k.kind == ParamKind::CLAMPED_SCALAR || k.kind == ParamKind::INDEXED) {
        return xsd + SchemaValueType(k, "    ") + "  </xs:simpleType>\n";
    }
    xsd += "    <xs:restriction>\n      <xs:simpleType>\n        <xs:list>\n          <xs:simpleType>\n";
    xsd += SchemaValueType(k, "            ");
    xsd += "          </xs:simpleType>\n        </xs:list>\n      </xs:simpleType>\n";
    xsd += "      <xs:minLength value=\"1\"/>\n      <xs:maxLength value=\"" + FormatInt(k.count) + "\"/>\n";
    return xsd + "    </xs:restriction>\n  </xs:simpleType>\n";
}

// The elements of a key: one, or one per row or entry (the name with its index).
inline std::string SchemaKeyElements(const ParamKey& k)
{
    const std::string type = "\" type=\"" + std::string(k.name) + "\" minOccurs=\"0\"/>\n";
    if (k.kind != ParamKind::INDEXED && !IsTable(k)) {
        return "              <xs:element name=\"" + std::string(k.name) + type;
    }
    std::string xsd;
    for (int32_t i = 0; i < k.held; ++i) {
        xsd += "              <xs:element name=\"" + std::string(k.name) + FormatInt(i) + type;
    }
    return xsd;
}

// Every key of the key tables, its type and its range: editors and `xmllint --schema` check a file
// while it is written. Each section and each key at most once, in any order, as the library reads
// only the first of a name.
inline std::string TuningSchemaXsd()
{
    std::string types;
    std::string sectionsXsd;
    ForEachSectionElement([&](const std::string& name, const ParamSection& section, bool opens, bool closes) {
        sectionsXsd += opens ? "        <xs:element name=\"" + name +
                                   "\" minOccurs=\"0\">\n          <xs:complexType>\n            <xs:all>\n"
                             : "";
        for (size_t n = 0; n < section.keyCount; ++n) {
            types += SchemaKeyType(section.keys[n]);
            sectionsXsd += SchemaKeyElements(section.keys[n]);
        }
        sectionsXsd += closes ? "            </xs:all>\n          </xs:complexType>\n        </xs:element>\n" : "";
    });
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!-- The keys, types and ranges of a tuning file. Generated from jni/source/QelvoAeParamTable.h by\n"
           "     tools/tuning/gen_tuning_docs.cpp; do not edit. A file is checked by xmllint with the options\n"
           "     noout and schema docs/qelvoae-tuning.xsd. -->\n"
           "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
           "  <xs:element name=\"AEConfig\">\n    <xs:complexType>\n      <xs:all>\n" +
           sectionsXsd + "      </xs:all>\n    </xs:complexType>\n  </xs:element>\n" + types + "</xs:schema>\n";
}

} // namespace tuning_reference

#endif
