#include "support/app_dir.h"

#include <filesystem>

#include "support/test_support.h"

namespace fs = std::filesystem;

std::string MakeAppDir(const TempDir& tmp, const std::string& transcoderPath) {
    const fs::path dir = fs::path(tmp.path()) / "app";
    fs::create_directories(dir / "Profiles");
    const fs::path link = dir / "wmaspi.dll";
    std::error_code ec;
    fs::remove(link, ec);
    fs::create_symlink(fs::absolute(transcoderPath), link);
    return dir.string() + "/";
}
