#include "support/app_dir.h"

#include <filesystem>

#include "platform/path_delim.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

std::string MakeAppDir(const TempDir& tmp, const std::string& transcoderPath) {
    const auto u8 = [](const std::string& s) {
        return fs::path(std::u8string(s.begin(), s.end()));
    };
    const fs::path dir = u8(tmp.path()) / "app";
    fs::create_directories(dir / "Profiles");
    const fs::path link = dir / "wmaspi.dll";
    std::error_code ec;
    fs::remove(link, ec);
    // Windows gives links to administrators only: there the application
    // folder holds a copy, as an installed program would.
    fs::create_symlink(fs::absolute(u8(transcoderPath)), link, ec);
    if (ec)
        fs::copy_file(u8(transcoderPath), link, fs::copy_options::overwrite_existing);
    const std::u8string text = dir.u8string();
    return std::string(text.begin(), text.end()) + kPathDelim;
}
