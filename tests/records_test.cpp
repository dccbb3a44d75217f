// Host records seen from C++: the zero-filling constructors and the array stride.
#include <cstring>
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "QelvoAEV2.h"
#include "QelvoAeTypes.h"

namespace {

// Constructs T over storage pre-filled with a pattern and reports whether every byte became zero.
template <typename T> bool ConstructsZeroed()
{
    std::unique_ptr<unsigned char[]> storage(new unsigned char[sizeof(T)]);
    std::memset(storage.get(), 0xA5, sizeof(T));
    T* obj = new (storage.get()) T();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(obj);
    bool zero = true;
    for (size_t i = 0; i < sizeof(T) && zero; ++i) {
        zero = bytes[i] == 0;
    }
    obj->~T();
    return zero;
}

TEST(RecordsTest, ConstructorsZeroFill)
{
    EXPECT_TRUE(ConstructsZeroed<AeFaceInfo>());
    EXPECT_TRUE(ConstructsZeroed<AeStatistics>());
    EXPECT_TRUE(ConstructsZeroed<AeHdrpStat>());
}

TEST(RecordsTest, FrameArrayStrideMatchesTheHost)
{
    std::unique_ptr<FrameInParamT[]> frames(new FrameInParamT[2]());
    const auto* base = reinterpret_cast<const unsigned char*>(&frames[0]);
    const auto* second = reinterpret_cast<const unsigned char*>(&frames[1]);
    EXPECT_EQ(second - base, 218040);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&frames[1].iso) - base, 218040 + 53152);
}

} // namespace
