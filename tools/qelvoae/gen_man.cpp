// Writes docs/qelvoae.1 from the tool's option table. Usage: gen_qelvoae_man <qelvoae.1>
#include <cstdio>
#include <string>

#include "cli.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <qelvoae.1>\n", argv[0]);
        return 2;
    }
    const std::string page = qelvoae::ManPage();
    std::FILE* f = std::fopen(argv[1], "w");
    const bool ok = f != nullptr && std::fwrite(page.data(), 1, page.size(), f) == page.size();
    return f != nullptr && std::fclose(f) == 0 && ok ? 0 : 1;
}
