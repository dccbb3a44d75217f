// A small corpus for the compare and report tests: photos written on the spot and the bundled
// tuning with one key changed.
#ifndef QELVOAE_TOOL_CORPUS_FIXTURE_H
#define QELVOAE_TOOL_CORPUS_FIXTURE_H

#include <cstdint>
#include <string>

#include "tool_runner.h"

extern const std::string kSourceDir;
extern const std::string kScenesDir;     // the bundled scenes: one per mode
extern const std::string kTypicalTuning; // the bundled realistic tuning

// A w x h RGB PNG: a left-to-right ramp around `level` with noise from `seed`, so that photos of
// different levels meter differently and a thumbnail of it does not compress away.
void WritePhoto(const std::string& path, uint32_t w, uint32_t h, int level, uint32_t seed);

// The typical tuning with `<key>from</key>` replaced by `<key>to</key>`, written to `name` in
// `dir`; the test fails when the tuning does not hold that key with that value.
std::string TuningWithKey(const TempDir& dir, const std::string& name, const std::string& key, const std::string& from,
                          const std::string& to);

#endif
