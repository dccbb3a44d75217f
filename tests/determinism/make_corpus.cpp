// Writes the corpus of the cross-architecture check: host records as raw dumps, the way the
// pipeline hands them to SetFrameExpo, and a manifest with one capture a line:
//   NAME SNAPSHOT_MODE TUNING_FILE        (the dump is NAME.raw beside the manifest)
//
//   make_corpus OUT_DIR COUNT SEED TUNING... -- SCENE...
//
// Every scene as it stands and in every snapshot mode 0..15, then COUNT seeded random captures
// per snapshot mode (a third of them hostile). The tunings take turns, capture by capture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "capture_builder.h"
#include "host_fuzzer.h"
#include "host_records.h"
#include "raw_dump.h"
#include "scene.h"

namespace {

constexpr int32_t kModes = 16;

struct Corpus {
    std::string dir;
    std::vector<std::string> tunings;
    std::ofstream manifest;
    size_t written = 0;

    bool Add(const std::string& name, const qelvoae::HostRecords& records)
    {
        const qelvoae::Status s = qelvoae::WriteRawDump(dir + "/" + name + ".raw", records);
        if (!s.ok()) {
            std::fprintf(stderr, "make_corpus: %s\n", s.message.c_str());
            return false;
        }
        manifest << name << ' ' << records.common->metaData.snapShotMode << ' ' << tunings[written++ % tunings.size()]
                 << '\n';
        return static_cast<bool>(manifest);
    }
};

void SetMode(qelvoae::HostRecords& records, int32_t mode)
{
    records.common->metaData.snapShotMode = mode;
    records.Frame().baseAe.baseAeMode = mode;
}

bool AddScene(Corpus& corpus, const std::string& path)
{
    qelvoae::HostRecords records;
    const qelvoae::Status s = qelvoae::LoadScene(path, records);
    if (!s.ok()) {
        std::fprintf(stderr, "make_corpus: %s\n", s.message.c_str());
        return false;
    }
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = "scene-" + name.substr(0, name.find('.'));
    bool ok = corpus.Add(name, records);
    for (int32_t mode = 0; mode < kModes && ok; ++mode) {
        SetMode(records, mode);
        ok = corpus.Add(name + "-m" + std::to_string(mode), records);
    }
    return ok;
}

bool AddRandom(Corpus& corpus, int count, uint32_t seed)
{
    host_fuzzer::Fuzzer fz(seed);
    for (int32_t mode = 0; mode < kModes; ++mode) {
        for (int i = 0; i < count; ++i) {
            CaptureBuilder b;
            const bool hostile = host_fuzzer::RandomCapture(b, fz, mode);
            qelvoae::HostRecords records;
            *records.common = b.Common();
            records.Frame() = b.Frame();
            char name[64];
            std::snprintf(name, sizeof(name), "random-m%d-%04d%s", mode, i, hostile ? "-hostile" : "");
            if (!corpus.Add(name, records)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int sep = 4;
    while (sep < argc && std::strcmp(argv[sep], "--") != 0) {
        ++sep;
    }
    if (sep == 4 || sep >= argc) {
        std::fprintf(stderr, "usage: make_corpus OUT_DIR COUNT SEED TUNING... -- SCENE...\n");
        return 2;
    }
    Corpus corpus;
    corpus.dir = argv[1];
    corpus.tunings.assign(argv + 4, argv + sep);
    corpus.manifest.open(corpus.dir + "/manifest");
    bool ok = static_cast<bool>(corpus.manifest);
    for (int i = sep + 1; i < argc && ok; ++i) {
        ok = AddScene(corpus, argv[i]);
    }
    ok = ok && AddRandom(corpus, std::atoi(argv[2]), static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    corpus.manifest.close();
    if (!ok || !corpus.manifest) {
        std::fprintf(stderr, "make_corpus: cannot write the corpus in %s\n", corpus.dir.c_str());
        return 1;
    }
    std::printf("corpus: %zu captures in %s\n", corpus.written, corpus.dir.c_str());
    return 0;
}
