#include "bundled_data.h"

#include <filesystem>
#include <system_error>

#ifndef QAE_DATA_FROM_BIN
#error "QAE_DATA_FROM_BIN must give the data folder relative to the executable's folder"
#endif

namespace qelvoae {

std::string BundledFile(const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code err;
    // The executable itself, not argv[0]: the tool may be started through PATH or a symlink.
    const fs::path exe = fs::read_symlink("/proc/self/exe", err);
    const fs::path bin = err ? fs::path(".") : exe.parent_path();
    return (bin / QAE_DATA_FROM_BIN / name).lexically_normal().string();
}

} // namespace qelvoae
