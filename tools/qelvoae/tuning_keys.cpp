/*
 * Turns the library's key table into constant arrays at compile time and hands them out for
 * walking. Each section of QAE_SECTIONS is expanded twice: once into its own KeyDef array, then
 * into a SectionDef that pairs the section's path with that array and its length. The arrays have
 * static storage, so the pointers returned here stay valid for the whole run.
 */
#include "tuning_keys.h"

#include <iterator>

#include "tuning_check.h"

namespace qelvoae {

namespace {

constexpr KeyDef Def(const char* name, KeyKind kind, int32_t held, int32_t count, int32_t dflt, bool hasBuiltin,
                     double start, double step, ParamCheck check)
{
    // Positional, so the order must follow KeyDef's fields; the two zeros are lo and hi, which
    // only clamped keys use.
    return {name, kind, held, count, dflt, 0, 0, hasBuiltin, start, step, check, nullptr};
}

constexpr KeyDef ClampedDef(const char* name, int32_t dflt, int32_t lo, int32_t hi, int32_t builtin, ParamCheck check)
{
    // The built-in value travels in start, with step 0.
    return {name, KeyKind::kClamped, 1, 1, dflt, lo, hi, true, double(builtin), 0.0, check, nullptr};
}

constexpr KeyDef CountedRowsDef(const char* name, int32_t rows, int32_t cols, const char* rowCountKey, int32_t cell,
                                ParamCheck check)
{
    return {name, KeyKind::kCountedRows, rows, cols, 0, 0, 0, true, double(cell), 0.0, check, rowCountKey};
}

// Every entry macro ends in a comma, so a section's entries join into one initializer list; unit
// and desc are dropped. A kind without its own QCK_ macro does not compile.
#define QCK_S(name, dflt, unit, check, desc) Def(#name, KeyKind::kScalar, 1, 1, dflt, false, 0, 0, ParamCheck::check),
#define QCK_SC(name, dflt, lo, hi, builtin, unit, check, desc)                                                         \
    ClampedDef(#name, dflt, lo, hi, builtin, ParamCheck::check),
#define QCK_LI(name, held, count, start, step, unit, check, desc)                                                      \
    Def(#name, KeyKind::kIntList, held, count, 0, true, start, step, ParamCheck::check),
#define QCK_LN(name, held, count, unit, check, desc)                                                                   \
    Def(#name, KeyKind::kIntList, held, count, 0, false, 0, 0, ParamCheck::check),
#define QCK_LF(name, held, count, start, step, unit, check, desc)                                                      \
    Def(#name, KeyKind::kFloatList, held, count, 0, true, start, step, ParamCheck::check),
#define QCK_T(name, rows, cols, cell, unit, check, desc)                                                               \
    Def(#name, KeyKind::kRows, rows, cols, 0, true, cell, 0, ParamCheck::check),
#define QCK_TN(name, rows, cols, rowCount, cell, unit, check, desc)                                                    \
    CountedRowsDef(#name, rows, cols, #rowCount, cell, ParamCheck::check),
// The entry count goes into held, because each indexed key holds a single value.
#define QCK_IX(name, count, dflt, unit, check, desc)                                                                   \
    Def(#name, KeyKind::kIndexed, count, 1, dflt, false, 0, 0, ParamCheck::check),
#define QCK_KEY(kind, ...) QCK_##kind(__VA_ARGS__)

// The array name is built from id, so ids must differ even where sections share a path.
#define QCK_SECTION_KEYS(id, path, loader, keys) constexpr KeyDef k##id##_KEYS[] = {keys(QCK_KEY)};
QAE_SECTIONS(QCK_SECTION_KEYS)

#define QCK_SECTION(id, path, loader, keys) {path, k##id##_KEYS, std::size(k##id##_KEYS)},
constexpr SectionDef kSections[] = {QAE_SECTIONS(QCK_SECTION)};

} // namespace

const SectionDef* TuningSections(size_t& count)
{
    count = std::size(kSections);
    return kSections;
}

size_t TuningKeyCount(size_t& sections)
{
    size_t keys = 0;
    for (const SectionDef& section : kSections) {
        // A table or indexed array counts once, however many numbered elements it spans.
        keys += section.keyCount;
    }
    sections = std::size(kSections);
    return keys;
}

std::string SectionElement(const SectionDef& section)
{
    const std::string path(section.path);
    // Needs a leading and a trailing slash: in "/AEConfig/Global/" the second slash is at 9, so
    // begin is 10 and 17 - 1 - 10 = 6 characters remain.
    const size_t begin = path.find('/', 1) + 1;
    return path.substr(begin, path.size() - 1 - begin);
}

} // namespace qelvoae
