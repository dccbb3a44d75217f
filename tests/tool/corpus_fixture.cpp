/*
 * Makes test inputs: synthetic PNG photos, which depend only on their size, level and seed, and
 * copies of the bundled tuning with one element's value swapped. The other two path constants
 * build on kSourceDir, which must stay defined first.
 */
#include "corpus_fixture.h"

#include "png_bytes.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <vector>

const std::string kSourceDir = QAE_SOURCE_DIR;
const std::string kScenesDir = kSourceDir + "/examples/scenes";
const std::string kTypicalTuning = kSourceDir + "/examples/tuning/typical.xml";

void WritePhoto(const std::string& path, uint32_t w, uint32_t h, int level, uint32_t seed)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1664525u + 1013904223u;
                // The ramp adds -40 to 39 and the noise's top four bits -8 to 7, so level 128
                // stays within 80 to 174 and only levels near the ends clip.
                const int v = level + static_cast<int>(x * 80 / w) - 40 + static_cast<int>(noise >> 28) - 8;
                pixels[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
    const std::string bytes = PngBytes(pixels, w, h, PNG_FORMAT_RGB);
    ASSERT_FALSE(bytes.empty());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string TuningWithKey(const TempDir& dir, const std::string& name, const std::string& key, const std::string& from,
                          const std::string& to)
{
    std::string xml = ReadBytes(kTypicalTuning);
    const std::string element = "<" + key + ">" + from + "</" + key + ">";
    const size_t at = xml.find(element);
    // Not fatal, as ASSERT needs a void function: a missing element fails the test, yet an
    // unchanged copy is still written.
    EXPECT_NE(at, std::string::npos) << kTypicalTuning << " holds no " << element;
    if (at != std::string::npos) {
        xml.replace(at, element.size(), "<" + key + ">" + to + "</" + key + ">");
    }
    return dir.Write(name, xml);
}
