// Helpers shared by the tests: temporary folders, application directories
// with a chosen transcoder, generated clips.
#pragma once

#include <string>
#include <vector>

// A fresh temporary folder, removed again with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// A path written with "/" in this system's spelling (every "/" a "\" on
// Windows), so that path tables mean the same on both systems.
std::string NativePath(std::string path);
std::vector<std::string> NativePaths(std::vector<std::string> paths);

// Writes `content` to `path` (bytes as given).
void WriteTextFile(const std::string& path, const std::string& content);
std::string ReadTextFile(const std::string& path);

// The stand-in transcoder built with the tests.
std::string StandinTranscoderPath();
// The system's ffmpeg, or empty when it is not installed.
std::string SystemFfmpegPath();
