// An application folder holding a copy of quillon-cli (so that the program
// takes that folder for its own), a transcoder link and profiles; running the
// program there to its end; reading its JSON lines.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

struct CliApp {
    // `transcoder`: the stand-in or the system's ffmpeg.
    explicit CliApp(const std::string& transcoder,
                    const std::vector<std::string>& profiles = {"MP4 - H.264 AAC"});

    // Runs the program with these arguments; everything it printed (standard
    // output and error together), its exit code in `exitCode`.
    std::string Run(const std::vector<std::string>& args, int* exitCode) const;
    // A file of `content` at tmp/`name` (folders made); returns its path.
    std::string Input(const std::string& name, const std::string& content = "video") const;

    TempDir tmp;
    std::string app;  // with its trailing separator
    std::string cli;  // app + "quillon-cli"
};

// The command-line text that gives these words back intact.
std::string CommandLineOf(const std::vector<std::string>& words);

// The lines of a text that are JSON objects, and the fields of one such line
// (strings unescaped, numbers as written).
std::vector<std::string> JsonObjects(const std::string& text);
std::map<std::string, std::string> JsonFields(const std::string& line);

// The words of a POSIX shell command line, as the shell splits them.
std::vector<std::string> ShellWords(const std::string& line);

// Processes whose command line holds `text` (other than this one).
int ProcessesHolding(const std::string& text);
