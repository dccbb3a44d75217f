// A manual refresh of three frames (extra-short, normal, long) with its own host arrays.
#ifndef QAE_TEST_REFRESH_HOST_H
#define QAE_TEST_REFRESH_HOST_H

#include <cstdint>
#include <cstring>

#include "QelvoAEV2.h"

struct RefreshHost {
    uint16_t iso[3] = {100, 100, 100};
    uint32_t expo[3] = {20000, 20000, 20000};
    int32_t types[3] = {SUPER_SHORT_FRAME, NORMAL_FRAME, LONG_FRAME};
    int32_t ev[16] = {};
    ManualAEParamsIps2QaeT rec{};

    explicit RefreshHost(const char* tuning)
    {
        rec.isoZslRef = 200;
        rec.expoTimeZslRef = 20000;
        rec.isoBase = 100;
        rec.expoTimeBase = 20000;
        rec.isoArray = iso;
        rec.expoTimeArray = expo;
        rec.frameTypeArray = types;
        rec.evArray = ev;
        rec.aeCount[0] = 3;
        rec.frameCount = 3;
        rec.expoMin = 100;
        std::strncpy(rec.configPath, tuning, sizeof(rec.configPath) - 1);
    }
    RefreshHost(const RefreshHost&) = delete; // the record points into the object
    RefreshHost& operator=(const RefreshHost&) = delete;
};

#endif
