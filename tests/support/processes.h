// The processes of this system, looked up in /proc (Linux): what a test
// uses to see that no transcoder outlived its program.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Processes (other than this one, zombies not counted) whose command line
// holds `text`.
inline int ProcessesHolding(const std::string& text) {
    namespace fs = std::filesystem;
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            pid == std::to_string(getpid()))
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string cmdline((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        n += cmdline.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}
