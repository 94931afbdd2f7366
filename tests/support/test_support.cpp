/*
 * Temporary folders, path spelling and whole-file reads and writes for the tests, all through
 * std::filesystem paths made from UTF-8 text by P and turned back by Text. TempDir picks a random
 * name under the system's temporary folder and owns that folder until its destructor removes it
 * with everything inside.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/path_delim.h"

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 texts; on Windows a narrow path would be read in the
// system's code page.
fs::path P(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

std::string Text(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace

TempDir::TempDir() {
    // A name nobody else has: created here or tried again.
    std::random_device rd;
    const fs::path base = fs::temp_directory_path();
    // create_directory returns false when the name already exists, so a clash simply draws another
    // number; after 100 failed tries construction throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path dir = base / ("quillon-test-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(dir, ec)) {
            path_ = Text(dir);
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + Text(base));
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error code swallows failures, so the destructor never throws.
    fs::remove_all(P(path_), ec);
}

std::string TempDir::file(const std::string& name) const {
    return path_ + kPathDelim + name;
}

std::string NativePath(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = kPathDelim;
    return path;
}

std::vector<std::string> NativePaths(std::vector<std::string> paths) {
    for (std::string& p : paths)
        p = NativePath(p);
    return paths;
}

void WriteTextFile(const std::string& path, const std::string& content) {
    std::ofstream f(P(path), std::ios::binary | std::ios::trunc);
    f << content;
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream f(P(path), std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty text rather than an error.
    s << f.rdbuf();
    return s.str();
}

std::string StandinTranscoderPath() {
    return QUILLON_STANDIN;
}

std::string SystemFfmpegPath() {
    // Only these two fixed locations are looked at; PATH is not searched.
    for (const char* p : {"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg"})
        if (fs::exists(p))
            return p;
    return {};
}
