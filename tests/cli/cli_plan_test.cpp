// quillon-cli's plans as a batch job meets them: runs again after a failure,
// a kill, a drain; names of any bytes; inputs passed over; and the signals a
// scheduler sends, with no transcoder left behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "cli/cli_fixture.h"
#include "cli/cli_options.h"
#include "cli/cli_plan.h"
#include "engine/paths.h"
#include "engine/plan_file.h"
#include "engine/plan_state.h"
#include "support/standin_script.h"

namespace fs = std::filesystem;

namespace {

using Event = std::map<std::string, std::string>;

// The JSON events of a run's standard output; every line must parse.
std::vector<Event> EventsOf(const std::string& output) {
    for (const std::string& bad : InvalidJsonLines(output))
        ADD_FAILURE() << "not JSON: " << bad;
    std::vector<Event> events;
    for (const auto& line : JsonObjects(output))
        events.push_back(JsonFields(line));
    return events;
}

// The inputs the stand-in was asked to convert, in order.
std::vector<std::string> Converted(const std::string& record) {
    std::vector<std::string> inputs;
    for (const auto& call : ReadStandinRecord(record)) {
        const auto i = std::find(call.args.begin(), call.args.end(), "-i");
        if (i != call.args.end() && i + 1 != call.args.end() &&
            std::find(call.args.begin(), call.args.end(), "-y") != call.args.end())
            inputs.push_back(*(i + 1));
    }
    return inputs;
}

std::set<std::string> FilesIn(const std::string& dir) {
    std::set<std::string> names;
    if (fs::exists(dir))
        for (const auto& f : fs::directory_iterator(dir))
            names.insert(f.path().filename().string());
    return names;
}

// The status of each task a run's events end, by input.
std::map<std::string, std::string> Ended(const std::vector<Event>& events) {
    std::map<std::string, std::string> status;
    for (const Event& e : events)
        if (e.at("event") == "task_ended")
            status[e.at("input")] = e.at("status");
    return status;
}

std::set<std::string> Skipped(const std::vector<Event>& events) {
    std::set<std::string> inputs;
    for (const Event& e : events)
        if (e.at("event") == "task_skipped")
            inputs.insert(e.at("input"));
    return inputs;
}

// The waits of a test for a transcoder killed or ended by others.
bool GoneWithin(const std::string& text, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (ProcessesHolding(text) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ProcessesHolding(text) == 0;
}

void KillAllHolding(const std::string& text) {
    for (const pid_t pid : ProcessIdsHolding(text))
        kill(pid, SIGKILL);
    GoneWithin(text, 2000);
}

struct PlanApp {
    PlanApp() : c(StandinTranscoderPath()) {}
    // Makes the plan over `inputs` (names under tmp/in/).
    void Make(const std::vector<std::string>& names) {
        for (const auto& n : names)
            inputs.push_back(c.Input("in/" + n));
        int code = -1;
        std::string errors;
        const std::string said =
            c.RunApart({"--make-plan", plan, "--output", out, c.tmp.file("in")}, &code, &errors);
        ASSERT_EQ(code, 0) << said << errors;
    }
    // Makes the plan over one input with its pieces laid out.
    void MakeLaidOut(const std::string& name, const std::string& segmentLength) {
        inputs.push_back(c.Input("in/" + name));
        int code = -1;
        std::string errors;
        c.RunApart({"--make-plan", plan, "--segment-length", segmentLength, "--output", out,
                    c.tmp.file("in")},
                   &code, &errors);
        ASSERT_EQ(code, 0) << errors;
    }
    CliApp c;
    std::string plan = c.tmp.file("batch.plan");
    std::string out = c.tmp.file("out");
    std::string record = c.tmp.file("record.txt");
    std::vector<std::string> inputs;
};

// The stand-in of a long film in the plan's application folder.
void LongTaskScript(PlanApp& p, const std::string& slowPiece, int pieceMs) {
    LongFilmScript(p.record, slowPiece, pieceMs).WriteTo(p.c.app + kStandinScriptName);
}

// The joins the stand-in made.
int Joins(const std::string& record) {
    int n = 0;
    for (const auto& call : ReadStandinRecord(record))
        n += std::find(call.args.begin(), call.args.end(), "concat") != call.args.end() ? 1 : 0;
    return n;
}

}  // namespace

TEST(CliPlan, ARunAgainConvertsOnlyWhatIsNotCompleteUnderTheSameNames) {
    PlanApp p;
    StandinScript failing;
    failing.Convert("c.avi").Record(p.record).Chunk(0, "c.avi: Invalid data found\n").Exit(1);
    failing.Convert().Record(p.record).Exit(0);
    failing.WriteTo(p.c.app + kStandinScriptName);
    p.Make({"a.avi", "b.avi", "c.avi", "d.avi"});
    const std::string& a = p.inputs[0];
    const std::string& c = p.inputs[2];
    int code = -1;
    std::string errors;

    // First run: c fails.
    std::vector<Event> events =
        EventsOf(p.c.RunApart({"--plan", p.plan, "--json"}, &code, &errors));
    EXPECT_EQ(code, 1) << errors;
    EXPECT_EQ(Ended(events)[c], "Failed");
    const std::string report = p.c.Run({"--report", p.plan}, &code);
    EXPECT_NE(report.find("3 Complete, 1 Failed, 0 Stop, 0 Converting, 0 not converted"),
              std::string::npos)
        << report;
    EXPECT_EQ(code, 1);

    // Run again: the Complete ones are passed over, c is tried again.
    StandinScript fine;
    fine.Convert().Record(p.record).Exit(0);
    fine.WriteTo(p.c.app + kStandinScriptName);
    events = EventsOf(p.c.RunApart({"--plan", p.plan, "--json"}, &code, &errors));
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(Skipped(events), (std::set<std::string>{a, p.inputs[1], p.inputs[3]}));
    EXPECT_EQ(Ended(events), (std::map<std::string, std::string>{{c, "Complete"}}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().at("skipped"), "3");
    EXPECT_EQ(events.back().at("complete"), "1");

    // An output that went is converted again; the rest is not.
    fs::remove(p.out + "/a.mp4");
    events = EventsOf(p.c.RunApart({"--plan", p.plan, "--json"}, &code, &errors));
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(Ended(events), (std::map<std::string, std::string>{{a, "Complete"}}));

    // --redo converts all again, into the same names.
    events = EventsOf(p.c.RunApart({"--plan", p.plan, "--redo", "--json"}, &code, &errors));
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(Ended(events).size(), 4u);
    EXPECT_EQ(FilesIn(p.out), (std::set<std::string>{"a.mp4", "b.mp4", "c.mp4", "d.mp4"}));
    std::map<std::string, int> times;
    for (const auto& in : Converted(p.record))
        ++times[in];
    EXPECT_EQ(times,
              (std::map<std::string, int>{{a, 3}, {p.inputs[1], 2}, {c, 3}, {p.inputs[3], 2}}));

    // A shard past the plan's end has nothing to do and says so in full.
    events = EventsOf(p.c.RunApart({"--plan", p.plan, "--shard", "5/6", "--json"}, &code, &errors));
    EXPECT_EQ(code, 0) << errors;
    ASSERT_EQ(events.size(), 1u);
    for (const char* key :
         {"tasks", "complete", "skipped", "failed", "stopped", "not_converted", "passed_over"})
        EXPECT_EQ(events[0].at(key), "0") << key;
    EXPECT_NE(errors.find("Shard 5/6 has no task: the plan holds 4."), std::string::npos) << errors;
    events = EventsOf(p.c.RunApart({"--report", p.plan, "--json"}, &code, &errors));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events.back().at("complete"), "4");
}

TEST(CliPlan, TheRunAfterAKillRemovesTheTemporaryItLeftAndNoOtherFile) {
    PlanApp p;
    StandinScript slow;
    slow.Convert("b.avi").Record(p.record).Chunk(0, "Output #0\n").Sleep(60000).Exit(0);
    slow.Convert().Record(p.record).Exit(0);
    slow.WriteTo(p.c.app + kStandinScriptName);
    p.Make({"a.avi", "b.avi", "c.avi"});
    // A file of the user's that looks like a temporary, which no run of the
    // plan wrote.
    fs::create_directories(p.out);
    WriteTextFile(p.out + "/mine.converting.mp4", "the user's");

    const ActedRun killed = RunAndAct(
        p.c, {"--plan", p.plan, "--jobs", "1", "--json"},
        [&] {
            // b converts, and a's end is in the plan's state (its output's
            // check may run beside b's conversion).
            const auto in = Converted(p.record);
            return std::count(in.begin(), in.end(), p.inputs[1]) == 1 &&
                   ReadTextFile(p.plan + ".state-0-of-1").find("status Complete") !=
                       std::string::npos;
        },
        [](pid_t pid) { kill(pid, SIGKILL); });
    ASSERT_TRUE(killed.ended);
    EXPECT_EQ(killed.signal, SIGKILL);
    // The log ends where the program was killed; what it wrote parses.
    EventsOf(killed.output);
    KillAllHolding(p.c.tmp.file("in/"));  // a transcoder the program could not take along
    // The temporary file, and the record of its claim by the killed run.
    std::set<std::string> left = FilesIn(p.out);
    const auto claim = std::find_if(left.begin(), left.end(), [](const std::string& n) {
        return n.rfind(".quillon-claim-", 0) == 0;
    });
    ASSERT_NE(claim, left.end());
    left.erase(claim);
    EXPECT_EQ(left, (std::set<std::string>{"a.mp4", "b.converting.mp4", "mine.converting.mp4"}));
    int code = -1;
    std::string report = p.c.Run({"--report", p.plan}, &code);
    EXPECT_EQ(code, 4);
    EXPECT_NE(report.find("Converting  " + p.inputs[1]), std::string::npos) << report;

    StandinScript fine;
    fine.Convert().Record(p.record).Exit(0);
    fine.WriteTo(p.c.app + kStandinScriptName);
    std::string errors;
    const std::vector<Event> events =
        EventsOf(p.c.RunApart({"--plan", p.plan, "--json"}, &code, &errors));
    EXPECT_EQ(code, 0) << errors;
    EXPECT_NE(errors.find("Removed \"" + p.out + "/b.converting.mp4\""), std::string::npos)
        << errors;
    EXPECT_EQ(Skipped(events), (std::set<std::string>{p.inputs[0]}));
    EXPECT_EQ(Ended(events), (std::map<std::string, std::string>{{p.inputs[1], "Complete"},
                                                                 {p.inputs[2], "Complete"}}));
    EXPECT_EQ(FilesIn(p.out),
              (std::set<std::string>{"a.mp4", "b.mp4", "c.mp4", "mine.converting.mp4"}));
    p.c.Run({"--report", p.plan}, &code);
    EXPECT_EQ(code, 0);
}

TEST(CliPlan, SigkillOfTheProgramLeavesNoTranscoder) {
#ifndef QUILLON_CHILDREN_DIE_WITH_PARENT
    GTEST_SKIP() << "this build starts its transcoders without a parent-death signal "
                    "(platform/process_posix.cpp)";
#endif
    PlanApp p;
    StandinScript slow;
    slow.Convert().Record(p.record).Chunk(0, "Output #0\n").Sleep(60000).Exit(0);
    slow.WriteTo(p.c.app + kStandinScriptName);
    p.Make({"a.avi", "b.avi"});
    const ActedRun killed = RunAndAct(
        p.c, {"--plan", p.plan, "--jobs", "2", "--json"},
        [&] { return Converted(p.record).size() == 2; }, [](pid_t pid) { kill(pid, SIGKILL); });
    ASSERT_TRUE(killed.ended);
    EXPECT_EQ(killed.signal, SIGKILL);
    const bool gone = GoneWithin(p.c.tmp.file("in/"), 2000);
    KillAllHolding(p.c.tmp.file("in/"));
    EXPECT_TRUE(gone) << "a transcoder outlived the program";
}

TEST(CliPlan, SigtermAndSighupStopAndLeaveNoTranscoder) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        PlanApp p;
        StandinScript slow;
        slow.Convert()
            .Record(p.record)
            .Chunk(0, "Output #0\n")
            .Chunk(50, "frame=1 time=00:00:01.00 bitrate=1\r")
            .Sleep(60000)
            .Exit(0);
        slow.WriteTo(p.c.app + kStandinScriptName);
        p.Make({"a.avi", "b.avi", "c.avi"});
        const ActedRun r = RunAndAct(
            p.c, {"--plan", p.plan, "--jobs", "2", "--json"},
            [&] { return Converted(p.record).size() == 2; }, [sig](pid_t pid) { kill(pid, sig); });
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exitCode, 130) << r.errors;
        const std::vector<Event> events = EventsOf(r.output);
        EXPECT_EQ(Ended(events), (std::map<std::string, std::string>{{p.inputs[0], "Stop"},
                                                                     {p.inputs[1], "Stop"}}));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().at("status"), "Stop");
        EXPECT_EQ(ProcessesHolding(p.c.tmp.file("in/")), 0);
        for (const std::string& f : FilesIn(p.out))
            EXPECT_EQ(f.find(".converting"), std::string::npos) << f;
        KillAllHolding(p.c.tmp.file("in/"));
    }
}

TEST(CliPlan, Sigusr1DrainsAndTheNextRunConvertsTheRest) {
    PlanApp p;
    StandinScript steady;
    steady.Convert().Record(p.record).Chunk(0, "Output #0\n").Sleep(1500).Exit(0);
    steady.WriteTo(p.c.app + kStandinScriptName);
    p.Make({"a.avi", "b.avi", "c.avi"});
    const ActedRun r = RunAndAct(
        p.c, {"--plan", p.plan, "--jobs", "1", "--json"},
        [&] { return Converted(p.record).size() == 1; }, [](pid_t pid) { kill(pid, SIGUSR1); });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 75) << r.errors;
    std::vector<Event> events = EventsOf(r.output);
    EXPECT_EQ(Ended(events), (std::map<std::string, std::string>{{p.inputs[0], "Complete"}}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().at("status"), "Drained");
    EXPECT_EQ(events.back().at("not_converted"), "2");
    EXPECT_NE(r.errors.find("Draining"), std::string::npos) << r.errors;

    int code = -1;
    std::string errors;
    events = EventsOf(p.c.RunApart({"--plan", p.plan, "--json"}, &code, &errors));
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(Converted(p.record), p.inputs);  // each once, in plan order
    EXPECT_EQ(FilesIn(p.out), (std::set<std::string>{"a.mp4", "b.mp4", "c.mp4"}));
}

TEST(CliPlan, NamesOfAnyBytesAndNearTheLongestGoThroughAPlanIntact) {
    PlanApp p;
    StandinScript fine;
    fine.Convert().Record(p.record).Exit(0);
    fine.WriteTo(p.c.app + kStandinScriptName);
    const std::string latin1 = "caf\xE9 \"1\".avi";
    const std::string longest = std::string(246, 'n') + ".avi";  // 250 bytes
    const std::string utf8 = "\xC3\xA9t\xC3\xA9 %41.avi";
    p.Make({latin1, longest, utf8});

    Plan plan;
    std::string error;
    ASSERT_TRUE(LoadPlanFile(p.plan, plan, error)) << error;
    std::set<std::string> planned;
    for (const Task& t : plan.tasks) {
        planned.insert(t.input);
        EXPECT_TRUE(t.outputFixed);
        EXPECT_LE(ExtractFileName(t.output).size(), 255u);
    }
    EXPECT_EQ(planned, std::set<std::string>(p.inputs.begin(), p.inputs.end()));

    int code = -1;
    std::string errors;
    const std::vector<Event> events =
        EventsOf(p.c.RunApart({"--plan", p.plan, "--json"}, &code, &errors));
    EXPECT_EQ(code, 0) << errors;
    std::set<std::string> outputs;
    for (const Event& e : events) {
        if (e.at("event") != "task_ended")
            continue;
        EXPECT_EQ(e.at("status"), "Complete");
        const std::string input =
            e.count("input_bytes") ? FromBase64(e.at("input_bytes")) : e.at("input");
        const std::string output =
            e.count("output_bytes") ? FromBase64(e.at("output_bytes")) : e.at("output");
        EXPECT_TRUE(planned.count(input)) << input;
        EXPECT_TRUE(fs::exists(output)) << output;
        outputs.insert(output);
    }
    std::set<std::string> expected;
    for (const Task& t : plan.tasks)
        expected.insert(t.output);
    EXPECT_EQ(outputs, expected);
    EXPECT_EQ(FilesIn(p.out).size(), 3u);  // no temporary left
    EventsOf(p.c.RunApart({"--report", p.plan, "--json"}, &code, &errors));
    EXPECT_EQ(code, 0) << errors;
}

TEST(CliPlan, InputsPassedOverMakeTheExitCodeNonZeroAndAreNamed) {
    CliApp c(StandinTranscoderPath());
    const std::string record = c.tmp.file("record.txt");
    StandinScript s;
    s.Probe("notvideo")
        .Chunk(0, "notvideo.avi: Invalid data found when processing input\n")
        .Exit(1);
    s.Convert().Record(record).Exit(0);
    s.WriteTo(c.app + kStandinScriptName);
    const std::string good = c.Input("good.avi");
    const std::string listed = c.Input("listed.avi");
    const std::string missing = c.tmp.file("missing.avi");
    const std::string text = c.Input("notes.txt", "words");
    const std::string notVideo = c.Input("notvideo.avi", "words");
    const std::string list = c.Input("list.tmp", listed + "\n" + c.tmp.file("gone.avi") + "\n");
    const std::string out = c.tmp.file("out");

    struct Case {
        std::vector<std::string> args;
        int exit;
        std::vector<std::string> passedOver;  // named on standard error
        std::vector<std::string> converted;
    };
    const std::vector<Case> cases = {
        {{good}, 0, {}, {good}},
        {{good, missing}, 3, {missing + "\": there is no such file or folder"}, {good}},
        {{text, good}, 3, {text + "\": not a video file of an accepted type"}, {good}},
        {{good, notVideo},
         3,
         {notVideo + "\": the transcoder reads no video in it: notvideo.avi: Invalid data found"},
         {good}},
        // A list file among other paths: both are read.
        {{list, good}, 3, {c.tmp.file("gone.avi") + "\": there is no such"}, {listed, good}},
        {{"--dry-run", good, missing}, 3, {missing + "\""}, {}},
    };
    for (const Case& k : cases) {
        std::string shown;
        for (const auto& a : k.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        fs::remove(record);
        fs::remove_all(out);
        std::vector<std::string> args = {"--json", "--output", out};
        args.insert(args.end(), k.args.begin(), k.args.end());
        int code = -1;
        std::string errors;
        const std::string output = c.RunApart(args, &code, &errors);
        EXPECT_EQ(code, k.exit) << output << errors;
        for (const std::string& name : k.passedOver)
            EXPECT_NE(errors.find("Passed over \"" + name), std::string::npos) << errors;
        EXPECT_EQ(Converted(record), k.converted);
        if (std::find(k.args.begin(), k.args.end(), "--dry-run") != k.args.end())
            continue;
        const std::vector<Event> events = EventsOf(output);
        ASSERT_FALSE(events.empty()) << output;
        EXPECT_EQ(events.back().at("event"), "batch_ended");
        EXPECT_EQ(events.back().at("passed_over"), std::to_string(k.passedOver.size()));
        EXPECT_EQ(events.back().at("exit_code"), std::to_string(k.exit));
    }

    // A plan made over inputs of which one is passed over holds the others
    // and says so by its exit code.
    int code = -1;
    std::string errors;
    c.RunApart({"--make-plan", c.tmp.file("p.plan"), "--output", out, good, missing}, &code,
               &errors);
    EXPECT_EQ(code, 3);
    EXPECT_NE(errors.find("Passed over \"" + missing), std::string::npos) << errors;
    Plan plan;
    std::string error;
    ASSERT_TRUE(LoadPlanFile(c.tmp.file("p.plan"), plan, error)) << error;
    ASSERT_EQ(plan.tasks.size(), 1u);
    EXPECT_EQ(plan.tasks[0].input, good);
}

// A long task of a plan converted by segments, the program killed while the
// third of five pieces is encoded: the plan's state keeps the two pieces
// done, and the run after it encodes only pieces 3 to 5, joins them and
// leaves the output alone in the folder.
TEST(CliPlan, ARunAfterAKillEncodesOnlyTheMissingSegments) {
#ifndef QUILLON_CHILDREN_DIE_WITH_PARENT
    GTEST_SKIP() << "this build starts its transcoders without a parent-death signal "
                    "(platform/process_posix.cpp)";
#endif
    PlanApp p;
    auto script = [&](bool slowThird) { LongTaskScript(p, slowThird ? "part3" : "", 0); };
    auto pieces = [&] { return PiecesEncoded(p.record); };
    script(true);
    p.Make({"a.mov"});
    const std::vector<std::string> args = {"--plan",           p.plan, "--jobs", "1",
                                           "--segment-length", "2",    "--json"};
    const ActedRun killed = RunAndAct(
        p.c, args,
        [&] {
            const auto done = pieces();
            return std::find(done.begin(), done.end(), "part3") != done.end();
        },
        [](pid_t pid) { kill(pid, SIGKILL); });
    ASSERT_TRUE(killed.ended);
    EXPECT_EQ(killed.signal, SIGKILL);
    GoneWithin(p.c.tmp.file("in/"), 2000);
    KillAllHolding(p.c.tmp.file("in/"));
    const std::string state = ReadTextFile(p.plan + ".state-0-of-1");
    EXPECT_NE(state.find(".part1.mp4\n"), std::string::npos) << state;
    EXPECT_NE(state.find(".part2.mp4\n"), std::string::npos) << state;
    EXPECT_EQ(state.find(".part3.mp4\n"), std::string::npos) << state;
    int code = -1;
    const std::string report = p.c.Run({"--report", p.plan}, &code);
    EXPECT_NE(report.find("(segments 2 of 5 done)"), std::string::npos) << report;
    EXPECT_EQ(code, kExitNotDone);

    script(false);
    fs::remove(p.record);
    std::string errors;
    const std::vector<Event> events = EventsOf(p.c.RunApart(
        {"--plan", p.plan, "--jobs", "2", "--segment-length", "2", "--json"}, &code, &errors));
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(Ended(events), (std::map<std::string, std::string>{{p.inputs[0], "Complete"}}));
    EXPECT_EQ(pieces(), (std::vector<std::string>{"part3", "part4", "part5"}));
    EXPECT_EQ(FilesIn(p.out), (std::set<std::string>{"a.mp4"}));
}

// A plan made with --segment-length lays out a long task's five pieces; of
// two shards, shard 0 takes pieces 1, 3 and 5 and ends the task as
// "Segments done" (exit 0, its pieces kept), the report waits for the
// others; shard 1 encodes only pieces 2 and 4, joins the five and leaves
// the output alone in the folder.
TEST(CliPlan, ShardsShareALongTasksSegmentsAndTheLastToFinishJoinsThem) {
    PlanApp p;
    LongTaskScript(p, "", 0);
    ASSERT_NO_FATAL_FAILURE(p.MakeLaidOut("a.mov", "2"));
    int code = -1;
    std::string errors;
    Plan plan;
    std::string error;
    ASSERT_TRUE(LoadPlanFile(p.plan, plan, error)) << error;
    ASSERT_EQ(plan.tasks.size(), 1u);
    ASSERT_EQ(plan.tasks[0].segments.size(), 5u);

    std::vector<Event> events = EventsOf(
        p.c.RunApart({"--plan", p.plan, "--shard", "0/2", "--json"}, &code, &errors));
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(Ended(events),
              (std::map<std::string, std::string>{{p.inputs[0], "Segments done"}}));
    EXPECT_EQ(PiecesEncoded(p.record), (std::vector<std::string>{"part1", "part3", "part5"}));
    EXPECT_EQ(Joins(p.record), 0);
    std::string report = p.c.Run({"--report", p.plan}, &code);
    EXPECT_NE(report.find("(segments 3 of 5 done)"), std::string::npos) << report;
    EXPECT_EQ(code, kExitNotDone);

    fs::remove(p.record);
    events = EventsOf(p.c.RunApart({"--plan", p.plan, "--shard", "1/2", "--json"}, &code, &errors));
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(Ended(events), (std::map<std::string, std::string>{{p.inputs[0], "Complete"}}));
    EXPECT_EQ(PiecesEncoded(p.record), (std::vector<std::string>{"part2", "part4"}));
    EXPECT_EQ(Joins(p.record), 1);
    EXPECT_EQ(FilesIn(p.out), (std::set<std::string>{"a.mp4"}));
    report = p.c.Run({"--report", p.plan}, &code);
    EXPECT_EQ(code, 0) << report;
    EXPECT_FALSE(fs::exists(JoinClaimPath(p.plan, 0)));
}

// The shard joining a long task is killed in the join; both shards then
// run again at once and find every piece done: the killed shard takes its
// own claim again and joins, the other leaves the join to it. Nothing is
// encoded again, the task is joined once, nothing is left beside it.
TEST(CliPlan, AfterAJoinerIsKilledTheShardsRunAgainAtOnceAndJoinOnce) {
#ifndef QUILLON_CHILDREN_DIE_WITH_PARENT
    GTEST_SKIP() << "this build starts its transcoders without a parent-death signal "
                    "(platform/process_posix.cpp)";
#endif
    PlanApp p;
    LongTaskScript(p, "list.txt", 0);  // the join takes a minute
    ASSERT_NO_FATAL_FAILURE(p.MakeLaidOut("a.mov", "2"));
    int code = -1;
    std::string errors;
    p.c.RunApart({"--plan", p.plan, "--shard", "0/2", "--json"}, &code, &errors);
    ASSERT_EQ(code, 0) << errors;
    const ActedRun killed = RunAndAct(
        p.c, {"--plan", p.plan, "--shard", "1/2", "--json"}, [&] { return Joins(p.record) > 0; },
        [](pid_t pid) { kill(pid, SIGKILL); });
    ASSERT_TRUE(killed.ended);
    KillAllHolding(p.c.tmp.file("in/"));
    KillAllHolding(p.out);
    EXPECT_EQ(ReadTextFile(JoinClaimPath(p.plan, 0)), "1/2");

    LongTaskScript(p, "", 0);
    fs::remove(p.record);
    std::string said[2], errs[2];
    int codes[2] = {-1, -1};
    std::vector<std::thread> shards;
    for (int k = 0; k < 2; ++k)
        shards.emplace_back([&, k] {
            said[k] = p.c.RunApart({"--plan", p.plan, "--shard", std::to_string(k) + "/2", "--json"},
                                   &codes[k], &errs[k]);
        });
    for (std::thread& t : shards)
        t.join();
    EXPECT_EQ(codes[0], 0) << errs[0];
    EXPECT_EQ(codes[1], 0) << errs[1];
    EXPECT_EQ(Ended(EventsOf(said[1])),
              (std::map<std::string, std::string>{{p.inputs[0], "Complete"}}));
    EXPECT_EQ(Joins(p.record), 1);
    EXPECT_EQ(PiecesEncoded(p.record), std::vector<std::string>{});
    EXPECT_EQ(FilesIn(p.out), (std::set<std::string>{"a.mp4"}));
    EXPECT_FALSE(fs::exists(JoinClaimPath(p.plan, 0)));
}

// The shares of a plan whose second task is laid out in five pieces: the
// pieces count as places, so they spread over the shards; a plan without
// pieces keeps its task positions modulo N.
TEST(CliPlan, LaidOutPiecesSpreadOverTheShardsAsTasksDo) {
    Plan plan;
    plan.tasks.resize(3);
    for (int k = 0; k < 5; ++k)
        plan.tasks[1].segments.push_back({2.0 * k, 2.0 * k + 2, {}});
    auto share = [&](int k, int n) {
        std::vector<std::pair<int, std::vector<int>>> got;
        for (const ShareItem& item : ShareOf(plan, k, n))
            got.push_back({item.position, item.pieces});
        return got;
    };
    using Share = std::vector<std::pair<int, std::vector<int>>>;
    const struct {
        int k, n;
        Share expected;
    } cases[] = {
        {0, 1, {{0, {}}, {1, {}}, {2, {}}}},  // one shard: every piece its own
        {0, 2, {{0, {}}, {1, {1, 3}}, {2, {}}}},
        {1, 2, {{1, {0, 2, 4}}}},
        {2, 3, {{1, {1, 4}}}},
        {0, 6, {{0, {}}, {2, {}}}},  // no piece of it falls here
        {3, 6, {{1, {2}}}},
        {6, 7, {{2, {}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(share(c.k, c.n), c.expected) << c.k << "/" << c.n;
    plan.tasks[1].segments.clear();
    EXPECT_EQ(share(1, 2), (Share{{1, {}}}));
}
