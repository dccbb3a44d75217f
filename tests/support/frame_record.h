// Writing and comparing the frame records (EVCompISOExpoTime) of an output record.
#ifndef QAE_TEST_FRAME_RECORD_H
#define QAE_TEST_FRAME_RECORD_H

#include <cstdint>
#include <ostream>

#include "QelvoAEV2.h"

namespace qae_test {

// The exposure of one frame, comparable and printable in an assertion.
struct Expo {
    int32_t iso;
    int32_t expoTime;
    int32_t evComp;
};

inline bool operator==(const Expo& a, const Expo& b)
{
    return a.iso == b.iso && a.expoTime == b.expoTime && a.evComp == b.evComp;
}

inline std::ostream& operator<<(std::ostream& os, const Expo& e)
{
    return os << "{iso " << e.iso << ", expo " << e.expoTime << ", ev " << e.evComp << "}";
}

inline Expo Of(const EVCompISOExpoTime& f)
{
    return {f.iso, f.expoTime, f.evComp};
}

inline void Put(EVCompISOExpoTime& f, int32_t type, int32_t ev, int32_t iso, int32_t expo)
{
    f.frameType = type;
    f.evComp = ev;
    f.iso = iso;
    f.expoTime = expo;
}

// The statistics record is byte-packed: its fields are read by value, never bound to references.
inline int32_t Field(int32_t v)
{
    return v;
}

} // namespace qae_test

#endif
