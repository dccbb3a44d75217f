// Writes the libFuzzer dictionary of the tuning file: every section and key name as an opening
// and a closing tag, from the key table itself. Usage: gen_dict <out.dict>
#include <cstdio>

#include "QelvoAeParamTable.h"

namespace {

void Entry(std::FILE* out, const char* name)
{
    std::fprintf(out, "\"<%s>\"\n\"</%s>\"\n", name, name);
}

#define QAE_DICT_ENTRY(kind, name, ...) Entry(out, #name);

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_dict <out.dict>\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        return 1;
    }
    const char* const sections[] = {"AEConfig",      "Global", "RHDRControl", "AIRAWControl",
                                    "UltraISO_RHDR", "BaseAE", "SuperNight"};
    for (const char* s : sections) {
        Entry(out, s);
    }
    QAE_ALL_KEYS(QAE_DICT_ENTRY)
    // Table keys carry a row or entry index after the name.
    for (int i = 0; i < 20; ++i) {
        std::fprintf(out, "\"%d<\"\n", i);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
