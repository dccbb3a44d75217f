// Tuning parameters of the context, one member per XML key.
//
// Every key is described exactly once below. Each section list is an X-macro: it is expanded
// once into the member declarations of struct QelvoAe and once into the key tables that the
// loaders, the built-in defaults and the tuning reference walk, in the order given here.
//
// Entry kinds (the first argument of X):
//   S  (name, default, unit)                        scalar, GetInteger with the default
//   SC (name, default, lo, hi, builtin, unit)       scalar clamped to [lo, hi] after reading
//   LI (name, held, count, start, step, unit)       int list, built-in start + step * i
//   LF (name, held, count, start, step, unit)       float list, built-in start + step * i
//   LN (name, held, count, unit)                    int list without built-in value (stays zero)
//   T  (name, rows, cols, cell, unit)               int table, one list key per row (name + row)
//   TN (name, rows, cols, rowCount, cell, unit)     as T, only rows below member rowCount are read
//   IX (name, count, default, unit)                 int array, one GetInteger key per entry
//                                                   (name + index), read index-major across the
//                                                   IX entries of a section
// `held` is the number of entries the member holds, `count` the number of values read.
#ifndef QELVO_AE_PARAM_TABLE_H
#define QELVO_AE_PARAM_TABLE_H

#include <cstdint>

#define QAE_KEYS_GLOBAL(X)                                                                                             \
    X(S, ProductName, 230003, "-")                                                                                     \
    X(S, CameraID, 0, "-")                                                                                             \
    X(S, isOpenAwb, 0, "flag")                                                                                         \
    X(S, isOpenExpoPreset, 1, "flag")                                                                                  \
    X(S, isOpenBandingCheck, 1, "flag")                                                                                \
    X(S, isFixedSeamlessRatio, 0, "flag")                                                                              \
    X(S, callQAEForEllip, 1, "flag")                                                                                   \
    X(S, callQAEForAiraw, 1, "flag")                                                                                   \
    X(S, callQAEForShdr, 1, "flag")                                                                                    \
    X(S, callQAEForOzMoon, 1, "flag")

#define QAE_KEYS_RHDR(X)                                                                                               \
    X(S, RHDRyuvOverRatioWeight, 0, "-")                                                                               \
    X(S, RHDRYuvRawOverTh1, 10, "-")                                                                                   \
    X(S, RHDRYuvRawOverTh2, 100, "-")                                                                                  \
    X(S, BandingCheckTag, 0, "-")                                                                                      \
    X(S, BandingLuma1, 20, "luma")                                                                                     \
    X(S, BandingLuma2, 30, "luma")                                                                                     \
    X(S, BandingRowDepth1, 10, "-")                                                                                    \
    X(S, BandingRowDepth2, 30, "-")                                                                                    \
    X(S, BandingRowDepthTh, 80, "-")                                                                                   \
    X(S, ByPassFlkCheckDepthTh, 45, "-")                                                                               \
    X(S, UnderExpoBinTh, 25, "luma bin")

#define QAE_KEYS_EXPO_TABLE(X)                                                                                         \
    X(IX, RHDRISOTable50HZ, 20, 100, "ISO")                                                                            \
    X(IX, RHDRExpoTable50HZ, 20, 10000, "us")                                                                          \
    X(IX, RHDRISOTable60HZ, 20, 100, "ISO")                                                                            \
    X(IX, RHDRExpoTable60HZ, 20, 10000, "us")                                                                          \
    X(IX, RHDRISOTable50HZNew, 20, 100, "ISO")                                                                         \
    X(IX, RHDRExpoTable50HZNew, 20, 10000, "us")                                                                       \
    X(IX, RHDRISOTable60HZNew, 20, 100, "ISO")                                                                         \
    X(IX, RHDRExpoTable60HZNew, 20, 10000, "us")

#define QAE_KEYS_AIRAW(X)                                                                                              \
    X(S, AirawShortExpoEV, -4000, "1/1000 EV")                                                                         \
    X(S, AirawShortExpoEVFace, -4000, "1/1000 EV")                                                                     \
    X(S, RHDRlongExpoEV1, 3000, "1/1000 EV")                                                                           \
    X(S, RHDRshortExpoEllip, -3000, "1/1000 EV")                                                                       \
    X(S, EvShortBroadValue, -6000, "1/1000 EV")                                                                        \
    X(S, EvShortNarrowValue, -4500, "1/1000 EV")                                                                       \
    X(S, EvLongShdrMax, 3000, "1/1000 EV")                                                                             \
    X(S, EvShdrMax, 8000, "1/1000 EV")                                                                                 \
    X(S, OzMoonLongExpoEV, 3000, "1/1000 EV")                                                                          \
    X(S, OzMoonShortExpoEV, -4000, "1/1000 EV")                                                                        \
    X(S, AGainRatio, 6, "-")                                                                                           \
    X(S, AGain, 800, "-")                                                                                              \
    X(S, AirawLongMaxISO, 1600, "ISO")                                                                                 \
    X(S, FaceAddEvLvTh, 999, "LV")                                                                                     \
    X(S, IsMainQuadNeedFaceEv, 1, "flag")                                                                              \
    X(S, FaceAddEvMin, -7000, "1/1000 EV")                                                                             \
    X(S, AirawExpoMinSub, 100, "us")                                                                                   \
    X(S, SeamlessRatioMainR, 100, "-")                                                                                 \
    X(S, SeamlessRatioHighRes, 68, "-")                                                                                \
    X(S, MinExpoMainQuad, 77, "us")                                                                                    \
    X(S, MinExpoMainBayer, -1, "us")                                                                                   \
    X(S, MEFLongFrmTimeMax, 250000, "us")                                                                              \
    X(S, IslongExpoClip, 0, "flag")                                                                                    \
    X(S, LongExpoClip, 200000, "us")                                                                                   \
    X(S, OzMoonLongFrmTimeMax, 250000, "us")                                                                           \
    X(S, MEFNorFrmTimeMain, 60000, "us")                                                                               \
    X(S, SportsCapLongFrmTimeHigh, 100000, "us")                                                                       \
    X(S, SportsCapLongFrmTimeMid, 30000, "us")                                                                         \
    X(S, SunSetUseQelvoAE, 0, "flag")                                                                                  \
    X(S, ChOverTh, 254, "-")                                                                                           \
    X(S, ChOverGTh, 220, "-")                                                                                          \
    X(S, ChOverBTh, 220, "-")                                                                                          \
    X(S, ChOverMinTh, 210, "-")                                                                                        \
    X(S, ChOverMinStaggerTh, 10, "-")                                                                                  \
    X(S, ChOverLiteTh, 254, "-")                                                                                       \
    X(S, ChOverGLiteTh, 220, "-")                                                                                      \
    X(S, ChOverBLiteTh, 220, "-")                                                                                      \
    X(S, ChOverMinLiteTh, 210, "-")                                                                                    \
    X(S, ChOverMinStaggerLiteTh, 10, "-")                                                                              \
    X(S, RedProtectLvTh, 999, "LV")                                                                                    \
    X(S, RedProtectDrTh, 999, "-")                                                                                     \
    X(S, StaggerLiteEFrameEvMin, -3000, "1/1000 EV")                                                                   \
    X(S, NormalLiteEFrameEvMin, -3000, "1/1000 EV")                                                                    \
    X(S, LiteLongFrameEvMax, 500, "1/1000 EV")                                                                         \
    X(S, RedOverExpoAddFlag, 1, "flag")                                                                                \
    X(S, RedOverExpoRoundFlag, 1, "flag")                                                                              \
    X(S, StaggerShortDecreaseExpo, 1, "flag")                                                                          \
    X(S, FoodUseQelvoAE, 0, "flag")                                                                                    \
    X(S, FoodStaggerMaxEv, -2500, "1/1000 EV")                                                                         \
    X(S, FoodNormalMaxEv, -2500, "1/1000 EV")

#define QAE_KEYS_AIRAW_EV(X)                                                                                           \
    X(LN, RHDRISOTable50HZExtraLong, 20, 9, "ISO")                                                                     \
    X(LN, RHDRExpoTable50HZExtraLong, 20, 9, "us")                                                                     \
    X(LN, RHDRISOTable60HZExtraLong, 20, 9, "ISO")                                                                     \
    X(LN, RHDRExpoTable60HZExtraLong, 20, 9, "us")                                                                     \
    X(LI, RHDROverExpoScaleLong, 6, 6, 0, 80, "-")                                                                     \
    X(LI, RHDRUnderExpoScaleLong, 6, 6, 0, 80, "-")                                                                    \
    X(LI, RHDROverExpoScaleShort, 7, 7, 0, 60, "-")                                                                    \
    X(LI, RHDRUnderExpoScaleShort, 7, 7, 0, 60, "-")                                                                   \
    X(LI, OzMoonOverExpoScaleShort, 7, 7, 0, 60, "-")                                                                  \
    X(LI, OzMoonUnderExpoScaleShort, 7, 7, 0, 60, "-")                                                                 \
    X(LI, DrList, 8, 8, 600, 0, "-")                                                                                   \
    X(LF, DrWeightList, 8, 8, 0.8, 0, "-")                                                                             \
    X(LI, DrListStagger, 8, 8, 600, 0, "-")                                                                            \
    X(LF, DrWeightListStagger, 8, 8, 0.8, 0, "-")                                                                      \
    X(T, RHDRlongExpoEvTab, 6, 6, 4000, "1/1000 EV")                                                                   \
    X(T, RHDRshortExpoEvTab, 7, 7, 3000, "1/1000 EV")                                                                  \
    X(T, AirawShdrshortEvTab, 7, 7, 3000, "1/1000 EV")                                                                 \
    X(T, OzMoonlongExpoEvTab, 6, 6, 4000, "1/1000 EV")                                                                 \
    X(T, OzMoonShortExpoEvTab, 7, 7, 3000, "1/1000 EV")

#define QAE_KEYS_ELLIP(X)                                                                                              \
    X(S, UltraISOEnterISO, 6400, "ISO")                                                                                \
    X(S, EllipEnterISOFace, 4800, "ISO")                                                                               \
    X(S, UltraISOEnterLV, -12, "LV")                                                                                   \
    X(S, EllipEnterLvFace, -2, "LV")                                                                                   \
    X(S, EllipShiftTh, 100, "1/100 luma")                                                                              \
    X(S, UltraISOTh, 1600, "ISO")                                                                                      \
    X(S, ellipTripodExpoChangeFaceNumTh, 999, "faces")                                                                 \
    X(S, ellipExpoChangeOpen, 0, "flag")                                                                               \
    X(S, EllipOverExpoTh, 255, "luma bin")                                                                             \
    X(S, EllipOverExpoThFace, 180, "luma bin")                                                                         \
    X(S, EllipShortCoeff, -100, "-")                                                                                   \
    X(S, EllipShortCoeffFace, -200, "-")                                                                               \
    X(S, EllipShortEvMax, 0, "1/1000 EV")                                                                              \
    X(S, EllipDarkExpo, 80000, "us")                                                                                   \
    X(S, EllipMEFLongEvMin, 1000, "1/1000 EV")                                                                         \
    X(S, EllipTargetChangeFaceNumTh, 3, "faces")                                                                       \
    X(S, EllipHighLightLvFace, -15, "LV")                                                                              \
    X(S, EllipLowLightLv, -999, "LV")                                                                                  \
    X(S, EllipShortEvMinFace, -3000, "1/1000 EV")                                                                      \
    X(LI, EllipLvLumaRatio, 12, 12, 100, 0, "-")                                                                       \
    X(LI, EllipExpoTab, 12, 12, 10000, 0, "us")                                                                        \
    X(LI, EllipExpoTabFace, 12, 12, 10000, 0, "us")                                                                    \
    X(LI, BokehEllipExpoTab, 12, 12, 100000, 0, "us")                                                                  \
    X(LI, BokehEllipExpoTabFace, 12, 12, 100000, 0, "us")                                                              \
    X(S, BokehEllipNormaMax, 220000, "us")                                                                             \
    X(S, BokehEllipLongFrmMax, 600000, "us")                                                                           \
    X(S, BokehEllipShiftRatio, 2, "-")                                                                                 \
    X(LI, EllipAeLVTab, 6, 6, -40, 5, "LV")                                                                            \
    X(LI, EllipLumaRatioRatioTab, 6, 6, 10, 0, "-")                                                                    \
    X(LI, EllipLumaRatioRatioFaceTab, 6, 6, 10, 0, "-")                                                                \
    X(S, PreEllipLongFrameEv, 2, "EV")                                                                                 \
    X(S, SetPreEllipExpo, 0, "-")                                                                                      \
    X(S, IsPreEllipJudgeUseQelvoAe, 0, "flag")                                                                         \
    X(LF, PreEllipLumaTab, 6, 6, 0.8, 0, "-")                                                                          \
    X(LI, PreEllipLvTab, 6, 6, -30, 10, "LV")                                                                          \
    X(LF, PreEllipGainTab, 6, 6, 1.0, 0, "-")                                                                          \
    X(LF, PreEllipFaceGainTab, 6, 6, 1.0, 0, "-")                                                                      \
    X(LI, PreEllipExpoTab, 6, 6, 80000, 0, "us")                                                                       \
    X(S, PreEllipLongFrmMax, 300000, "us")                                                                             \
    X(S, PreviewExpoMax, 60000, "us")                                                                                  \
    X(S, IsPreEllip, 1, "flag")                                                                                        \
    X(S, IsPreEllipSuperNight, 1, "flag")

#define QAE_KEYS_BASE_AE(X)                                                                                            \
    X(S, aeMinISO, 50, "ISO")                                                                                          \
    X(S, MinISOAutoSuperNight, 50, "ISO")                                                                              \
    X(S, MaxISOForQae, 3200, "ISO")                                                                                    \
    X(LI, LvList, 15, 15, 100, -10, "LV")                                                                              \
    X(LI, TargetList, 15, 15, 50, 0, "luma")                                                                           \
    X(LI, TargetFaceList, 15, 15, 50, 0, "luma")

#define QAE_KEYS_SUPER_NIGHT(X)                                                                                        \
    X(S, OpenNewSuperNight, 0, "flag")                                                                                 \
    X(S, HighLightLvThreshold, 80, "LV")                                                                               \
    X(S, TempEscapeLev1, 32, "degree")                                                                                 \
    X(S, TempEscapeLev2, 48, "degree")                                                                                 \
    X(S, SNightNormalExpoFace, -1, "us")                                                                               \
    X(S, SNightNormalExpoNoFace, 60000, "us")                                                                          \
    X(SC, AlgoTagNum, 60000, 0, 15, 16, "rows")                                                                        \
    X(TN, FrameOrderTab, 16, 16, AlgoTagNum, 3, "frame index")                                                         \
    X(S, SNightEllipLongFrmExpo, 1000000, "us")                                                                        \
    X(S, SNightEllipNorFrmExpo, 480000, "us")                                                                          \
    X(S, sNightLongFrmTimeMax, 500000, "us")                                                                           \
    X(S, SetSNightPreEllipExpo, 100000, "us")                                                                          \
    X(LI, SNightPreEllipLvTab, 6, 6, -30, 10, "LV")                                                                    \
    X(LF, SNightPreEllipGainTab, 6, 6, 1.75, 0, "-")                                                                   \
    X(LF, SNightpreEllipFaceGainTab, 6, 6, 1.75, 0, "-")

// Every section in load order of a full load.
#define QAE_ALL_KEYS(X)                                                                                                \
    QAE_KEYS_GLOBAL(X)                                                                                                 \
    QAE_KEYS_RHDR(X)                                                                                                   \
    QAE_KEYS_EXPO_TABLE(X)                                                                                             \
    QAE_KEYS_AIRAW(X)                                                                                                  \
    QAE_KEYS_AIRAW_EV(X)                                                                                               \
    QAE_KEYS_ELLIP(X)                                                                                                  \
    QAE_KEYS_BASE_AE(X)                                                                                                \
    QAE_KEYS_SUPER_NIGHT(X)

#define QAE_DECLARE_S(name, dflt, unit) int32_t name;
#define QAE_DECLARE_SC(name, dflt, lo, hi, builtin, unit) int32_t name;
#define QAE_DECLARE_LI(name, held, count, start, step, unit) int32_t name[held];
#define QAE_DECLARE_LF(name, held, count, start, step, unit) float name[held];
#define QAE_DECLARE_LN(name, held, count, unit) int32_t name[held];
#define QAE_DECLARE_T(name, rows, cols, cell, unit) int32_t name[rows][cols];
#define QAE_DECLARE_TN(name, rows, cols, rowCount, cell, unit) int32_t name[rows][cols];
#define QAE_DECLARE_IX(name, count, dflt, unit) int32_t name[count];
#define QAE_DECLARE(kind, ...) QAE_DECLARE_##kind(__VA_ARGS__)

// Expands to the member declarations inside struct QelvoAe.
#define QAE_PARAMETER_MEMBERS QAE_ALL_KEYS(QAE_DECLARE)

#endif
