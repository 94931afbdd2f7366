// The terminal program's command line: its options and inputs, read into one
// record with the usage errors told in words.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/task.h"

inline constexpr int kMaxJobs = 16;

// The exit codes of quillon-cli.
inline constexpr int kExitComplete = 0;    // every task Complete
inline constexpr int kExitFailed = 1;      // some task Failed
inline constexpr int kExitUsage = 2;       // bad usage, a plan that cannot be read, nothing to do
inline constexpr int kExitPassedOver = 3;  // some input named was passed over (the rest went well)
inline constexpr int kExitNotDone = 4;     // --report: some task is not Complete, none Failed
inline constexpr int kExitDrained = 75;    // SIGUSR1: the converting tasks finished, others wait
inline constexpr int kExitStopped = 130;   // Ctrl+C, SIGTERM or SIGHUP

struct CliOptions {
    std::vector<std::string> inputs;  // files, folders, or one ".tmp" list file
    std::optional<std::string> profile;
    std::optional<std::string> outputDir;
    std::vector<std::pair<std::string, std::string>> sets;  // "Parameter=Caption", in order
    std::optional<bool> rename;                             // --rename / --overwrite
    std::optional<int> jobs;                                // tasks converted at once
    // --segment-length: seconds a piece of a long task lasts, 0 whole, -1 auto
    std::optional<int> segmentLength;
    TrackChoice audioChoice;     // --audio-track: the audio tracks every task keeps
    TrackChoice subtitleChoice;  // --subtitles
    std::optional<std::string> showProfile;
    bool listProfiles = false;
    bool dryRun = false;
    bool estimate = false;  // --estimate: forecast each task's size and time, convert nothing
    bool json = false;
    bool help = false;
    bool version = false;
    bool shardGiven = false;
    int shardIndex = 0;  // --shard K/N: the tasks whose plan position modulo N is K
    int shardCount = 1;
    std::optional<std::string> makePlan;  // --make-plan PLAN: plan the inputs, write the plan
    std::optional<std::string> plan;      // --plan PLAN: run (a share of) a plan
    std::optional<std::string> report;    // --report PLAN: what the plan's runs have done
    bool redo = false;                    // --redo: convert a plan's Complete tasks again
};

// Reads the arguments (without the program name). Options and inputs may be
// mixed; "--" ends the options. A value goes in the next argument or after
// "=" ("--jobs=4"). False with the reason on a usage error, and for options
// that do not go together (a plan's run takes its profile, values and
// folders from the plan; --shard takes a plan).
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// True when the task at plan position `position` belongs to shard K of N.
bool InShard(int position, int shardIndex, int shardCount);

// The text of --help.
std::string CliUsage();
