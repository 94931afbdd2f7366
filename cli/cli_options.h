// The terminal program's command line: its options and inputs, read into one
// record with the usage errors told in words.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/task.h"

inline constexpr int kMaxJobs = 16;

struct CliOptions {
    std::vector<std::string> inputs;  // files, folders, or one ".tmp" list file
    std::optional<std::string> profile;
    std::optional<std::string> outputDir;
    std::vector<std::pair<std::string, std::string>> sets;  // "Parameter=Caption", in order
    std::optional<bool> rename;                             // --rename / --overwrite
    std::optional<int> jobs;                                // tasks converted at once
    TrackChoice audioChoice;     // --audio-track: the audio tracks every task keeps
    TrackChoice subtitleChoice;  // --subtitles
    std::optional<std::string> showProfile;
    bool listProfiles = false;
    bool dryRun = false;
    bool json = false;
    bool help = false;
    bool version = false;
    int shardIndex = 0;  // --shard K/N: the tasks whose list position modulo N is K
    int shardCount = 1;
};

// Reads the arguments (without the program name). Options and inputs may be
// mixed; "--" ends the options. A value goes in the next argument or after
// "=" ("--jobs=4"). False with the reason on a usage error.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// True when the task at list position `position` belongs to shard K of N.
bool InShard(int position, int shardIndex, int shardCount);

// The text of --help.
std::string CliUsage();
