// Writes docs/tuning-keys.md, examples/tuning/default.xml and docs/qelvoae-tuning.xsd from the key
// tables. Usage: gen_tuning_docs <keys.md> <default.xml> <tuning.xsd>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "AlgoInterface.h"
#include "QelvoAeParameters.h"
#include "tuning_reference.h"

namespace {

bool WriteFile(const char* path, const std::string& text)
{
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// The parameter set an empty <AEConfig/> leaves: built-in values, a full load of that file, and
// the exposure tables as initialisation builds them, so the example spells out the built-in tables
// the library substitutes for the ExtraLong keys that have no values of their own.
bool LoadEmptyParameterSet(QelvoAe& ae)
{
    char path[] = "/tmp/qae_empty_tuning_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return false;
    }
    const std::string empty = "<AEConfig/>";
    const bool written = write(fd, empty.data(), empty.size()) == static_cast<ssize_t>(empty.size());
    close(fd);
    const bool ok = written && Init(ae, path);
    std::remove(path);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <keys.md> <default.xml> <tuning.xsd>\n", argv[0]);
        return 2;
    }
    const std::unique_ptr<QelvoAe> ae(new (std::nothrow) QelvoAe());
    if (ae == nullptr || !LoadEmptyParameterSet(*ae)) {
        std::fprintf(stderr, "cannot build the empty parameter set\n");
        return 1;
    }
    const bool ok = WriteFile(argv[1], tuning_reference::TuningKeysMarkdown()) &&
                    WriteFile(argv[2], tuning_reference::TuningFileXml(*ae)) &&
                    WriteFile(argv[3], tuning_reference::TuningSchemaXsd());
    if (!ok) {
        std::fprintf(stderr, "cannot write the output files\n");
        return 1;
    }
    return 0;
}
