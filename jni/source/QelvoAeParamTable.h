// Tuning parameters of the context, one member per XML key.
//
// Every key is described exactly once below. Each section list is an X-macro: it is expanded
// once into the member declarations of struct QelvoAe and once into the key tables that the
// loaders, the built-in defaults and the tuning reference walk, in the order given here.
//
// Entry kinds (the first argument of X). Every kind ends with `check`, the rule a tuning file must
// keep for the code that reads the key (ParamCheck below; `qelvoae check-tuning` enforces it), and
// `desc`, one line for the tuning reference: what the key does, its switch values, its table axes.
//   S  (name, default, unit, check, desc)                     scalar, GetInteger with the default
//   SC (name, default, lo, hi, builtin, unit, check, desc)    scalar clamped to [lo, hi] after reading
//   LI (name, held, count, start, step, unit, check, desc)    int list, built-in start + step * i
//   LF (name, held, count, start, step, unit, check, desc)    float list, built-in start + step * i
//   LN (name, held, count, unit, check, desc)                 int list without built-in value (stays zero)
//   T  (name, rows, cols, cell, unit, check, desc)            int table, one list key per row (name + row)
//   TN (name, rows, cols, rowCount, cell, unit, check, desc)  as T, only rows below member rowCount are read
//   IX (name, count, default, unit, check, desc)              int array, one GetInteger key per entry
//                                                             (name + index), read index-major across the
//                                                             IX entries of a section
// `held` is the number of entries the member holds, `count` the number of values read.
#ifndef QELVO_AE_PARAM_TABLE_H
#define QELVO_AE_PARAM_TABLE_H

#include <cstdint>

// What the reading code assumes of a key's values. The loader accepts anything; these rules say
// which values make a look-up or a division go wrong.
enum class ParamCheck {
    // NONE only means that no rule of this enum applies. The key can still have a physical range
    // in QAE_KEY_RANGES or take part in QAE_CROSS_RULES: UnderExpoBinTh is NONE here, yet a value
    // outside 1..254 is an ERROR by its range.
    NONE,
    // For a list the rule covers each entry, as in EllipExpoTab, where one zero entry is enough to
    // break it. The unit does not matter: StaggerShortDecreaseExpo is labelled a flag but divides
    // MaxISOForQae, so 0 is no way to switch it off.
    POSITIVE,    // used as a divisor or an exposure time: every value above 0
    // Equal neighbours pass, and they have to: the built-in DrList has step 0 and holds 600 in all
    // eight entries. A scale such as 0, 80, 160 passes too, while 0, 160, 80 fails at its third
    // entry.
    RISING,      // keys of an ascending look-up: no entry below the one before it
    // Kept apart from RISING because LvList runs from bright to dark: its built-in start of 100
    // and step of -10 give 100, 90 and so on down to -40 at entry 14. Sorting that list upwards
    // would suit the other look-up, not this one. Equal neighbours pass.
    FALLING,     // keys of the descending look-up: no entry above the one before it
    // Cells behind the first negative one are outside the rule, because the row has ended there:
    // 3, 1, -1, 7 passes although 7 is no slot, while 3, 7, -1 fails. A row without a negative
    // cell has to hold valid slots in all 16 columns.
    FRAME_SLOTS, // frame-order cells: main-frame slots 0..5 up to the first negative cell
};

// QAE_ALL_KEYS starts with this section, so its entries are the first parameter members of struct
// QelvoAe. An entry inserted here shifts the members behind it, and all code using the struct has
// to be rebuilt together. ProductName is decoded by arithmetic: 230003 is above 220000, and 230003
// mod 10000 = 3, div 100 = 0, so it does not select the Qcom path, whereas 230103 gives 103 and
// then 1. A callQAEFor flag other than 1 is no firm off switch: a moon capture is still computed
// when baseAeMode differs from snapShotMode.
#define QAE_KEYS_GLOBAL(X)                                                                                             \
    X(S, ProductName, 230003, "-", NONE,                                                                               \
      "Product code: 220000 or less is an old product; (code mod 10000) div 100 = 1 selects the Qcom ISP path")        \
    X(S, CameraID, 0, "-", NONE, "Camera this tuning is for: 0 main, 1 wide, 2 tele, 100 front")                       \
    X(S, isOpenAwb, 0, "flag", NONE, "Red over-exposure detection on the Bayer grid (off for the front camera)")       \
    X(S, isOpenExpoPreset, 1, "flag", NONE,                                                                            \
      "Exposure presets after the banding correction; 0 leaves the frames as computed")                                \
    X(S, isOpenBandingCheck, 1, "flag", NONE, "Banding check of AIRAW captures; 0 switches it off")                    \
    X(S, isFixedSeamlessRatio, 0, "flag", NONE,                                                                        \
      "Seamless modes use the fixed ISO ratio 68 instead of the ISP's ratio")                                          \
    X(S, callQAEForEllip, 1, "flag", NONE,                                                                             \
      "Ellip captures: 1 computed by the library, otherwise the ISP plan unless the library decides to compute")       \
    X(S, callQAEForAiraw, 1, "flag", NONE,                                                                             \
      "AIRAW captures: 1 computed by the library, otherwise the ISP plan unless the library decides to compute")       \
    X(S, callQAEForShdr, 1, "flag", NONE,                                                                              \
      "Staggered-HDR AIRAW captures: 1 computed by the library, otherwise the ISP plan unless the library decides to " \
      "compute")                                                                                                       \
    X(S, callQAEForOzMoon, 1, "flag", NONE,                                                                            \
      "Moon captures: 1 computed by the library, otherwise the ISP plan unless the library decides to compute")

// The numbered banding keys work as pairs that mark the two ends of a ramp: with tag 3 the luma
// factor goes from 256 at luma 20 to 128 at luma 30, and the depth factor from 0 at depth 10 to
// 256 at depth 30. Move both ends together to shift a ramp without changing its slope.
// ByPassFlkCheckDepthTh reaches beyond banding, as the moon's short EV passes it to the red
// over-exposure term. UnderExpoBinTh at 25 counts bins 0..24; raising it enlarges underRatioRaw,
// which picks the rows of the long tables and the columns of the short ones.
#define QAE_KEYS_RHDR(X)                                                                                               \
    X(S, RHDRyuvOverRatioWeight, 0, "-", NONE, "Read but not used by any decision")                                    \
    X(S, RHDRYuvRawOverTh1, 10, "-", NONE, "Read but not used by any decision")                                        \
    X(S, RHDRYuvRawOverTh2, 100, "-", NONE, "Read but not used by any decision")                                       \
    X(S, BandingCheckTag, 0, "-", NONE,                                                                                \
      "Banding weight: 0 no check, 1 by row depth, 2 luma factor only (weight stays 0), 3 row depth and luma")         \
    X(S, BandingLuma1, 20, "luma", NONE,                                                                               \
      "Scene luma at which the banding luma factor starts falling from 256 (tag 3)")                                   \
    X(S, BandingLuma2, 30, "luma", NONE, "Scene luma at which the banding luma factor reaches 128 (tag 3)")            \
    X(S, BandingRowDepth1, 10, "-", NONE,                                                                              \
      "Banding row depth at which the depth factor starts rising from 0 (tags 1, 3)")                                  \
    X(S, BandingRowDepth2, 30, "-", NONE, "Banding row depth at which the depth factor reaches 256 (tags 1, 3)")       \
    X(S, BandingRowDepthTh, 80, "-", NONE, "Row depth from which the AIRAW banding bypasses no longer apply")          \
    X(S, ByPassFlkCheckDepthTh, 45, "-", NONE,                                                                         \
      "Row depth above which banding is not checked (below BandingRowDepthTh) and red blocks add no EV")               \
    X(S, UnderExpoBinTh, 25, "luma bin", NONE, "Histogram bins below this count as under-exposed (underRatioRaw)")

// Being IX entries, these are read index by index: RHDRISOTable50HZ0, RHDRExpoTable50HZ0,
// RHDRISOTable60HZ0 and so on through all eight arrays, then the same names with 1. ISO and time
// of one index form a single exposure, so edit them as a pair. ISO 100 at 10000 us gives
// log2(1000000), about 19.9; ISO 200 at 20000 us gives about 21.9, two steps brighter. Entry 0 of
// RHDRISOTable50HZ does more than serve the look-up: CalcThValueOzMoon takes it as the lowest ISO
// of both cameras, so raising it narrows the moon's EV range at the dark end.
#define QAE_KEYS_EXPO_TABLE(X)                                                                                         \
    X(IX, RHDRISOTable50HZ, 20, 100, "ISO", NONE,                                                                      \
      "50 Hz exposure table, ISO of entry n (pairs with RHDRExpoTable50HZ<n>); entry 0 is the banding ISO limit")      \
    X(IX, RHDRExpoTable50HZ, 20, 10000, "us", NONE,                                                                    \
      "50 Hz exposure table, exposure time of entry n; light values log2(ISO x time) must rise with n")                \
    X(IX, RHDRISOTable60HZ, 20, 100, "ISO", NONE,                                                                      \
      "60 Hz exposure table, ISO of entry n (pairs with RHDRExpoTable60HZ<n>); entry 0 is the 60 Hz banding ISO "      \
      "limit")                                                                                                         \
    X(IX, RHDRExpoTable60HZ, 20, 10000, "us", NONE,                                                                    \
      "60 Hz exposure table, exposure time of entry n; light values must rise with n")                                 \
    X(IX, RHDRISOTable50HZNew, 20, 100, "ISO", NONE,                                                                   \
      "50 Hz New exposure table, ISO of entry n; its last valid entry caps the AIRAW dual-camera range")               \
    X(IX, RHDRExpoTable50HZNew, 20, 10000, "us", NONE, "50 Hz New exposure table, exposure time of entry n")           \
    X(IX, RHDRISOTable60HZNew, 20, 100, "ISO", NONE,                                                                   \
      "60 Hz New exposure table, ISO of entry n; its last valid entry caps the AIRAW dual-camera range")               \
    X(IX, RHDRExpoTable60HZNew, 20, 10000, "us", NONE, "60 Hz New exposure table, exposure time of entry n")

// EVs count in thousandths: 3000 is 3 EV, eight times the exposure, and -4000 is a sixteenth.
// Several limits act one after another, so changing one may show no effect. For the moon, a table
// darkening of 3000 plus a red EV of 500 gives -3500, which OzMoonShortExpoEV at -4000 lets
// through, and then GetOzMoonShortLongFrameEv raises it to its fixed floor of -3000. Likewise
// AGainRatio 6 turns a normal ISO of 200 into a cap of 1200, but at ISO 400 the product 2400 gives
// way to AirawLongMaxISO, 1600.
#define QAE_KEYS_AIRAW(X)                                                                                              \
    X(S, AirawShortExpoEV, -4000, "1/1000 EV", NONE, "Initial extra-short EV and its lower limit without faces")       \
    X(S, AirawShortExpoEVFace, -4000, "1/1000 EV", NONE, "Lower limit of the extra-short EV with faces")               \
    X(S, RHDRlongExpoEV1, 3000, "1/1000 EV", NONE, "Initial long-frame EV")                                            \
    X(S, RHDRshortExpoEllip, -3000, "1/1000 EV", NONE, "Lower bound of the Ellip short EV")                            \
    X(S, EvShortBroadValue, -6000, "1/1000 EV", NONE, "Lower limit of the short EV of stagger captures")               \
    X(S, EvShortNarrowValue, -4500, "1/1000 EV", NONE, "Lower limit of the short EV of non-stagger captures")          \
    X(S, EvLongShdrMax, 3000, "1/1000 EV", NONE, "Upper limit of the long EV of stagger captures")                     \
    X(S, EvShdrMax, 8000, "1/1000 EV", NONE,                                                                           \
      "Largest EV span from the extra-short to the long frame of stagger captures")                                    \
    X(S, OzMoonLongExpoEV, 3000, "1/1000 EV", NONE, "Moon: initial long EV and its upper limit")                       \
    X(S, OzMoonShortExpoEV, -4000, "1/1000 EV", NONE, "Moon: initial short EV and its lower limit at the table stage") \
    X(S, AGainRatio, 6, "-", NONE, "Long-frame ISO cap as a multiple of the normal ISO (capped by AirawLongMaxISO)")   \
    X(S, AGain, 800, "-", NONE, "Long-frame ISO cap for the tele camera and the MainR / HighRes modes")                \
    X(S, AirawLongMaxISO, 1600, "ISO", NONE, "Highest long-frame ISO")                                                 \
    X(S, FaceAddEvLvTh, 999, "LV", NONE, "Light value from which faces in high dynamic range add EV")                  \
    X(S, IsMainQuadNeedFaceEv, 1, "flag", NONE, "1: no face EV in the airawDiffffQuad sensor mode")                    \
    X(S, FaceAddEvMin, -7000, "1/1000 EV", NONE, "Lower limit of the short EV when faces add EV")                      \
    X(S, AirawExpoMinSub, 100, "us", NONE, "Shortest sub-camera exposure when the host reports none")                  \
    X(S, SeamlessRatioMainR, 100, "-", NONE, "Switch: 68 enables the seamless treatment of the MainR mode")            \
    X(S, SeamlessRatioHighRes, 68, "-", NONE, "Switch: 68 enables the seamless treatment of the HighRes mode")         \
    X(S, MinExpoMainQuad, 77, "us", NONE, "Shortest main exposure in quad readout; below 1 keeps the ISP's")           \
    X(S, MinExpoMainBayer, -1, "us", NONE, "Shortest main exposure in Bayer readout; below 1 keeps the ISP's")         \
    X(S, MEFLongFrmTimeMax, 250000, "us", POSITIVE, "Longest long-frame exposure when no other limit applies")         \
    X(S, IslongExpoClip, 0, "flag", NONE,                                                                              \
      "Clip the long frame of stagger captures to LongExpoClip minus the ISP exposure")                                \
    X(S, LongExpoClip, 200000, "us", POSITIVE, "Stagger long-frame clip reference")                                    \
    X(S, OzMoonLongFrmTimeMax, 250000, "us", POSITIVE, "Longest long-frame exposure of moon captures")                 \
    X(S, MEFNorFrmTimeMain, 60000, "us", NONE, "Longest normal-frame exposure, clamped to 60000..100000")              \
    X(S, SportsCapLongFrmTimeHigh, 100000, "us", POSITIVE,                                                             \
      "Longest long-frame exposure of sports captures above HighLightLvThreshold")                                     \
    X(S, SportsCapLongFrmTimeMid, 30000, "us", POSITIVE,                                                               \
      "Longest long-frame exposure of sports captures at or below HighLightLvThreshold")                               \
    X(S, SunSetUseQelvoAE, 0, "flag", NONE, "Sunset scenes use the library's extra-short EV limits")                   \
    X(S, ChOverTh, 254, "-", NONE, "Red over-exposure: red level threshold without HDR (ChOverLiteTh with HDR)")       \
    X(S, ChOverGTh, 220, "-", NONE, "Red over-exposure: green level threshold with HDR")                               \
    X(S, ChOverBTh, 220, "-", NONE, "Red over-exposure: blue level threshold with HDR")                                \
    X(S, ChOverMinTh, 210, "-", NONE, "Red over-exposure: luma threshold with HDR")                                    \
    X(S, ChOverMinStaggerTh, 10, "-", NONE,                                                                            \
      "Red over-exposure: lowering of the green, blue and luma thresholds for stagger with HDR")                       \
    X(S, ChOverLiteTh, 254, "-", NONE, "Red over-exposure: red level threshold with HDR")                              \
    X(S, ChOverGLiteTh, 220, "-", NONE, "Red over-exposure: green level threshold without HDR")                        \
    X(S, ChOverBLiteTh, 220, "-", NONE, "Red over-exposure: blue level threshold without HDR")                         \
    X(S, ChOverMinLiteTh, 210, "-", NONE, "Red over-exposure: luma threshold without HDR")                             \
    X(S, ChOverMinStaggerLiteTh, 10, "-", NONE,                                                                        \
      "Red over-exposure: lowering of the thresholds for stagger without HDR")                                         \
    X(S, RedProtectLvTh, 999, "LV", NONE, "Red protection applies above this light value (999: off)")                  \
    X(S, RedProtectDrTh, 999, "-", NONE, "Red protection applies above this dynamic range (999: off)")                 \
    X(S, StaggerLiteEFrameEvMin, -3000, "1/1000 EV", NONE,                                                             \
      "Lower limit of the extra-short EV of stagger captures under red protection")                                    \
    X(S, NormalLiteEFrameEvMin, -3000, "1/1000 EV", NONE,                                                              \
      "Extra-short EV of non-stagger captures under red protection")                                                   \
    X(S, LiteLongFrameEvMax, 500, "1/1000 EV", NONE, "Long-frame EV under red protection")                             \
    X(S, RedOverExpoAddFlag, 1, "flag", NONE, "Red over-exposed blocks darken the short frame")                        \
    X(S, RedOverExpoRoundFlag, 1, "flag", NONE, "Round the exposure down when red blocks are over-exposed")            \
    X(S, StaggerShortDecreaseExpo, 1, "flag", POSITIVE,                                                                \
      "Divisor of MaxISOForQae for the stagger short-frame ISO cap (nozslshdr, torch off)")                            \
    X(S, FoodUseQelvoAE, 0, "flag", NONE, "Food scenes use the library's extra-short EV limits")                       \
    X(S, FoodStaggerMaxEv, -2500, "1/1000 EV", NONE, "Extra-short EV limit of stagger food scenes")                    \
    X(S, FoodNormalMaxEv, -2500, "1/1000 EV", NONE, "Extra-short EV limit of non-stagger food scenes")

// Scales and tables belong together: a scale has as many entries as the table has rows or columns
// along that axis, so a size change has to reach both and the look-up that walks them. Built-in
// long scales run 0, 80 to 400 over six entries, short scales 0, 60 to 360 over seven. The axes
// swap between the two kinds: long tables take the dark share as row, short tables the clipped
// share. The moon has short scales of its own but reads its long table by the RHDR long scales, so
// editing those changes AIRAW and moon captures alike.
#define QAE_KEYS_AIRAW_EV(X)                                                                                           \
    X(LN, RHDRISOTable50HZExtraLong, 20, 9, "ISO", NONE,                                                               \
      "50 Hz ExtraLong exposure table, ISO per entry (pairs with RHDRExpoTable50HZExtraLong)")                         \
    X(LN, RHDRExpoTable50HZExtraLong, 20, 9, "us", NONE,                                                               \
      "50 Hz ExtraLong exposure table, exposure time per entry; light values must rise")                               \
    X(LN, RHDRISOTable60HZExtraLong, 20, 9, "ISO", NONE,                                                               \
      "60 Hz ExtraLong exposure table, ISO per entry (pairs with RHDRExpoTable60HZExtraLong)")                         \
    X(LN, RHDRExpoTable60HZExtraLong, 20, 9, "us", NONE,                                                               \
      "60 Hz ExtraLong exposure table, exposure time per entry; light values must rise")                               \
    X(LI, RHDROverExpoScaleLong, 6, 6, 0, 80, "-", RISING,                                                             \
      "Rising over-exposure ratios: the columns of RHDRlongExpoEvTab and OzMoonlongExpoEvTab")                         \
    X(LI, RHDRUnderExpoScaleLong, 6, 6, 0, 80, "-", RISING,                                                            \
      "Rising under-exposure ratios: the rows of RHDRlongExpoEvTab and OzMoonlongExpoEvTab")                           \
    X(LI, RHDROverExpoScaleShort, 7, 7, 0, 60, "-", RISING,                                                            \
      "Rising over-exposure ratios: the rows of RHDRshortExpoEvTab and AirawShdrshortEvTab")                           \
    X(LI, RHDRUnderExpoScaleShort, 7, 7, 0, 60, "-", RISING,                                                           \
      "Rising under-exposure ratios: the columns of RHDRshortExpoEvTab and AirawShdrshortEvTab")                       \
    X(LI, OzMoonOverExpoScaleShort, 7, 7, 0, 60, "-", RISING,                                                          \
      "Rising over-exposure ratios: the rows of OzMoonShortExpoEvTab")                                                 \
    X(LI, OzMoonUnderExpoScaleShort, 7, 7, 0, 60, "-", RISING,                                                         \
      "Rising under-exposure ratios: the columns of OzMoonShortExpoEvTab")                                             \
    X(LI, DrList, 8, 8, 600, 0, "-", RISING, "Rising dynamic-range keys of the face EV weight (DrWeightList)")         \
    X(LF, DrWeightList, 8, 8, 0.8, 0, "-", NONE, "Face EV per unit of dynamic range at each DrList key")               \
    X(LI, DrListStagger, 8, 8, 600, 0, "-", RISING,                                                                    \
      "Rising dynamic-range keys of the face EV weight of stagger captures")                                           \
    X(LF, DrWeightListStagger, 8, 8, 0.8, 0, "-", NONE, "Face EV per unit of dynamic range at each DrListStagger key") \
    X(T, RHDRlongExpoEvTab, 6, 6, 4000, "1/1000 EV", NONE,                                                             \
      "Long-frame EV; row n by RHDRUnderExpoScaleLong, columns by RHDROverExpoScaleLong")                              \
    X(T, RHDRshortExpoEvTab, 7, 7, 3000, "1/1000 EV", NONE,                                                            \
      "Extra-short darkening, non-stagger; row n by RHDROverExpoScaleShort, columns by RHDRUnderExpoScaleShort")       \
    X(T, AirawShdrshortEvTab, 7, 7, 3000, "1/1000 EV", NONE,                                                           \
      "Extra-short darkening, stagger; row n by RHDROverExpoScaleShort, columns by RHDRUnderExpoScaleShort")           \
    X(T, OzMoonlongExpoEvTab, 6, 6, 4000, "1/1000 EV", NONE,                                                           \
      "Moon long EV; row n by RHDRUnderExpoScaleLong, columns by RHDROverExpoScaleLong")                               \
    X(T, OzMoonShortExpoEvTab, 7, 7, 3000, "1/1000 EV", NONE,                                                          \
      "Moon short darkening; row n by OzMoonOverExpoScaleShort, columns by OzMoonUnderExpoScaleShort")

// Units differ between neighbouring keys. PreEllipLongFrameEv counts whole EV: 2 multiplies the
// normal exposure by 4, so 80000 us would become 320000 us and PreEllipLongFrmMax holds it at
// 300000. The short coefficients yield thousandths of an EV per ten-thousandth of clipped pixels:
// 20 of them, 0.2 percent, times -100 give -2000, before the short EV bounds apply. The luma-ratio
// factors are tenths, so 10 is neutral. Lists with 12 entries are indexed by Ellip level, entry 0
// for level 100 and entry 11 for 111, and have to keep equal lengths.
#define QAE_KEYS_ELLIP(X)                                                                                              \
    X(S, UltraISOEnterISO, 6400, "ISO", NONE, "Read but not used by any decision")                                     \
    X(S, EllipEnterISOFace, 4800, "ISO", NONE, "Read but not used by any decision")                                    \
    X(S, UltraISOEnterLV, -12, "LV", NONE, "Light value at or below which SuperNight may take the Ellip path")         \
    X(S, EllipEnterLvFace, -2, "LV", NONE, "Read but not used by any decision")                                        \
    X(S, EllipShiftTh, 100, "1/100 luma", NONE, "Luma difference from which the Ellip luma correction applies")        \
    X(S, UltraISOTh, 1600, "ISO", POSITIVE, "Lowest normal-frame ISO of a handheld Ellip capture (also a divisor)")    \
    X(S, ellipTripodExpoChangeFaceNumTh, 999, "faces", NONE, "Faces needed for the Ellip tripod exposure trade")       \
    X(S, ellipExpoChangeOpen, 0, "flag", NONE, "Enables the Ellip tripod exposure trade")                              \
    X(S, EllipOverExpoTh, 255, "luma bin", NONE, "First histogram bin counted as Ellip over-exposure without faces")   \
    X(S, EllipOverExpoThFace, 180, "luma bin", NONE, "First histogram bin counted as Ellip over-exposure with faces")  \
    X(S, EllipShortCoeff, -100, "-", NONE, "Ellip short EV per ten-thousandth of over-exposed pixels, without faces")  \
    X(S, EllipShortCoeffFace, -200, "-", NONE, "Ellip short EV per ten-thousandth of over-exposed pixels, with faces") \
    X(S, EllipShortEvMax, 0, "1/1000 EV", NONE,                                                                        \
      "Upper bound of the Ellip short EV while the normal exposure is below EllipDarkExpo")                            \
    X(S, EllipDarkExpo, 80000, "us", NONE, "Normal exposure below which EllipShortEvMax bounds the short EV")          \
    X(S, EllipMEFLongEvMin, 1000, "1/1000 EV", NONE, "Least EV of the Ellip long frame above the normal frame")        \
    X(S, EllipTargetChangeFaceNumTh, 3, "faces", NONE,                                                                 \
      "From this many faces the Ellip luma-ratio factor is fixed at 10")                                               \
    X(S, EllipHighLightLvFace, -15, "LV", NONE,                                                                        \
      "With faces at or above this light value the short EV bound is EllipShortEvMinFace")                             \
    X(S, EllipLowLightLv, -999, "LV", NONE, "At or below this light value the Ellip short EV is 0")                    \
    X(S, EllipShortEvMinFace, -3000, "1/1000 EV", NONE,                                                                \
      "Lower bound of the Ellip short EV with faces in bright scenes")                                                 \
    X(LI, EllipLvLumaRatio, 12, 12, 100, 0, "-", RISING,                                                               \
      "Rising luma-ratio breakpoints (x10) of the Ellip levels 100..111")                                              \
    X(LI, EllipExpoTab, 12, 12, 10000, 0, "us", POSITIVE,                                                              \
      "Normal exposure per Ellip level, without faces; entry 0 the shortest, entry 11 the cap")                        \
    X(LI, EllipExpoTabFace, 12, 12, 10000, 0, "us", POSITIVE, "Normal exposure per Ellip level, with faces")           \
    X(LI, BokehEllipExpoTab, 12, 12, 100000, 0, "us", POSITIVE,                                                        \
      "Bokeh normal exposure per Ellip level, without faces")                                                          \
    X(LI, BokehEllipExpoTabFace, 12, 12, 100000, 0, "us", POSITIVE,                                                    \
      "Bokeh normal exposure per Ellip level, with faces")                                                             \
    X(S, BokehEllipNormaMax, 220000, "us", POSITIVE, "Bokeh sync limit when the line time is 0")                       \
    X(S, BokehEllipLongFrmMax, 600000, "us", POSITIVE, "Longest bokeh long-frame exposure (raised during captures)")   \
    X(S, BokehEllipShiftRatio, 2, "-", NONE, "Factor from the bokeh sync limit to the right exposure bound")           \
    X(LI, EllipAeLVTab, 6, 6, -40, 5, "LV", RISING,                                                                    \
      "Rising light values: keys of the Ellip luma-ratio factor, values of the state threshold")                       \
    X(LI, EllipLumaRatioRatioTab, 6, 6, 10, 0, "-", NONE,                                                              \
      "Ellip luma-ratio factor in tenths per EllipAeLVTab entry, without faces")                                       \
    X(LI, EllipLumaRatioRatioFaceTab, 6, 6, 10, 0, "-", NONE,                                                          \
      "Ellip luma-ratio factor in tenths per EllipAeLVTab entry, with faces")                                          \
    X(S, PreEllipLongFrameEv, 2, "EV", NONE, "Pre-Ellip long frame: normal exposure x 2^value")                        \
    X(S, SetPreEllipExpo, 0, "-", NONE,                                                                                \
      "Above 0 the pre-Ellip base exposure comes from PreEllipExpoTab instead of the gain")                            \
    X(S, IsPreEllipJudgeUseQelvoAe, 0, "flag", NONE,                                                                   \
      "0: outside SuperNight the Ellip state is the host's; otherwise the library judges it")                          \
    X(LF, PreEllipLumaTab, 6, 6, 0.8, 0, "-", RISING,                                                                  \
      "Rising fractions of the largest preview exposure product (Ellip state thresholds)")                             \
    X(LI, PreEllipLvTab, 6, 6, -30, 10, "LV", RISING, "Rising light values of the pre-Ellip gain and exposure tables") \
    X(LF, PreEllipGainTab, 6, 6, 1.0, 0, "-", NONE, "Pre-Ellip gain per PreEllipLvTab entry, without faces")           \
    X(LF, PreEllipFaceGainTab, 6, 6, 1.0, 0, "-", NONE, "Pre-Ellip gain per PreEllipLvTab entry, with faces")          \
    X(LI, PreEllipExpoTab, 6, 6, 80000, 0, "us", POSITIVE,                                                             \
      "Pre-Ellip exposure per PreEllipLvTab entry (SetPreEllipExpo above 0)")                                          \
    X(S, PreEllipLongFrmMax, 300000, "us", POSITIVE, "Longest pre-Ellip long-frame exposure")                          \
    X(S, PreviewExpoMax, 60000, "us", POSITIVE, "Longest preview exposure, for the Ellip state thresholds")            \
    X(S, IsPreEllip, 1, "flag", NONE, "0 forces Ellip state 0 for Ellip snapshots")                                    \
    X(S, IsPreEllipSuperNight, 1, "flag", NONE, "0 forces Ellip state 0 for SuperNight")

// LvList is the shared axis of both target lists: entry n of TargetList and of TargetFaceList is
// the target at LvList entry n. Moving or inserting a light value therefore shifts the meaning of
// both lists, and all three need the same 15 entries. With the built-in values entry 0 stands for
// light value 100, entry 10 for 0 and entry 14 for -40. MaxISOForQae does not reach the moon's
// base exposure look-up, which has its own fixed ceiling in TABLE_ISO_MAX; raising this key leaves
// that look-up as it is.
#define QAE_KEYS_BASE_AE(X)                                                                                            \
    X(S, aeMinISO, 50, "ISO", POSITIVE, "Lowest ISO of any frame (also a divisor)")                                    \
    X(S, MinISOAutoSuperNight, 50, "ISO", POSITIVE, "Lowest ISO when SuperNight lengthens the normal frame")           \
    X(S, MaxISOForQae, 3200, "ISO", NONE, "Highest ISO the library plans (replaces the host's maximum)")               \
    X(LI, LvList, 15, 15, 100, -10, "LV", FALLING, "Falling light values: the keys of TargetList and TargetFaceList")  \
    X(LI, TargetList, 15, 15, 50, 0, "luma", NONE, "AE target luma per LvList entry, without faces")                   \
    X(LI, TargetFaceList, 15, 15, 50, 0, "luma", NONE, "AE target luma per LvList entry, with faces")

// AlgoTagNum has to stay ahead of FrameOrderTab: entries load in list order, and the table reads
// only the rows below the member's value at that moment. A file without the key gets the default
// 60000, clamped to 15, so rows 0..14 are read and row 15 is not. The same number places the
// escape rows: with 15, a temperature above TempEscapeLev2 uses row 14 and one above
// TempEscapeLev1 row 13, or row 12 with HDR. Changing the count thus moves the escape rows, and
// the file has to supply them at their new places.
#define QAE_KEYS_SUPER_NIGHT(X)                                                                                        \
    X(S, OpenNewSuperNight, 0, "flag", NONE, "Night-mode captures become SuperNight captures")                         \
    X(S, HighLightLvThreshold, 80, "LV", NONE,                                                                         \
      "Light value above which SuperNight takes tags 0 and 1 and sports captures the High limit")                      \
    X(S, TempEscapeLev1, 32, "degree", NONE,                                                                           \
      "Temperature above which SuperNight uses escape row AlgoTagNum-2 (-3 with HDR)")                                 \
    X(S, TempEscapeLev2, 48, "degree", NONE, "Temperature above which SuperNight uses escape row AlgoTagNum-1")        \
    X(S, SNightNormalExpoFace, -1, "us", NONE, "SuperNight normal-frame floor with faces (-1: none)")                  \
    X(S, SNightNormalExpoNoFace, 60000, "us", NONE, "SuperNight normal-frame floor without faces")                     \
    X(SC, AlgoTagNum, 60000, 0, 15, 16, "rows", NONE,                                                                  \
      "Usable FrameOrderTab rows; escape rows count back from it. Clamped to 0..15: a file without it gets 15")        \
    X(TN, FrameOrderTab, 16, 16, AlgoTagNum, 3, "frame index", FRAME_SLOTS,                                            \
      "SuperNight frame order, row n per algorithm tag or escape level; cells are main-frame slots 0..5, a negative "  \
      "cell ends the row")                                                                                             \
    X(S, SNightEllipLongFrmExpo, 1000000, "us", POSITIVE, "Longest Ellip long-frame exposure in SuperNight")           \
    X(S, SNightEllipNorFrmExpo, 480000, "us", POSITIVE, "Longest Ellip normal-frame exposure in SuperNight")           \
    X(S, sNightLongFrmTimeMax, 500000, "us", POSITIVE, "Longest long-frame exposure of SuperNight")                    \
    X(S, SetSNightPreEllipExpo, 100000, "us", NONE, "Read but not used by any decision")                               \
    X(LI, SNightPreEllipLvTab, 6, 6, -30, 10, "LV", RISING,                                                            \
      "Rising light values of the SuperNight pre-Ellip gain tables")                                                   \
    X(LF, SNightPreEllipGainTab, 6, 6, 1.75, 0, "-", NONE,                                                             \
      "SuperNight pre-Ellip gain per SNightPreEllipLvTab entry, without faces")                                        \
    X(LF, SNightpreEllipFaceGainTab, 6, 6, 1.75, 0, "-", NONE,                                                         \
      "SuperNight pre-Ellip gain per SNightPreEllipLvTab entry, with faces")

// Values with a physical meaning, for the keys that have one: every entry of a list or table within
// [lo, hi]. ERROR where the code reading the key misbehaves outside (a bin past the histogram),
// WARNING where a value outside is one no camera means.
enum class RangeSeverity { WARNING, ERROR };

// Sixteen EV are a factor of 65536 in exposure. Keep the value a plain literal: QAE_RANGE_SHORT_EV
// puts a minus sign directly in front of the name, and in an unbracketed sum that sign would reach
// only the first term, giving the short frames a wrong lower bound.
#define QAE_EV_RANGE 16000     // 1/1000 EV: no sensor spans more than 16 EV
// Four seconds in microseconds still fit an int32_t, but the product with an ISO does not: 4000000
// us at ISO 3200 is 12800000000, far above 2147483647. Code that multiplies a time from this range
// by an ISO needs a 64-bit or float product, as SetOzMoonExpoTab and ProductF use.
#define QAE_TIME_RANGE 4000000 // us: the longest exposure a phone sensor takes, 4 s
// From ISO 100 this is a factor of 4096, or 12 EV. It bounds what a tuning file may name, not what
// a capture uses: the ISO of a frame is limited by keys such as MaxISOForQae and AirawLongMaxISO,
// which lie far below it.
#define QAE_ISO_RANGE 409600   // the highest ISO of any sensor

// The kinds of value, each once: QAE_RANGE_<kind> is lo, hi, severity, meaning.
#define QAE_RANGE_UNDER_BIN 1, 254, ERROR, "a histogram bin: 1..254, as every bin below it counts as under-exposed"
// The mirror image of UNDER_BIN. The threshold bin itself is counted here, so 255 is still useful,
// as it leaves exactly the last bin, while 0 would count every pixel as clipped. The built-in 180
// for faces covers bins 180..255. The two bin kinds are the only ones with severity ERROR.
#define QAE_RANGE_OVER_BIN 1, 255, ERROR, "a histogram bin: 1..255, the first counted as over-exposed"
// For brightness thresholds of a scene or block, where 0 is a valid setting: the two banding luma
// keys and the luma conditions of the red detection. The bounds equal those of CHANNEL_LEVEL; the
// kinds stay apart so that the meaning text names the right quantity.
#define QAE_RANGE_LUMA 0, 255, WARNING, "a luma 0..255"
// Starts at 1, unlike LUMA, because a target is a brightness the exposure aims for, and black is
// no such aim. It covers each of the 15 entries of TargetList and TargetFaceList, so a single
// entry left at 0 is enough for a warning.
#define QAE_RANGE_LUMA_TARGET 1, 255, WARNING, "a luma target 1..255"
// For the red, green and blue thresholds of the red detection, with and without HDR. The stagger
// keys ChOverMinStaggerTh and ChOverMinStaggerLiteTh have no range because they are amounts
// subtracted from such levels: a green threshold of 220 lowered by 10 becomes 210.
#define QAE_RANGE_CHANNEL_LEVEL 0, 255, WARNING, "a channel level 0..255"
// Never negative, since a long frame is not darker than its base. The kind serves limits and table
// cells alike, in thousandths of an EV. PreEllipLongFrameEv is left out because it counts whole
// EV: its 2 would pass here, but it would be read as 0.002 EV.
#define QAE_RANGE_LONG_EV 0, QAE_EV_RANGE, WARNING, "a long-frame EV within the 16 EV a sensor spans"
// A distance between two frames, not an EV of one frame, so it is positive although its lower end
// is a negative EV. With EvShdrMax at 8000, an extra-short frame at -5000 and a long frame at 3000
// just fit; -6000 and 3000 span 9000 and exceed it.
#define QAE_RANGE_EV_SPAN 0, QAE_EV_RANGE, WARNING, "an EV span within the 16 EV a sensor spans"
// Zero is the upper end because these keys act as lower limits of a short EV whose upper limit is
// usually the base. GetOzShortExpoEv clamps to the interval from OzMoonShortExpoEV to 0, and a
// positive key would put the lower bound above the upper one.
#define QAE_RANGE_SHORT_EV -QAE_EV_RANGE, 0, WARNING, "a short-frame EV within the 16 EV a sensor spans"
// The sign is the opposite of SHORT_EV: table cells state how much darker the frame gets, and the
// EV is formed by negating them. In GetOzShortExpoEv a cell of 3000 without a red term becomes
// -3000. A cell typed with the minus sign of an EV falls outside this range and is reported.
#define QAE_RANGE_DARKENING 0, QAE_EV_RANGE, WARNING, "a darkening within the 16 EV a sensor spans"
// For the keys of the ratio scales, where 250 means a quarter of the pixels. The built-in scales
// end at 400 and 360 and lie well inside. Do not mix this unit with that of the Ellip short
// coefficients: one percent of the pixels is 10 here but 100 ten-thousandths there.
#define QAE_RANGE_PER_MILLE 0, 1000, WARNING, "a share of pixels in per mille"
// The lower bound of 1 us excludes 0 and negative times. Keys in which such a value carries a
// meaning are therefore not in this kind: MinExpoMainBayer at -1 keeps the exposure limit of the
// ISP, and SNightNormalExpoFace at -1 means that there is no floor.
#define QAE_RANGE_EXPOSURE_TIME 1, QAE_TIME_RANGE, WARNING, "an exposure time up to the 4 s a sensor takes"
// Starts at 1 because aeMinISO and UltraISOTh are also divisors. Those two carry the POSITIVE rule
// as well, which makes 0 a broken rule and not just an odd value; for MaxISOForQae and
// AirawLongMaxISO this range is the only one of the two that applies.
#define QAE_RANGE_ISO 1, QAE_ISO_RANGE, WARNING, "an ISO a sensor reaches"
// Applies to AGainRatio, which multiplies the normal ISO. At 1 the long frame gets no more gain
// than the normal frame and can become brighter only through its time; below 1 it would be held
// under the normal ISO. The upper end, 64, is a factor of 6 EV.
#define QAE_RANGE_GAIN_RATIO 1, 64, WARNING, "a gain ratio 1..64"
// For the face weights, which are fractions: at 0.8, 100 units of dynamic range bring 80 units of
// face EV. A weight of 0 is allowed and takes the face EV away at that key. The integer bounds
// apply to float members, so the comparison must not round the weight first.
#define QAE_RANGE_WEIGHT 0, 16, WARNING, "a weight 0..16"
// For the pre-Ellip gain lists, which hold float factors and not EVs: 1.0 leaves the exposure as
// it is, and the SuperNight built-in of 1.75 adds about 0.8 EV. The upper end, 64, is a factor of
// 6 EV, so a value entered in thousandths, such as 1750, stands out.
#define QAE_RANGE_GAIN 0, 64, WARNING, "a gain 0..64"

// The keys that have one: R(name, kind).
#define QAE_KEY_RANGES(R)                                                                                              \
    R(UnderExpoBinTh, UNDER_BIN)                                                                                       \
    R(EllipOverExpoTh, OVER_BIN)                                                                                       \
    R(EllipOverExpoThFace, OVER_BIN)                                                                                   \
    R(BandingLuma1, LUMA)                                                                                              \
    R(BandingLuma2, LUMA)                                                                                              \
    R(TargetList, LUMA_TARGET)                                                                                         \
    R(TargetFaceList, LUMA_TARGET)                                                                                     \
    R(ChOverTh, CHANNEL_LEVEL)                                                                                         \
    R(ChOverGTh, CHANNEL_LEVEL)                                                                                        \
    R(ChOverBTh, CHANNEL_LEVEL)                                                                                        \
    R(ChOverMinTh, LUMA)                                                                                               \
    R(ChOverLiteTh, CHANNEL_LEVEL)                                                                                     \
    R(ChOverGLiteTh, CHANNEL_LEVEL)                                                                                    \
    R(ChOverBLiteTh, CHANNEL_LEVEL)                                                                                    \
    R(ChOverMinLiteTh, LUMA)                                                                                           \
    R(RHDRlongExpoEV1, LONG_EV)                                                                                        \
    R(OzMoonLongExpoEV, LONG_EV)                                                                                       \
    R(EvLongShdrMax, LONG_EV)                                                                                          \
    R(EvShdrMax, EV_SPAN)                                                                                              \
    R(LiteLongFrameEvMax, LONG_EV)                                                                                     \
    R(EllipMEFLongEvMin, LONG_EV)                                                                                      \
    R(AirawShortExpoEV, SHORT_EV)                                                                                      \
    R(AirawShortExpoEVFace, SHORT_EV)                                                                                  \
    R(RHDRshortExpoEllip, SHORT_EV)                                                                                    \
    R(EvShortBroadValue, SHORT_EV)                                                                                     \
    R(EvShortNarrowValue, SHORT_EV)                                                                                    \
    R(OzMoonShortExpoEV, SHORT_EV)                                                                                     \
    R(FaceAddEvMin, SHORT_EV)                                                                                          \
    R(StaggerLiteEFrameEvMin, SHORT_EV)                                                                                \
    R(NormalLiteEFrameEvMin, SHORT_EV)                                                                                 \
    R(FoodStaggerMaxEv, SHORT_EV)                                                                                      \
    R(FoodNormalMaxEv, SHORT_EV)                                                                                       \
    R(EllipShortEvMinFace, SHORT_EV)                                                                                   \
    R(RHDRlongExpoEvTab, LONG_EV)                                                                                      \
    R(OzMoonlongExpoEvTab, LONG_EV)                                                                                    \
    R(RHDRshortExpoEvTab, DARKENING)                                                                                   \
    R(AirawShdrshortEvTab, DARKENING)                                                                                  \
    R(OzMoonShortExpoEvTab, DARKENING)                                                                                 \
    R(RHDROverExpoScaleLong, PER_MILLE)                                                                                \
    R(RHDRUnderExpoScaleLong, PER_MILLE)                                                                               \
    R(RHDROverExpoScaleShort, PER_MILLE)                                                                               \
    R(RHDRUnderExpoScaleShort, PER_MILLE)                                                                              \
    R(OzMoonOverExpoScaleShort, PER_MILLE)                                                                             \
    R(OzMoonUnderExpoScaleShort, PER_MILLE)                                                                            \
    R(MEFLongFrmTimeMax, EXPOSURE_TIME)                                                                                \
    R(LongExpoClip, EXPOSURE_TIME)                                                                                     \
    R(OzMoonLongFrmTimeMax, EXPOSURE_TIME)                                                                             \
    R(SportsCapLongFrmTimeHigh, EXPOSURE_TIME)                                                                         \
    R(SportsCapLongFrmTimeMid, EXPOSURE_TIME)                                                                          \
    R(EllipExpoTab, EXPOSURE_TIME)                                                                                     \
    R(EllipExpoTabFace, EXPOSURE_TIME)                                                                                 \
    R(BokehEllipExpoTab, EXPOSURE_TIME)                                                                                \
    R(BokehEllipExpoTabFace, EXPOSURE_TIME)                                                                            \
    R(BokehEllipLongFrmMax, EXPOSURE_TIME)                                                                             \
    R(PreEllipExpoTab, EXPOSURE_TIME)                                                                                  \
    R(PreEllipLongFrmMax, EXPOSURE_TIME)                                                                               \
    R(SNightEllipLongFrmExpo, EXPOSURE_TIME)                                                                           \
    R(SNightEllipNorFrmExpo, EXPOSURE_TIME)                                                                            \
    R(sNightLongFrmTimeMax, EXPOSURE_TIME)                                                                             \
    R(aeMinISO, ISO)                                                                                                   \
    R(MinISOAutoSuperNight, ISO)                                                                                       \
    R(MaxISOForQae, ISO)                                                                                               \
    R(AirawLongMaxISO, ISO)                                                                                            \
    R(UltraISOTh, ISO)                                                                                                 \
    R(AGainRatio, GAIN_RATIO)                                                                                          \
    R(DrWeightList, WEIGHT)                                                                                            \
    R(DrWeightListStagger, WEIGHT)                                                                                     \
    R(PreEllipGainTab, GAIN)                                                                                           \
    R(PreEllipFaceGainTab, GAIN)                                                                                       \
    R(SNightPreEllipGainTab, GAIN)                                                                                     \
    R(SNightpreEllipFaceGainTab, GAIN)

// Rules across keys, each a pair of keys: R(rule, key, other, meaning).
//   NOT_FALLING  key's entries never fall from one to the next
//   AT_MOST      every entry of key at most the value of other (other's last entry for a list)
//   AT_LEAST     key at least other (other's last entry for a list)
enum class CrossRule { NOT_FALLING, AT_MOST, AT_LEAST };

// NOT_FALLING looks at one list only, so its key is named twice to fill the pair. It also supports
// the AT_LEAST rules: once EllipExpoTab does not fall, its last entry is its largest, and
// comparing with that entry covers the whole list. The SuperNight rules form a chain, with
// built-in values 1000000 for the long frame, 480000 for the normal frame and 10000 for the last
// Ellip entry. Lowering SNightEllipLongFrmExpo below 480000 therefore breaks the last rule even if
// the other keys stay untouched.
#define QAE_CROSS_RULES(R)                                                                                             \
    R(NOT_FALLING, EllipExpoTab, EllipExpoTab, "a darker Ellip level gets a shorter normal frame")                     \
    R(NOT_FALLING, EllipExpoTabFace, EllipExpoTabFace, "a darker Ellip level gets a shorter normal frame")             \
    R(NOT_FALLING, BokehEllipExpoTab, BokehEllipExpoTab, "a darker Ellip level gets a shorter bokeh frame")            \
    R(NOT_FALLING, BokehEllipExpoTabFace, BokehEllipExpoTabFace, "a darker Ellip level gets a shorter bokeh frame")    \
    R(AT_MOST, RHDRlongExpoEvTab, RHDRlongExpoEV1, "the long EV is capped there, so no scene reaches the entry")       \
    R(AT_MOST, OzMoonlongExpoEvTab, OzMoonLongExpoEV,                                                                  \
      "the moon long EV is capped there, so no scene reaches the entry")                                               \
    R(AT_LEAST, sNightLongFrmTimeMax, MEFLongFrmTimeMax,                                                               \
      "SuperNight would cap its long frame below the normal mode's")                                                   \
    R(AT_LEAST, SNightEllipNorFrmExpo, EllipExpoTab, "SuperNight would cap its Ellip normal frame below Ellip's cap")  \
    R(AT_LEAST, SNightEllipLongFrmExpo, SNightEllipNorFrmExpo,                                                         \
      "the SuperNight Ellip long frame would be capped below its normal frame")

// The section loaders of a full load, in their order: X(id, path, loader, keys).
#define QAE_SECTIONS(X)                                                                                                \
    X(GLOBAL, "/AEConfig/Global/", LoadGlobalParameters, QAE_KEYS_GLOBAL)                                              \
    X(RHDR, "/AEConfig/RHDRControl/", LoadRHdrParameters, QAE_KEYS_RHDR)                                               \
    X(EXPO_TABLE, "/AEConfig/RHDRControl/", LoadExpoTableParameters, QAE_KEYS_EXPO_TABLE)                              \
    X(AIRAW, "/AEConfig/AIRAWControl/", LoadAirawParameters, QAE_KEYS_AIRAW)                                           \
    X(AIRAW_EV, "/AEConfig/AIRAWControl/", LoadEVAndExLongExpoTable, QAE_KEYS_AIRAW_EV)                                \
    X(ELLIP, "/AEConfig/UltraISO_RHDR/", LoadEllipParameters, QAE_KEYS_ELLIP)                                          \
    X(BASE_AE, "/AEConfig/BaseAE/", LoadBaseAeParameters, QAE_KEYS_BASE_AE)                                            \
    X(SUPER_NIGHT, "/AEConfig/SuperNight/", LoadSuperNightParameters, QAE_KEYS_SUPER_NIGHT)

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

// The default is dropped here and no initialiser is generated, so the declaration alone gives the
// member no tuning value; that comes from the built-in writer or a load. Check, unit and
// description leave no trace in the struct either, so editing them does not change its layout.
#define QAE_DECLARE_S(name, dflt, unit, check, desc) int32_t name;
// Declares the same as S but needs its own macro, because the argument list is longer. The bounds
// lo and hi are not part of the type: clamping happens when a file is read, and code that assigns
// AlgoTagNum directly has to keep within 0..15 by itself.
#define QAE_DECLARE_SC(name, dflt, lo, hi, builtin, unit, check, desc) int32_t name;
// The array size comes from held, while count says how many values are read, so held must never be
// the smaller one or the read would run past the array. The two agree in the present LI entries,
// for instance 15 and 15 for LvList.
#define QAE_DECLARE_LI(name, held, count, start, step, unit, check, desc) int32_t name[held];
// Separate from LI for the element type: weights and gains such as 0.8 or 1.75 would be cut to 0
// and 1 in an int32_t member. Code that walks the key tables has to respect the kind, as a float
// list must not be written through an int pointer.
#define QAE_DECLARE_LF(name, held, count, start, step, unit, check, desc) float name[held];
// The one list kind whose entries hold more than they read: the ExtraLong tables declare 20
// elements and read 9, so elements 9..19 are never filled from a file and stay zero. Code using
// such a table needs its valid length and must not take it from the array size.
#define QAE_DECLARE_LN(name, held, count, unit, check, desc) int32_t name[held];
// Rows lie directly behind one another, and the EV look-up relies on that: GetOzShortExpoEv passes
// the address of the first cell and a single size n. In a 7 x 7 table, row 2, column 3 is element
// 2 * 7 + 3 = 17, so the column count has to equal n.
#define QAE_DECLARE_T(name, rows, cols, cell, unit, check, desc) int32_t name[rows][cols];
// Reserves all rows whatever rowCount says, since an array member needs a constant size while
// AlgoTagNum is known only after loading. The struct holds 16 rows of FrameOrderTab, of which at
// most 15 are read from a file because the count is clamped to 15.
#define QAE_DECLARE_TN(name, rows, cols, rowCount, cell, unit, check, desc) int32_t name[rows][cols];
// One size serves for both storage and reading. In memory each array stays in one piece, although
// the keys are read alternating between the arrays; this lets SetOzMoonExpoTab hand
// RHDRISOTable50HZ and RHDRExpoTable50HZ to the look-up as plain pointers.
#define QAE_DECLARE_IX(name, count, dflt, unit, check, desc) int32_t name[count];
// Pastes the kind onto the macro name, so the T entry of OzMoonShortExpoEvTab becomes int32_t
// OzMoonShortExpoEvTab[7][7]; and the variadic part absorbs the differing argument counts. The
// semicolon comes from the kind macro, which is why the key lists have no separators. A new kind
// needs its own QAE_DECLARE_ macro, or the struct does not compile, and every other macro that is
// passed as X to the key lists has to learn the kind too.
#define QAE_DECLARE(kind, ...) QAE_DECLARE_##kind(__VA_ARGS__)

// Expands to the member declarations inside struct QelvoAe.
#define QAE_PARAMETER_MEMBERS QAE_ALL_KEYS(QAE_DECLARE)

#endif
