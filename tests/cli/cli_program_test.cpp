// quillon-cli as a user runs it: usage errors, exit codes, the shards of a
// plan, the JSON stream of a real batch, and Ctrl+C with nothing left
// running.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "cli/cli_fixture.h"
#include "platform/child_process.h"
#include "platform/poll_loop.h"
#include "support/run_program.h"
#include "support/standin_script.h"

namespace fs = std::filesystem;

namespace {

// Turns each JSON object in the printed text into a map from field name to value, in the order
// printed; every value, numbers included, is then compared as a string.
std::vector<std::map<std::string, std::string>> Events(const std::string& text) {
    std::vector<std::map<std::string, std::string>> events;
    for (const auto& line : JsonObjects(text))
        events.push_back(JsonFields(line));
    return events;
}

}  // namespace

// In these cases the exit code is 0 for help and information, 1 when a task failed, 2 for a
// refusal before converting, 3 when an input was passed over, and 4 when a report finds tasks not
// converted.
TEST(CliProgram, UsageErrorsAndExitCodes) {
    CliApp c(StandinTranscoderPath());
    StandinScript s;
    s.Convert("broken").Chunk(0, "broken.avi: Invalid data found when processing input\n").Exit(1);
    s.WriteTo(c.app + kStandinScriptName);
    const std::string in = c.Input("clip.avi");
    const std::string broken = c.Input("broken.avi");
    const std::string text = c.Input("notes.txt", "words");
    const std::string out = c.tmp.file("out");
    const std::string notAPlan = c.Input("notes.plan", "words");
    const std::string plan = c.tmp.file("made.plan");
    {
        int code = -1;
        // A real plan is made first because several cases need one to exist: reading it, reporting
        // on it, and refusing to make it again ("is there already").
        const std::string made = c.Run({"--make-plan", plan, "--output", out, in}, &code);
        ASSERT_EQ(code, 0) << made;
    }

    // Each case gives the arguments, the expected exit code and a piece of text that must appear
    // somewhere in the output.
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string says;  // a part of what it prints
    };
    // The --report case expects 4 because the plan made above was never run, so its one task is
    // still not converted.
    const std::vector<Case> cases = {
        {{}, 2, "No input is named"},
        {{"--bogus", in}, 2, "unknown option \"--bogus\""},
        {{"--output"}, 2, "--output needs a value"},
        {{"--jobs", "17", in}, 2, "from 1 to 16"},
        {{"--jobs=0", in}, 2, "from 1 to 16"},
        {{"--shard", "3/3", in}, 2, "K from 0 to N-1"},
        {{"--shard", "1-3", in}, 2, "K/N"},
        {{"--rename", "--overwrite", in}, 2, "exclude each other"},
        {{"--shard", "0/2", in}, 2, "--shard takes a plan"},
        {{"--redo", in}, 2, "--redo is for a plan's run"},
        {{"--make-plan", plan, "--plan", plan}, 2, "exclude each other"},
        {{"--plan", plan, "--output", out}, 2, "--output cannot go with --plan"},
        {{"--plan", plan, "--set", "Audio Bitrate=192 kbps"}, 2, "--set cannot go with --plan"},
        {{"--plan", plan, in}, 2, "is an input, and --plan takes none"},
        {{"--report", plan, "--jobs", "2"}, 2, "--report takes only the plan's name"},
        {{"--make-plan", plan, "--jobs", "2", in}, 2, "--jobs is for the plan's run"},
        {{"--make-plan", plan, in}, 2, "is there already"},
        {{"--plan", c.tmp.file("none.plan")}, 2, "none.plan\" cannot be read"},
        {{"--plan", notAPlan}, 2, "this is not a Quillon plan"},
        {{"--report", notAPlan}, 2, "this is not a Quillon plan"},
        {{"--report", plan}, 4, "0 Complete, 0 Failed, 0 Stop, 0 Converting, 1 not converted"},
        {{"--set", "=x", in}, 2, "no parameter name"},
        {{"--profile", "Nope", in}, 2, "There is no profile \"Nope\""},
        {{"--set", "Frame Rate=31 fps", in}, 2, "no choice \"31 fps\""},
        {{"--set", "Colour=red", in}, 2, "no parameter \"Colour\""},
        {{"--output", out, c.tmp.file("missing.avi"), text}, 2, "Nothing to convert"},
        {{"--output", out, c.tmp.file("list.tmp")}, 2, "list.tmp\" cannot be read"},
        {{"--help"}, 0, "Usage: quillon-cli"},
        {{"--version"}, 0, "quillon-cli (Quillon) V2.0"},
        {{"--list-profiles"}, 0, "MP4 - H.264 AAC"},
        {{"--show-profile", "mp4 - h.264 aac", "--set", "Audio Bitrate=192 kbps"},
         0,
         "Audio Bitrate: 64 kbps | 96 kbps | 128 kbps | 160 kbps | [192 kbps] | 256 kbps"},
        {{"--output", out, in, text}, 3, "1 Complete, 0 Failed, 0 Stop (1 task)"},
        {{"--output", out, in, text}, 3, "Passed over \"" + text + "\": not a video file"},
        {{"--output", out, "--overwrite", broken, in}, 1, "Failed  " + broken + ": "},
    };
    for (const Case& k : cases) {
        std::string shown;
        for (const auto& a : k.args)
            shown += a + " ";
        // The arguments joined by spaces label any failure with the command line that caused it.
        SCOPED_TRACE(shown);
        // -1 is none of the expected codes, so a code that is never set cannot pass.
        int code = -1;
        const std::string printed = c.Run(k.args, &code);
        EXPECT_EQ(code, k.exit) << printed;
        // Only the presence of the words is checked, not the whole output.
        EXPECT_NE(printed.find(k.says), std::string::npos) << printed;
    }
}

TEST(CliProgram, ShardsOfAPlanPartitionItAndKeepItsNamesWhateverArrives) {
    CliApp c(StandinTranscoderPath());
    const std::string record = c.tmp.file("record.txt");
    StandinScript s;
    s.Convert().Record(record).Exit(0);
    s.WriteTo(c.app + kStandinScriptName);
    // Two inputs of one name: the whole list gives the second an indexed name.
    std::vector<std::string> inputs;
    // a/clip.avi and b/clip.avi share a file name, so the plan must give one of them another
    // output name.
    for (const char* name : {"a/clip.avi", "a/one.avi", "a/two.mpg", "b/clip.avi", "b/three.mov",
                             "b/four.avi", "c.avi"})
        inputs.push_back(c.Input(name));
    const std::string out = c.tmp.file("out");
    const std::string plan = c.tmp.file("batch.plan");
    int code = -1;
    // The plan is made from the folders a and b plus the single file c.avi, seven inputs in all.
    std::string text = c.Run(
        {"--make-plan", plan, "--output", out, c.tmp.file("a"), c.tmp.file("b"), inputs.back()},
        &code);
    ASSERT_EQ(code, 0) << text;
    // Files that arrive in the folders after the plan change nothing.
    c.Input("a/0-first.avi");
    c.Input("b/clip.avi.converting.avi");

    // Runs the plan with --dry-run, whole or as one shard, and returns its printed lines split on
    // '\n'; any text after the last newline is dropped.
    auto dryRun = [&](const std::string& shard) {
        std::vector<std::string> args = {"--plan", plan, "--dry-run"};
        if (!shard.empty())
            args.insert(args.end(), {"--shard", shard});
        int code = -1;
        const std::string text = c.Run(args, &code);
        EXPECT_EQ(code, 0) << text;
        std::vector<std::string> lines;
        for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(text.substr(at, nl - at));
        return lines;
    };
    const std::vector<std::string> whole = dryRun("");
    // One line per planned input: the two files added after the plan are not listed.
    ASSERT_EQ(whole.size(), inputs.size());
    // The fourth line is expected to write clip_4.mp4, the indexed name given to the second
    // clip.avi.
    EXPECT_NE(whole[3].find(out + "/clip_4.mp4"), std::string::npos) << whole[3];
    std::vector<std::string> joined;
    // Shard k of 3 holds lines k, k+3, k+6 … of the whole list, in that order: with seven lines,
    // 0/3 gets 0, 3, 6, 1/3 gets 1, 4 and 2/3 gets 2, 5.
    for (int k = 0; k < 3; ++k) {
        const std::vector<std::string> part = dryRun(std::to_string(k) + "/3");
        for (size_t i = 0; i < part.size(); ++i)
            EXPECT_EQ(part[i], whole[static_cast<size_t>(k) + 3 * i]);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    // The sorted union of the shards equals the sorted whole list, so no line is lost or repeated
    // across shards.
    std::sort(joined.begin(), joined.end());
    std::vector<std::string> sorted = whole;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(joined, sorted);

    // Converting in three shards, in any order, converts each task once,
    // into the names the plan gave.
    for (const int k : {2, 0, 1}) {
        code = -1;
        text = c.Run({"--plan", plan, "--shard", std::to_string(k) + "/3"}, &code);
        EXPECT_EQ(code, 0) << text;
    }
    std::multiset<std::string> converted, written;
    // The input of each recorded call is the argument after "-i"; a multiset makes a file
    // converted twice show up.
    for (const auto& call : ReadStandinRecord(record)) {
        const auto i = std::find(call.args.begin(), call.args.end(), "-i");
        ASSERT_NE(i, call.args.end());
        converted.insert(*(i + 1));
    }
    EXPECT_EQ(converted, std::multiset<std::string>(inputs.begin(), inputs.end()));
    // clip_4.mp4 still appears, though the shard holding it did not run first, so names come from
    // the plan and not from what other shards wrote.
    for (const auto& f : fs::directory_iterator(out))
        written.insert(f.path().filename().string());
    EXPECT_EQ(written, (std::multiset<std::string>{"c.mp4", "clip.mp4", "clip_4.mp4", "four.mp4",
                                                   "one.mp4", "three.mp4", "two.mp4"}));
    code = -1;
    // After all three shards, the report sees all seven tasks Complete and exits with 0.
    text = c.Run({"--report", plan}, &code);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("7 Complete, 0 Failed, 0 Stop, 0 Converting, 0 not converted (7 tasks)"),
              std::string::npos)
        << text;
}

TEST(CliProgram, JsonStreamOfARealBatch) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "no ffmpeg";
    CliApp c(SystemFfmpegPath());
    const std::string a = c.tmp.file("clips/a.avi"), b = c.tmp.file("clips/b.avi");
    fs::create_directories(c.tmp.file("clips"));
    // MakeTestClip returns an empty string when it succeeds.
    ASSERT_EQ(MakeTestClip(a, 1, true), "");
    ASSERT_EQ(MakeTestClip(b, 2, true), "");
    const std::string out = c.tmp.file("converted");
    int code = -1;
    // Two jobs run both clips at the same time, so events of the two tasks may interleave in the
    // stream.
    const std::string text =
        c.Run({"--json", "--profile", "MP4 - H.264 AAC", "--set", "Encoder Preset=Ultra Fast",
               "--jobs", "2", "--output", out, c.tmp.file("clips")},
              &code);
    EXPECT_EQ(code, 0) << text;
    const auto events = Events(text);
    ASSERT_FALSE(events.empty()) << text;
    std::map<std::string, std::vector<std::string>> byTask;  // the events of each task, in order
    for (const auto& e : events) {
        // Events with no "task" field, such as batch_ended, are left out of the per-task lists.
        if (e.count("task"))
            byTask[e.at("task")].push_back(e.at("event"));
        if (e.at("event") == "progress") {
            const int percent = std::stoi(e.at("percent"));
            EXPECT_TRUE(percent >= 0 && percent <= 100) << e.at("percent");
        }
        if (e.at("event") == "task_ended") {
            EXPECT_EQ(e.at("status"), "Complete");
            EXPECT_EQ(e.at("reason"), "");
            // An output above 1000 bytes shows that a real file was written, not an empty one.
            EXPECT_GT(fs::file_size(e.at("output")), 1000u) << e.at("output");
        }
    }
    ASSERT_EQ(byTask.size(), 2u) << text;
    // Each task starts with task_started and ends with exactly one task_ended, whatever
    // interleaving came between.
    for (const auto& [task, seen] : byTask) {
        EXPECT_EQ(seen.front(), "task_started") << task;
        EXPECT_EQ(seen.back(), "task_ended") << task;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "task_ended"), 1);
    }
    // The stream must close with batch_ended, carrying the final status, count and exit code.
    const auto& last = events.back();
    EXPECT_EQ(last.at("event"), "batch_ended");
    EXPECT_EQ(last.at("status"), "Complete");
    EXPECT_EQ(last.at("complete"), "2");
    EXPECT_EQ(last.at("exit_code"), "0");
    std::set<std::string> files;
    for (const auto& f : fs::directory_iterator(out))
        files.insert(f.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"a.mp4", "b.mp4"}));  // no temporary file left
}

namespace {

// Starts the program, waits until the stand-in converts, sends `signal`
// (SIGINT: Ctrl+C) `interrupts` times and waits for the end.
struct Interrupted {
    // Stays -1 unless the child exits normally; a child ended by a signal leaves it at -1.
    int exitCode = -1;
    std::string printed;
};

// Polls every 20 on the loop's timer until converting() holds, then sends the first signal; a
// second one is sent 300 later when interrupts > 1, and RunUntil gives up after 30000.
Interrupted InterruptRun(const CliApp& c, const std::vector<std::string>& args,
                         const std::function<bool()>& converting, int interrupts,
                         int signal = SIGINT) {
    PollLoop loop;
    ChildProcess child(loop);
    Interrupted r;
    bool ended = false;
    ChildProcess::Events events;
    // Everything the program prints is collected so the JSON events can be read after it ends.
    events.output = [&](std::string_view bytes) { r.printed.append(bytes); };
    events.ended = [&](const ChildExit& e) {
        ended = true;
        if (e.kind == ChildExit::Kind::Exited)
            r.exitCode = e.code;
    };
    std::string error;
    // If the program cannot start, the failure is reported and r comes back with exitCode -1.
    if (!child.Start(c.cli, CommandLineOf(args), std::move(events), error)) {
        ADD_FAILURE() << error;
        return r;
    }
    // The second interrupt follows a little later, so that the two are not
    // taken for one.
    LoopTimer check(loop), again(loop);
    std::function<void()> poll = [&] {
        if (!converting()) {
            check.Start(20, poll);
            return;
        }
        kill(static_cast<pid_t>(child.Pid()), signal);
        if (interrupts > 1)
            again.Start(300, [&] { kill(static_cast<pid_t>(child.Pid()), signal); });
    };
    check.Start(20, poll);
    loop.RunUntil([&] { return ended; }, 30000);
    // ended stays false only when RunUntil ran out of time before the program ended.
    EXPECT_TRUE(ended) << r.printed;
    return r;
}

}  // namespace

TEST(CliProgram, CtrlCStopsLikeStopAndASecondEndsAtOnce) {
    // The same run is tried with one interrupt and with two.
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "two interrupts" : "one interrupt");
        CliApp c(StandinTranscoderPath());
        const std::string record = c.tmp.file("record.txt");
        StandinScript s;
        s.Convert().Record(record);
        if (twice)
            s.Ignore(SIGTERM);  // only the kill of its group ends it
        s.Chunk(0, "Output #0\n")
            .Chunk(50, "frame=1 time=00:00:01.00 bitrate=1\r")
            .Sleep(60000)
            .Exit(0);
        s.WriteTo(c.app + kStandinScriptName);
        // Three inputs with two jobs: two tasks run and the third never starts.
        const std::vector<std::string> inputs = {c.Input("in/a.avi"), c.Input("in/b.avi"),
                                                 c.Input("in/c.avi")};
        const Interrupted r = InterruptRun(
            c, {"--json", "--jobs", "2", "--output", c.tmp.file("out"), c.tmp.file("in")},
            [&] { return ReadStandinRecord(record).size() >= 2; }, twice ? 2 : 1);
        // 130 is expected both after one interrupt and after two.
        EXPECT_EQ(r.exitCode, 130) << r.printed;
        const auto events = Events(r.printed);
        ASSERT_FALSE(events.empty()) << r.printed;
        std::map<std::string, std::string> status;
        for (const auto& e : events)
            if (e.at("event") == "task_ended")
                status[e.at("input")] = e.at("status");
        // Only the two running tasks end, both as Stop; the third gets no task_ended and counts as
        // not converted.
        EXPECT_EQ(status,
                  (std::map<std::string, std::string>{{inputs[0], "Stop"}, {inputs[1], "Stop"}}));
        EXPECT_EQ(events.back().at("event"), "batch_ended");
        EXPECT_EQ(events.back().at("status"), "Stop");
        EXPECT_EQ(events.back().at("not_converted"), "1");
        // No transcoder outlives the program.
        EXPECT_EQ(ProcessesHolding(c.tmp.file("in/")), 0);
        // No temporary ".converting" file is left in the output folder.
        for (const auto& f : fs::directory_iterator(c.tmp.file("out")))
            EXPECT_EQ(f.path().filename().string().find(".converting"), std::string::npos);
    }
}

// The terminal going away (SIGHUP: an ssh session dropped) and the system's
// request to end (SIGTERM) stop the run as Ctrl+C does; killed outright, the
// program still takes its transcoders with it.
TEST(CliProgram, EndedFromOutsideItLeavesNoTranscoderRunning) {
    for (const int signal : {SIGHUP, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        CliApp c(StandinTranscoderPath());
        const std::string record = c.tmp.file("record.txt");
        StandinScript s;
        // Recorded after its last write: from then on only a signal ends it.
        s.Convert().Chunk(0, "Output #0\n").Record(record).Sleep(60000).Exit(0);
        s.WriteTo(c.app + kStandinScriptName);
        c.Input("in/a.avi");
        const Interrupted r = InterruptRun(
            c, {"--json", "--output", c.tmp.file("out"), c.tmp.file("in")},
            [&] { return ReadStandinRecord(record).size() >= 1; }, 1, signal);
        // Killed by SIGKILL, the program cannot report an exit code, so r.exitCode stays -1.
        if (signal == SIGKILL) {
            EXPECT_EQ(r.exitCode, -1);
        } else {
            EXPECT_EQ(r.exitCode, 130) << r.printed;
            const auto events = Events(r.printed);
            ASSERT_FALSE(events.empty()) << r.printed;
            EXPECT_EQ(events.back().at("status"), "Stop");
        }
        // Allows up to 250 × 20 ms = 5 s for the transcoders to end before the final check.
        for (int i = 0; i < 250 && ProcessesHolding(c.tmp.file("in/")) > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(ProcessesHolding(c.tmp.file("in/")), 0) << "a transcoder outlived the program";
    }
}
