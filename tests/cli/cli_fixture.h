// An application folder holding a copy of quillon-cli (so that the program
// takes that folder for its own), a transcoder link and profiles; running the
// program there to its end; reading its JSON lines.
#pragma once

#include <sys/types.h>

#include <functional>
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
    // The same with standard error apart: what the program wrote there goes
    // to `errors`, and the return is its standard output alone.
    std::string RunApart(const std::vector<std::string>& args, int* exitCode,
                         std::string* errors) const;
    // A file of `content` at tmp/`name` (folders made); returns its path.
    std::string Input(const std::string& name, const std::string& content = "video") const;

    TempDir tmp;
    std::string app;  // with its trailing separator
    std::string cli;  // app + "quillon-cli"
};

// How a program started by RunAndAct ended.
struct ActedRun {
    bool ended = false;
    int exitCode = -1;   // when it exited on its own
    int signal = 0;      // when a signal ended it
    std::string output;  // its standard output
    std::string errors;  // its standard error
};

// Starts the program with `args` (standard error apart), calls `act` with
// its process id once `ready` holds (looked at every 20 ms), and waits up to
// `timeoutMs` for its end.
ActedRun RunAndAct(const CliApp& app, const std::vector<std::string>& args,
                   const std::function<bool()>& ready, const std::function<void(pid_t)>& act,
                   int timeoutMs = 30000);

// The ids of the processes whose command line holds `text` (other than
// this one).
std::vector<pid_t> ProcessIdsHolding(const std::string& text);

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

// True when `line` is one JSON value as RFC 8259 reads it, in valid UTF-8
// (what a strict parser such as jq or Python's json module accepts); else
// false with where and why in `why`.
bool ValidJson(const std::string& line, std::string* why = nullptr);

// The lines of a text that are not valid JSON (empty lines count), each
// with why; empty when every line parses.
std::vector<std::string> InvalidJsonLines(const std::string& text);

// The bytes a base64 text (with "=" padding) stands for.
std::string FromBase64(const std::string& text);
