// Values that more than one part of the library relies on: each has one name here, with the
// reason it has this value. A value only one file uses stays in that file.
#ifndef QELVO_AE_CONSTANTS_H
#define QELVO_AE_CONSTANTS_H

#include <cstddef>
#include <cstdint>

#include "QelvoAEV2.h"

// ---- frames ----
// The frames a capture mode plans: slots 0 (PREVIEW_FRAME) to 4 (LONG_FRAME). The host's arrays
// hold QAE_FRAME_SLOTS; the last slot is the host's own and is never produced.
constexpr int32_t PLANNED_FRAMES = LONG_FRAME + 1;
static_assert(PLANNED_FRAMES < QAE_FRAME_SLOTS, "the planned frames fit the host's arrays");

// ---- exposure limits (microseconds) ----
// Longest normal (base) frame: half a second keeps a hand-held capture sharp. It caps the AIRAW
// and Moon base exposure, the pre-Ellip base of a single sensor, and the top of the EV range the
// AIRAW, Moon and SuperNight paths can reach.
constexpr int32_t BASE_EXPO_MAX = 500000;
// Longest exposure of any SuperNight frame, two seconds: the stretched normal frame and every
// entry of the reshaped frame list are held to it.
constexpr int32_t SNIGHT_FRAME_EXPO_MAX = 2000000;

// ---- cameras (CameraID of the tuning) ----
// Back cameras are 0 main, 1 wide and 2 tele (the rows of the statistics record's camera names);
// front cameras count from 100.
constexpr int32_t TELE_CAMERA_ID = 2;
constexpr int32_t BACK_CAMERA_ID_MAX = TELE_CAMERA_ID;
constexpr int32_t FRONT_CAMERA_ID = 100;

// ---- EV units and tables ----
// EVs are held in thousandths of an EV.
constexpr float MILLI_EV_PER_EV = 1000.0f;
// Rows and columns of the long (6 x 6) and short (7 x 7) EV tables. The AIRAW and the Moon
// tables are read along the same ratio scales, so both modes share the shapes.
constexpr int32_t LONG_EV_TAB_SIZE = 6;
constexpr int32_t SHORT_EV_TAB_SIZE = 7;
using LongEvTable = int32_t[LONG_EV_TAB_SIZE][LONG_EV_TAB_SIZE];
using ShortEvTable = int32_t[SHORT_EV_TAB_SIZE][SHORT_EV_TAB_SIZE];

// ---- red over-exposure ----
// Highest level of an 8-bit colour channel; a brighter block mean counts at this level, the
// last bin of the red histogram.
constexpr uint32_t CHANNEL_LEVEL_MAX = QAE_HIST_BINS - 1;

// ---- statistics record ----
// Room of the record's run message, terminator included.
constexpr size_t RUN_MESSAGE_SIZE = sizeof(QelvoAEStatInfoT::runMessage);

#endif
