/*
 * Parses the terminal program's arguments into CliOptions, checks which options may go together,
 * and holds the shard rule and the usage text. ParseCliOptions resets the options and walks the
 * arguments once. Each option's value is taken after "=" or from the next argument, and the first
 * bad one fails with its message left in `error`. CheckCombination runs only once every argument
 * has parsed, and it rejects mixtures of the plan modes and other options. InShard is the test a
 * shard uses to pick its tasks by position.
 */
#include "cli/cli_options.h"

#include "engine/segments.h"
#include "engine/text_util.h"
#include "engine/track_choice.h"

namespace {

// Only 1 to 9 ASCII digits pass, so stoi never meets a sign, a space or a value beyond int range;
// "999999999" is the largest. Leading zeros are accepted ("007" gives 7). On failure `value` is
// left unchanged.
bool WholeNumber(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    value = std::stoi(text);
    return true;
}

// Splits at the first slash. "2/5" gives K 2 and N 5. "1/2/3" fails because "2/3" is not a whole
// number, "3/3" fails because K must be below N, and "0/0" fails because N is below 1. On failure
// `o` is left untouched.
bool ParseShard(const std::string& text, CliOptions& o, std::string& error) {
    const size_t slash = text.find('/');
    int k = 0, n = 0;
    if (slash == std::string::npos || !WholeNumber(text.substr(0, slash), k) ||
        !WholeNumber(text.substr(slash + 1), n)) {
        error = "--shard takes K/N, two whole numbers such as 0/3; \"" + text + "\" is not.";
        return false;
    }
    if (n < 1 || k >= n) {
        // When N is at least 1 the hint names the exact array range, so "--shard 4/3" suggests
        // "--array=0-2"; with N 0 it says "N-1".
        error = "--shard " + text + ": N must be 1 or more and K from 0 to N-1 (sbatch --array=0-" +
                (n >= 1 ? IntToStr(n - 1) : std::string("N-1")) + " gives such K).";
        return false;
    }
    o.shardIndex = k;
    o.shardCount = n;
    return true;
}

// Options that do not go together, told by name.
bool CheckCombination(const CliOptions& o, std::string& error) {
    // Each mode counts once it holds a plan name, so any two of the three together are refused.
    const int modes = (o.makePlan ? 1 : 0) + (o.plan ? 1 : 0) + (o.report ? 1 : 0);
    if (modes > 1) {
        error = "--make-plan, --plan and --report exclude each other.";
        return false;
    }
    // Sets the message only when `given` is true and returns `given`, so a chain joined by ||
    // stops at the first conflict and keeps that conflict's message.
    auto refuse = [&](bool given, const std::string& option, const std::string& why) {
        if (given)
            error = option + " " + why;
        return given;
    };
    if (o.estimate && (o.makePlan || o.plan || o.report || o.dryRun)) {
        error =
            "--estimate converts nothing and goes with none of --dry-run, --make-plan, "
            "--plan and --report.";
        return false;
    }
    // With --plan only the listed conflicts are checked, and the early return lets --jobs,
    // --segment-length, --shard, --redo, --json and --dry-run pass.
    if (o.plan) {
        const std::string fixed =
            "cannot go with --plan: the plan fixes the profile, its values, "
            "the output folder and every output's name.";
        // For the rename setting the message names the option actually given: `rename` holds true
        // for --rename and false for --overwrite. For inputs it quotes the first one.
        if (refuse(o.profile.has_value(), "--profile", fixed) ||
            refuse(o.outputDir.has_value(), "--output", fixed) ||
            refuse(!o.sets.empty(), "--set", fixed) ||
            refuse(o.rename.has_value(), o.rename.value_or(false) ? "--rename" : "--overwrite",
                   fixed) ||
            refuse(!o.inputs.empty(), "\"" + (o.inputs.empty() ? "" : o.inputs.front()) + "\"",
                   "is an input, and --plan takes none: the plan lists them."))
            return false;
        return true;
    }
    // Reached only without --plan, so --redo or --shard here has no plan to work on.
    if (refuse(o.redo, "--redo", "is for a plan's run (--plan PLAN).") ||
        refuse(o.shardGiven, "--shard",
               "takes a plan: make one with --make-plan and give it to every shard with --plan, "
               "so that all shards share one list however the folders change."))
        return false;
    // Every option listed here is refused alongside --report under one message; --estimate and the
    // other modes were already turned away above.
    if (o.report) {
        const bool other = o.profile || o.outputDir || !o.sets.empty() || o.rename || o.jobs ||
                           o.segmentLength || o.dryRun || !o.inputs.empty();
        return !refuse(other, "--report", "takes only the plan's name and --json.");
    }
    // A plan may fix a segment length in seconds but not "auto". Profile, output, values and
    // inputs pass because making a plan needs them.
    if (o.makePlan) {
        return !refuse(o.jobs.has_value(), "--jobs",
                       "is for the plan's run (--plan PLAN --jobs N), not for making it.") &&
               !refuse(o.segmentLength == kSegmentAuto, "--segment-length auto",
                       "is for the plan's run (--plan PLAN --segment-length auto): a plan lays "
                       "out the segments every shard shares by a length in seconds.") &&
               !refuse(o.dryRun, "--dry-run", "shows a plan's lines with --plan PLAN --dry-run.");
    }
    return true;
}

}  // namespace

bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& o, std::string& error) {
    // Starts from default options, so nothing from an earlier call carries over.
    o = CliOptions{};
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--", anything shorter than two characters, anything not starting with '-', and a
        // lone "-" are inputs: "x" and "-" are inputs, "-n" is an option.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg == "-") {
            o.inputs.push_back(arg);
            continue;
        }
        // Every argument after "--" becomes an input, even one such as "--json".
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Only long options split at the first "=": "--jobs=4" gives name "--jobs" and value "4",
        // and "--set=a=b" gives value "a=b". "-j4" is not split and falls through to "unknown
        // option".
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        // Without an inline value this consumes the next argument and advances `i`, so that
        // argument is not also read as an input. In "--output -x", "-x" becomes the folder.
        // "--profile=" yields an empty value.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = name + " needs a value.";
                return false;
            }
            out = args[++i];
            return true;
        };
        // A flag given with "=", such as "--json=1", is refused rather than ignored.
        auto flag = [&](bool& out) {
            if (inlineValue) {
                error = name + " takes no value.";
                return false;
            }
            out = true;
            return true;
        };
        std::string v;
        bool on = false;
        if (name == "--profile") {
            if (!value(v))
                return false;
            o.profile = v;
        } else if (name == "--output") {
            if (!value(v))
                return false;
            if (v.empty()) {
                error = "--output needs a folder.";
                return false;
            }
            o.outputDir = v;
        } else if (name == "--set") {
            if (!value(v))
                return false;
            // Splits at the first "=". The caption may hold further "=" signs or be empty
            // ("Bitrate=" gives an empty caption), but "=x" has no name and fails.
            const size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "--set takes \"Parameter=Caption\"; \"" + v +
                        "\" has no parameter name before \"=\".";
                return false;
            }
            o.sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (name == "--rename" || name == "--overwrite") {
            if (!flag(on))
                return false;
            const bool rename = name == "--rename";
            // `rename` stays unset until one of the two is given. Repeating the same one is
            // accepted; giving the other one fails.
            if (o.rename && *o.rename != rename) {
                error = "--rename and --overwrite exclude each other.";
                return false;
            }
            o.rename = rename;
        } else if (name == "--jobs" || name == "-j") {
            if (!value(v))
                return false;
            int n = 0;
            // "0", a sign, or a number above kMaxJobs fails, with the allowed range in the
            // message.
            if (!WholeNumber(v, n) || n < 1 || n > kMaxJobs) {
                error = "--jobs takes a whole number from 1 to " + IntToStr(kMaxJobs) + "; \"" + v +
                        "\" is not.";
                return false;
            }
            o.jobs = n;
        } else if (name == "--segment-length") {
            if (!value(v))
                return false;
            int n = 0;
            // "auto" is stored as kSegmentAuto, which CheckCombination later tests for. Otherwise
            // 0 up to 86400 seconds (one day) is kept, and 0 means every task converts whole.
            if (v == "auto") {
                o.segmentLength = kSegmentAuto;
            } else if (WholeNumber(v, n) && n <= 24 * 3600) {
                o.segmentLength = n;
            } else {
                error =
                    "--segment-length takes a whole number of seconds (0 converts every "
                    "task whole) or \"auto\"; \"" +
                    v + "\" is not.";
                return false;
            }
        } else if (name == "--audio-track" || name == "--subtitles") {
            if (!value(v))
                return false;
            std::string why;
            // The name picks which choice is filled; ParseTrackChoice's reason follows the option
            // name in the message.
            if (!ParseTrackChoice(v, name == "--audio-track" ? o.audioChoice : o.subtitleChoice,
                                  why)) {
                error = name + ": " + why;
                return false;
            }
        } else if (name == "--shard") {
            // ParseShard writes its own message; `shardGiven` records only that the option
            // appeared, for CheckCombination.
            if (!value(v) || !ParseShard(v, o, error))
                return false;
            o.shardGiven = true;
        } else if (name == "--make-plan" || name == "--plan" || name == "--report") {
            if (!value(v))
                return false;
            if (v.empty()) {
                error = name + " needs the plan's file name.";
                return false;
            }
            (name == "--make-plan" ? o.makePlan : name == "--plan" ? o.plan : o.report) = v;
        } else if (name == "--redo") {
            // Flags only ever set true, so repeating one is harmless.
            if (!flag(o.redo))
                return false;
        } else if (name == "--show-profile") {
            if (!value(v))
                return false;
            o.showProfile = v;
        } else if (name == "--list-profiles") {
            if (!flag(o.listProfiles))
                return false;
        } else if (name == "--dry-run" || name == "-n") {
            if (!flag(o.dryRun))
                return false;
        } else if (name == "--estimate") {
            if (!flag(o.estimate))
                return false;
        } else if (name == "--json") {
            if (!flag(o.json))
                return false;
        } else if (name == "--help" || name == "-h") {
            if (!flag(o.help))
                return false;
        } else if (name == "--version" || name == "-V") {
            if (!flag(o.version))
                return false;
        } else {
            // Any name not matched above lands here, including an unknown short form and "-j4".
            error = "unknown option \"" + name + "\".";
            return false;
        }
    }
    // The combination checks run only after every argument has parsed, so a parse error is
    // reported ahead of any conflict.
    return CheckCombination(o, error);
}

// A task belongs to the shard equal to its position modulo the count. With N 3, positions 0, 3 and
// 6 go to shard 0. A count below 1 matches no shard and avoids a modulo by zero.
bool InShard(int position, int shardIndex, int shardCount) {
    return shardCount >= 1 && position % shardCount == shardIndex;
}

// The text is returned as written and describes the options ParseCliOptions accepts, the plan
// modes, the signals and the exit codes.
std::string CliUsage() {
    return R"(Usage: quillon-cli [options] INPUT...
       quillon-cli --make-plan PLAN [options] INPUT...
       quillon-cli --plan PLAN [--shard K/N] [--jobs N] [--redo] [--json]
       quillon-cli --report PLAN [--json]
Converts video files with Quillon's profiles, preferences and rules, from a
terminal or a script. INPUT is a video file, a folder (its video files, not
its subfolders), or a list file ending in .tmp that names them one a line.

Options:
  --profile NAME        the profile to convert with (default: the one chosen
                        in Preferences.ini); see --list-profiles
  --output DIR          the output folder (default: the one in Preferences.ini);
                        made when it is missing
  --set "PARAM=CAPTION" choose a value of the profile: a caption of a pick
                        list or the text of a free value; repeatable
  --audio-track WHICH   the audio tracks to keep: all (the default: every
                        track the output type can hold, else the default
                        one), none, a track's number (1 is the first) or a
                        language code (eng, fr)
  --subtitles WHICH     the subtitle tracks to keep, chosen the same way;
                        a track the output type cannot carry is told and
                        left out
  --rename              give an output whose name is taken an indexed name
  --overwrite           overwrite an output whose name is taken
  -j, --jobs N          convert N tasks at once (1 to 16; default: the
                        preferences' "Simultaneous Conversions", else 1)
  --segment-length S    cut a task longer than 1.5 S seconds at keyframes into
                        pieces of about S seconds whose pictures convert at
                        once in the free slots, then join them; 0 converts
                        every task whole, "auto" cuts tasks over 2 minutes
                        into about two pieces a slot, none under 30 s
                        (default: the preferences' "Segment Length", else 0).
                        MPEG, VOB, ASF, WMV, FLV, SWF and 3GP outputs and
                        hardware encoders always convert whole. Each piece
                        starts with a keyframe, so the output has a keyframe
                        at every join; a bit rate is kept by every piece.
                        With --make-plan: lay out the pieces (S seconds)
                        once in the plan, so that every shard shares them
  -n, --dry-run         probe the inputs, print each task's command line,
                        quoted for a shell, and convert nothing; a line
                        makes the output folder, writes under the
                        temporary name and then renames
  --estimate            probe the inputs and forecast each task's output size
                        and conversion time from a few short samples
                        encoded with the task's profile, values and cut
                        (into a temporary folder that is removed), print
                        them and the total, and convert nothing
  --json                one JSON object a line for every event on standard
                        output (task_skipped, task_started, progress,
                        task_ended, batch_ended; with --estimate: estimate,
                        estimate_ended); messages go to standard error
  --list-profiles       print the profiles' names; after a tab, why a profile
                        cannot be used with this ffmpeg (a test conversion
                        of each, kept until the ffmpeg changes)
  --show-profile NAME   print a profile's parameters, their captions and the
                        chosen ones (with --set applied)
  -h, --help            print this text
  -V, --version         print the version

Plans (a batch shared by many jobs, run again until it is done):
  --make-plan PLAN      list and probe the inputs, fix every task's profile,
                        values, cut and output name once, write them to the
                        file PLAN, and convert nothing
  --plan PLAN           convert the plan's tasks; a task recorded Complete
                        whose output is there is not converted again, and
                        the temporary files of a killed run are removed
  --shard K/N           with --plan: only the tasks whose position in the
                        plan modulo N is K (0 <= K < N); keep N fixed over
                        every run of the plan. A task whose segments the
                        plan lays out counts one place a segment: its
                        segments spread over the shards, and the shard that
                        finishes the last one joins them
  --redo                with --plan: convert the Complete tasks again, and
                        this shard's segments of a plan's long task
  --report PLAN         every task's status over all shards and the totals
  A run of shard K of N keeps its state in PLAN.state-K-of-N.

Signals: Ctrl+C (SIGINT), SIGTERM and SIGHUP stop the conversions (the tasks
then read "Stop"); a second one ends at once. SIGUSR1 drains: no new task
starts, the converting ones finish.

Exit codes: 0 every task Complete; 1 some task Failed; 2 bad usage, a plan
that cannot be read or nothing to do; 3 some input named was passed over
(named on standard error); 4 (--report) some task is not Complete yet, none
Failed; 75 drained (SIGUSR1): run it again for the rest; 130 stopped.
)";
}
