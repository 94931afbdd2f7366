// The conversion run against the stand-in transcoder, through the real pipe,
// with a view that records what the window would show.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <signal.h>
#include <sstream>
#include <thread>
#include <tuple>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/batch_run.h"
#include "engine/output_claims.h"
#include "engine/run_face.h"
#include "platform/poll_loop.h"
#include "engine/time_text.h"
#include "platform/file_system.h"
#include "support/app_dir.h"
#include "support/standin_script.h"
#include "support/test_support.h"

namespace {

// Listens to the run as the window does: what its progress face would show
// (through RunFace), every event as a line, the summary, and each task's own
// percentage as the list keeps it.
class Recorder : public RunListener, public TaskListObserver {
public:
    explicit Recorder(TaskList& tasks) : tasks(tasks) { tasks.AddObserver(this); }
    ~Recorder() override { tasks.RemoveObserver(this); }

    TaskList& tasks;
    RunFace face;
    std::vector<int64_t> current, total;
    std::vector<std::string> events;
    std::vector<TaskEndedEvent> ended;
    int cancelled = 0, completed = 0, completedFailed = -1, startFailed = 0;
    int converted = 0;  // tasks whose transcoder ended well (their output then checked)
    BatchSummary summary;
    bool batchEnded = false;
    // Called after every event of the run.
    std::function<void()> onEvent;
    // Each task's own percentages as the list shows them, -1 when none any more.
    std::map<int, std::vector<int>> taskPercent;

    void AddTask(const std::string& input, const std::string& outName, const std::string& length) {
        Task t = NewTask(input, FactsOf(length, "320x240"), ".mp4");
        t.outputName = outName;
        tasks.Add(std::move(t));
        seenPercent.push_back(-1);
    }
    std::string Status(int i) const { return StatusText(tasks.At(i).status); }
    std::string Reason(int i) const { return tasks.At(i).reason; }
    std::string Log(int i) const { return tasks.At(i).log; }
    int Progressed(int row) const { return progressed.count(row) ? progressed.at(row) : 0; }

    void BatchStarted(int n) override {
        face.BatchStarted(n);
        events.push_back("batch " + std::to_string(n));
        Seen();
    }
    void TaskStarted(const TaskStartedEvent& e) override {
        face.TaskStarted(e);
        events.push_back("status " + std::to_string(e.row) + " Converting");
        Seen();
    }
    void TaskProgress(const TaskProgressEvent& e) override {
        face.TaskProgress(e);
        if (e.converted)
            ++converted;
        else
            ++progressed[e.row];
        events.push_back((e.converted ? "converted " : "progress ") + std::to_string(e.row) + " " +
                         std::to_string(e.percent) + " " + std::to_string(e.totalPercent));
        Seen();
    }
    void TaskEnded(const TaskEndedEvent& e) override {
        face.TaskEnded(e);
        ended.push_back(e);
        startFailed += e.startFailure != StartFailure::None ? 1 : 0;
        events.push_back("status " + std::to_string(e.row) + " " + StatusText(e.status));
        Seen();
    }
    void BatchEnded(const BatchSummary& s) override {
        summary = s;
        batchEnded = true;
        if (s.end == BatchEnd::Stopped)
            ++cancelled;
        if (s.end == BatchEnd::Completed) {
            ++completed;
            completedFailed = s.failed;
        }
        const char* ends[] = {"completed", "stopped", "drained", "start failed"};
        events.push_back(std::string("batch ended ") + ends[static_cast<int>(s.end)] + " " +
                         std::to_string(s.complete) + "/" + std::to_string(s.failed) + "/" +
                         std::to_string(s.stopped) + "/" + std::to_string(s.notConverted));
    }

    void Changed(int first, int last) override {
        for (int r = first; r <= last && r < static_cast<int>(seenPercent.size()); ++r) {
            const int p = tasks.At(r).percent;
            if (p != seenPercent[static_cast<size_t>(r)]) {
                seenPercent[static_cast<size_t>(r)] = p;
                taskPercent[r].push_back(p);
            }
        }
    }

private:
    // The bars' values as they change (both start at 0).
    void Seen() {
        if (face.Current() != (current.empty() ? 0 : current.back()))
            current.push_back(face.Current());
        if (face.Total() != (total.empty() ? 0 : total.back()))
            total.push_back(face.Total());
        if (onEvent)
            onEvent();
    }
    std::vector<int> seenPercent;
    std::map<int, int> progressed;
};

struct Bench {
    TempDir tmp;
    std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    std::string record = tmp.file("record.txt");
    std::string out = tmp.file("out");
    std::string in = tmp.file("in");
    TaskList tasks;
    Recorder view{tasks};
    TRunState stateAtEnd = TRunState::Running;
    PollLoop loop;

    Bench() {
        std::filesystem::create_directories(out);
        std::filesystem::create_directories(in);
    }
    std::string Input(const std::string& name) {
        const std::string p = in + "/" + name;
        WriteTextFile(p, "video");
        return p;
    }
    RunSettings Settings() {
        RunSettings s;
        s.transcoderPath = app + "wmaspi.dll";
        s.outputDir = out;
        s.outputExtension = ".mp4";
        s.arguments = " -c:v mpeg4";
        return s;
    }
    void Script(const StandinScript& s) { s.WriteTo(app + kStandinScriptName); }
    // Starts the run, which returns at once, and lets the loop drive it to
    // its end.
    void Run(RunSettings s) {
        BatchRun run(loop, tasks, s);
        current = &run;
        run.AddListener(&view);
        run.Start();
        EXPECT_TRUE(run.Active() || view.batchEnded);
        ASSERT_TRUE(loop.RunUntil([&] { return view.batchEnded; }, 30000)) << "the run never ended";
        stateAtEnd = run.State();
        current = nullptr;
    }
    void Run() { Run(Settings()); }
    BatchRun* current = nullptr;
};

// A conversion that prints its banner, then positions in both forms.
StandinScript Progress(const std::string& record) {
    StandinScript s;
    s.Convert().Record(record).Chunk(0, "ffmpeg banner\n").Chunk(40, "Input #0, from x\n");
    s.Chunk(40, "frame=1 time=00:00:02.50 bitrate=1\r").Chunk(40, "frame=2 time=5.00 bitrate=1\r");
    s.Chunk(40, "frame=3 time=00:00:01.00 bitrate=1\r").Exit(0);
    return s;
}

}  // namespace

TEST(BatchRunStandin, ConvertsEveryTaskWithItsCommandLine) {
    Bench b;
    b.Script(Progress(b.record));
    const std::string a = b.Input("a clip.avi"), c = b.Input("quote\"d.avi");
    b.view.AddTask(a, "a clip", "00:00:10.00");
    b.view.AddTask(c, "quote\"d", "00:00:10.00");
    b.tasks.Edit(0, [](Task& t) { t.cutStart = 2; });  // cut start moved
    b.Run();

    EXPECT_EQ(b.view.Status(0), "Complete");
    EXPECT_EQ(b.view.Status(1), "Complete");
    const auto calls = ReadStandinRecord(b.record);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args,
              (std::vector<std::string>{"-y", "-ss", "2", "-i", a, "-map", "0:V:0?", "-map", "0:a?",
                                        "-map_metadata", "0", "-c:v", "mpeg4", "-fps_mode:v",
                                        "vfr", b.out + "/a clip.converting.mp4"}));
    EXPECT_EQ(calls[1].args,
              (std::vector<std::string>{"-y", "-i", c, "-map", "0:V:0?", "-map", "0:a?",
                                        "-map_metadata", "0", "-c:v", "mpeg4", "-fps_mode:v",
                                        "vfr", b.out + "/quote\"d.converting.mp4"}));
    // Written under a temporary name, then given its own.
    EXPECT_TRUE(FileExists(b.out + "/a clip.mp4"));
    EXPECT_TRUE(FileExists(b.out + "/quote\"d.mp4"));
    EXPECT_FALSE(FileExists(b.out + "/a clip.converting.mp4"));
    // Progress: 2.5 s of a 8 s cut, then 5 s; the falling 1 s is ignored.
    // Between the tasks the bar waits at 0; the last task keeps its full bar.
    EXPECT_EQ(b.view.current, (std::vector<int64_t>{31, 62, 0, 25, 50, 100}));
    EXPECT_EQ(b.view.total.back(), 100);
    EXPECT_EQ(b.view.completed, 1);
    EXPECT_EQ(b.view.completedFailed, 0);
    EXPECT_EQ(b.stateAtEnd, TRunState::Idle);
}

// A position cut between two reads of the pipe is read whole; a read never
// carries a stale tail of an earlier one.
TEST(BatchRunStandin, PositionsAreReadByLinesWhereverThePipeCutsThem) {
    Bench b;
    StandinScript s;
    s.Convert().Chunk(0, "banner one\n").Chunk(40, "banner two\n");
    s.Chunk(40, "frame=9 ti").Chunk(40, "me=00:00:0").Chunk(40, "6.00 bitrate=1 and a tail\r");
    s.Chunk(40, "x\r").Exit(0);
    b.Script(s);
    b.view.AddTask(b.Input("a.avi"), "a", "00:00:10.00");
    b.Run();
    EXPECT_EQ(b.view.current, (std::vector<int64_t>{60, 100}));
    EXPECT_EQ(b.view.Progressed(0), 1);  // the tail and the "x" tell no position
}

TEST(BatchRunStandin, FailedTasksDoNotCountAsComplete) {
    Bench b;
    StandinScript s;
    s.Convert().Chunk(0, "converting\n").Exit(0);
    s.Convert("bad").Chunk(0, "Invalid data found when processing input\n").Exit(1);
    s.Convert("killed").Chunk(0, "going\n").Signal(9);
    b.Script(s);
    b.view.AddTask(b.Input("bad.avi"), "bad", "00:00:10.00");
    b.view.AddTask(b.Input("good.avi"), "good", "00:00:10.00");
    b.view.AddTask(b.Input("killed.avi"), "killed", "00:00:10.00");
    b.Run();
    EXPECT_EQ(b.view.Status(0), "Failed");
    EXPECT_EQ(b.view.Status(1), "Complete");
    EXPECT_EQ(b.view.Status(2), "Failed");
    EXPECT_EQ(b.view.completed, 1);
    EXPECT_EQ(b.view.completedFailed, 2);
}

TEST(BatchRunStandin, StopDuringTheSecondOfThreeTasks) {
    Bench b;
    StandinScript s;
    s.Convert().Chunk(0, "banner\n").Chunk(30, "more\n").Chunk(30, "time=1.00 \r").Exit(0);
    s.Convert("slow").Chunk(0, "banner\n").Sleep(20000).Exit(0);
    b.Script(s);
    b.view.AddTask(b.Input("a.avi"), "a", "00:00:10.00");
    b.view.AddTask(b.Input("slow.avi"), "slow", "00:00:10.00");
    b.view.AddTask(b.Input("c.avi"), "c", "00:00:10.00");
    b.tasks.SetStatus(2, TaskStatus::Complete);  // left from an earlier run
    b.view.onEvent = [&] {
        if (b.view.Status(1) == "Converting" && b.current)
            b.current->RequestStop();
    };
    const auto started = std::chrono::steady_clock::now();
    b.Run();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(b.view.Status(0), "Complete");
    EXPECT_EQ(b.view.Status(1), "Stop");
    EXPECT_EQ(b.view.Status(2), "Complete");
    EXPECT_EQ(b.view.cancelled, 1);
    EXPECT_EQ(b.view.completed, 0);
    EXPECT_EQ(b.view.summary.complete, 1);  // of this run
    EXPECT_EQ(b.view.summary.stopped, 1);
    EXPECT_EQ(b.view.summary.notConverted, 1);
    EXPECT_EQ(b.stateAtEnd, TRunState::Idle);
}

TEST(BatchRunStandin, StopBetweenTasksStartsNoFurtherTranscoder) {
    Bench b;
    StandinScript s;
    s.Convert().Record(b.record).Chunk(0, "banner\n").Exit(0);
    b.Script(s);
    b.view.AddTask(b.Input("a.avi"), "a", "00:00:10.00");
    b.view.AddTask(b.Input("b.avi"), "b", "00:00:10.00");
    // The first transcoder has ended and its output is being checked: the
    // next has not started yet.
    b.view.onEvent = [&] {
        if (b.view.converted == 1 && b.current)
            b.current->RequestStop();
    };
    b.Run();
    EXPECT_EQ(b.view.Status(0), "Complete");
    EXPECT_EQ(b.view.Status(1), "Stop");
    EXPECT_EQ(ReadStandinRecord(b.record).size(), 1u);
    EXPECT_EQ(b.view.cancelled, 1);
}

TEST(BatchRunStandin, MissingTranscoderFailsTheTaskAndNamesThePath) {
    Bench b;
    b.view.AddTask(b.Input("a.avi"), "a", "00:00:10.00");
    b.view.AddTask(b.Input("b.avi"), "b", "00:00:10.00");
    RunSettings s = b.Settings();
    s.transcoderPath = b.tmp.file("nowhere/wmaspi.dll");
    b.Run(s);
    EXPECT_EQ(b.view.Status(0), "Failed");
    EXPECT_EQ(b.view.Status(1), "OK");
    ASSERT_EQ(b.view.startFailed, 1);
    EXPECT_EQ(b.view.ended[0].startFailure, StartFailure::Process);
    EXPECT_FALSE(b.view.ended[0].startError.empty());
    EXPECT_NE(b.view.Reason(0).find(s.transcoderPath), std::string::npos);
    EXPECT_EQ(b.view.summary.end, BatchEnd::StartFailed);
    EXPECT_EQ(b.view.completed, 0);
    EXPECT_EQ(b.stateAtEnd, TRunState::Idle);
}

TEST(BatchRunStandin, RenameModeNeverOverwrites) {
    Bench b;
    StandinScript s;
    s.Convert().Record(b.record).Chunk(0, "banner\n").Exit(0);
    b.Script(s);
    WriteTextFile(b.out + "/clip.mp4", "older output");
    b.view.AddTask(b.Input("x.avi"), "x", "00:00:10.00");
    b.view.AddTask(b.Input("y.avi"), "y", "00:00:10.00");
    b.view.AddTask(b.Input("clip.avi"), "clip", "00:00:10.00");
    RunSettings st = b.Settings();
    st.rename = true;
    b.Run(st);
    const auto calls = ReadStandinRecord(b.record);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].args.back(), b.out + "/clip_3.converting.mp4");
    EXPECT_TRUE(FileExists(b.out + "/clip_3.mp4"));
    EXPECT_EQ(ReadTextFile(b.out + "/clip.mp4"), "older output");
}

// "Complete" means a real output: a transcoder that exits with 0 but wrote
// nothing, or wrote less than the part it was given, has failed, says why,
// and the end message counts it.
TEST(BatchRunStandin, CompleteOnlyForARealOutputOfTheRightLength) {
    Bench b;
    StandinScript s;
    s.Convert().Chunk(0, "banner\n").Exit(0);
    s.Convert("nothing").Line("output 0").Chunk(0, "banner\n").Exit(0);
    s.Convert("short").OutLength("00:00:01.20").Chunk(0, "banner\n").Exit(0);
    s.Convert("right").OutLength("00:00:05.80").Chunk(0, "banner\n").Exit(0);
    s.Convert("bad").Chunk(0, "Input #0\n").Chunk(30, "[mpeg4 @ 0x1] Unknown encoder 'mpeg4'\n");
    s.Chunk(0, "Conversion failed!\n").Exit(1);
    b.Script(s);
    for (const char* name : {"plain", "nothing", "short", "right", "bad"})
        b.view.AddTask(b.Input(std::string(name) + ".avi"), name, "00:00:06.00");
    b.Run();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Complete", ""},
        {"Failed", "no output written"},
        {"Failed", "output shorter than expected: 1.2 of 6.0 s"},
        {"Complete", ""},
        {"Failed", "[mpeg4 @ 0x1] Unknown encoder 'mpeg4'"},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(b.view.Status(i), expected[i].first) << i;
        EXPECT_EQ(b.view.Reason(i), expected[i].second) << i;
    }
    EXPECT_NE(b.view.Log(4).find("Unknown encoder"), std::string::npos);
    EXPECT_EQ(b.view.completedFailed, 3);
    // Only good outputs carry their names; nothing half-made is left.
    EXPECT_TRUE(FileExists(b.out + "/plain.mp4"));
    EXPECT_TRUE(FileExists(b.out + "/right.mp4"));
    for (const char* gone : {"/nothing.mp4", "/short.mp4", "/bad.mp4", "/short.converting.mp4"})
        EXPECT_FALSE(FileExists(b.out + gone)) << gone;
}

// "Complete" means a playable output: every stream the transcoder said it
// writes is there, the container holds a stream at all, and both ends of the
// output decode. What the check found is the reason of the failure.
TEST(BatchRunStandin, CompleteOnlyForAnOutputWhoseStreamsAndEndsCheckOut) {
    Bench b;
    const std::string writes =
        "Output #0, mp4, to '%OUTPUT%':\n  Stream #0:0: Video: h264\n  Stream #0:1: Audio: aac\n";
    StandinScript s;
    s.Convert("good").OutStreams("video,audio").OutLength("00:00:06.00").Chunk(0, writes).Exit(0);
    s.Convert("soundless").OutStreams("video").OutLength("00:00:06.00").Chunk(0, writes).Exit(0);
    // Two runs wrote one file: its container says 60 s and holds no stream.
    s.Convert("empty").OutStreams("none").OutLength("00:01:00.00").Chunk(0, writes).Exit(0);
    s.Convert("cut").OutStreams("video,audio").OutLength("00:00:06.00");
    s.OutError("stream 1, offset 0xead8: partial file").Chunk(0, writes).Exit(0);
    s.Convert("cover").OutStreams("cover,audio").OutLength("00:00:06.00").Chunk(0, writes).Exit(0);
    b.Script(s);
    for (const char* name : {"good", "soundless", "empty", "cut", "cover"})
        b.view.AddTask(b.Input(std::string(name) + ".avi"), name, "00:00:06.00");
    b.Run();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Complete", ""},
        {"Failed", "the output holds no audio stream"},
        {"Failed", "the output holds no stream"},
        {"Failed",
         "the output does not decode: [standin @ 0x1] stream 1, offset 0xead8: partial file"},
        {"Failed", "the output holds no video stream"},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(b.tasks.At(i).input);
        EXPECT_EQ(b.view.Status(i), expected[i].first);
        EXPECT_EQ(b.view.Reason(i), expected[i].second);
    }
    EXPECT_TRUE(FileExists(b.out + "/good.mp4"));
    for (const char* gone : {"/soundless.mp4", "/empty.mp4", "/cut.mp4", "/cover.mp4"})
        EXPECT_FALSE(FileExists(b.out + gone)) << gone;
}

// An input with a picture (its probe told a frame size) gives an output with
// one, even when the transcoder's text tells nothing of what it writes;
// unless the profile leaves the picture out.
TEST(BatchRunStandin, AnInputsPictureIsExpectedUnlessTheProfileDropsIt) {
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "-vn" : "picture kept");
        Bench b;
        StandinScript s;
        s.Convert().OutStreams("audio").Chunk(0, "no report of the output\n").Exit(0);
        b.Script(s);
        b.view.AddTask(b.Input("clip.avi"), "clip", "00:00:06.00");
        RunSettings settings = b.Settings();
        if (dropped)
            settings.arguments = " -vn -c:a aac";
        b.Run(settings);
        EXPECT_EQ(b.view.Status(0), dropped ? "Complete" : "Failed");
        EXPECT_EQ(b.view.Reason(0), dropped ? "" : "the output holds no video stream");
    }
}

// The output's name, its tags and the input's name hold words the program
// reads as a failure or a position: they are no verdict and no position.
TEST(BatchRunStandin, NamesAndTagsAreNeitherVerdictNorPosition) {
    Bench b;
    StandinScript s;
    s.Convert()
        .Chunk(0,
               "Input #0, avi, from '%INPUT%':\n  Metadata:\n"
               "    title           : Error writing trailer: No space left on device\n"
               "  Duration: 00:00:10.00, start: 0.000000, bitrate: 1000 kb/s\n"
               "  Stream #0:0: Video: mpeg4, 320x240\n    Metadata:\n"
               "      title           : frame=  1 time=00:59:59.00 Conversion failed!\n")
        .Chunk(30, "Output #0, mp4, to '%OUTPUT%':\n  Stream #0:0: Video: h264\n")
        .Chunk(30, "frame=  125 fps=0.0 q=2.0 size=     128kB time=00:00:05.00 bitrate=1k\r")
        .Chunk(30, "frame=  250 fps=0.0 q=2.0 Lsize=     256kB time=00:00:10.00 bitrate=1k\n")
        .Exit(0);
    b.Script(s);
    b.view.AddTask(b.Input("time=5000 Error closing file - part 1.avi"), "clip", "00:00:10.00");
    b.Run();
    EXPECT_EQ(b.view.Status(0), "Complete") << b.view.Reason(0);
    ASSERT_FALSE(b.view.current.empty());
    EXPECT_EQ(b.view.current.front(), 50);
    for (const int64_t percent : b.view.current)
        EXPECT_LE(percent, 100);
}

// An earlier good file of the same name is replaced only by a good output:
// a failed task leaves it, a stopped one keeps its partial file apart.
TEST(BatchRunStandin, AFailedOrStoppedTaskNeverDestroysAnEarlierFile) {
    for (const bool stop : {false, true}) {
        Bench b;
        StandinScript s;
        s.Convert().Chunk(0, "banner\n").Chunk(30, "frame=1 time=00:00:01.00 x\r");
        if (stop)
            s.Sleep(20000).Exit(0);
        else
            s.Chunk(30, "Error while decoding stream #0:0\n").Exit(1);
        b.Script(s);
        WriteTextFile(b.out + "/clip.mp4", "the good file of yesterday");
        b.view.AddTask(b.Input("clip.avi"), "clip", "00:00:10.00");
        b.view.onEvent = [&] {
            if (stop && b.view.Progressed(0) >= 1 && b.current)
                b.current->RequestStop();
        };
        b.Run();  // overwrite mode
        EXPECT_EQ(b.view.Status(0), stop ? "Stop" : "Failed");
        EXPECT_EQ(ReadTextFile(b.out + "/clip.mp4"), "the good file of yesterday");
        EXPECT_EQ(FileExists(b.out + "/clip.partial.mp4"), stop);
        EXPECT_FALSE(FileExists(b.out + "/clip.converting.mp4"));
    }
}

namespace {

bool ProcessRuns(long pid) {
    if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    // A zombie waiting for its parent runs no more.
    const std::string stat = ReadTextFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 2, 1, "Z") != 0;
}

}  // namespace

// A transcoder whose own child keeps the pipe open: Stop still ends the task
// within the grace time, and nothing it started is left running.
TEST(BatchRunStandin, StopEndsATranscoderWhoseChildHoldsThePipe) {
    Bench b;
    const std::string pids = b.tmp.file("pids");
    const std::string script = b.app + "wmaspi.dll";
    std::filesystem::remove(script);
    WriteTextFile(script, "#!/bin/sh\n"
                          "trap '' TERM\n"
                          "sleep 60 &\n"
                          "echo $$ $! > '" + pids + "'\n"
                          "echo 'frame=1 time=00:00:01.00 bitrate=1' >&2\n"
                          "sleep 60\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    b.view.AddTask(b.Input("a.avi"), "a", "00:00:10.00");
    b.view.onEvent = [&] {
        if (b.view.Progressed(0) >= 1 && b.current)
            b.current->RequestStop();
    };
    const auto started = std::chrono::steady_clock::now();
    b.Run();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(b.view.Status(0), "Stop");
    EXPECT_EQ(b.view.cancelled, 1);
    long shell = 0, sleeper = 0;
    std::istringstream(ReadTextFile(pids)) >> shell >> sleeper;
    ASSERT_GT(sleeper, 0);
    // The orphan is collected by the system a moment after its death.
    for (int i = 0; i < 100 && (ProcessRuns(shell) || ProcessRuns(sleeper)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ProcessRuns(shell));
    EXPECT_FALSE(ProcessRuns(sleeper));
}

// A transcoder that ends on its own but leaves a child holding the pipe: the
// task ends when the transcoder has, and the child goes with it.
TEST(BatchRunStandin, ATaskEndsWhenItsTranscoderHasEvenIfAChildHoldsThePipe) {
    Bench b;
    const std::string pids = b.tmp.file("pids");
    const std::string script = b.app + "wmaspi.dll";
    std::filesystem::remove(script);
    // The check of the output that follows finds one video stream.
    WriteTextFile(script, "#!/bin/sh\n"
                          "for last; do :; done\n"
                          "case \"$1\" in -y) echo converted > \"$last\";;\n"
                          "*) echo \"[info] Input #0, x, from 'o':\"\n"
                          "   echo \"[info]   Stream #0:0: Video: mpeg4\"; exit 0;; esac\n"
                          "sleep 60 &\n"
                          "echo $! > '" + pids + "'\n"
                          "exit 0\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    b.view.AddTask(b.Input("a.avi"), "a", "00:00:10.00");
    const auto started = std::chrono::steady_clock::now();
    b.Run();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(b.view.Status(0), "Complete");
    long sleeper = 0;
    std::istringstream(ReadTextFile(pids)) >> sleeper;
    for (int i = 0; i < 100 && ProcessRuns(sleeper); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ProcessRuns(sleeper));
}

// ---- several tasks at once ---------------------------------------------------

namespace {

// The index of the first event equal to `text`, or -1.
int EventAt(const Recorder& view, const std::string& text) {
    const auto it = std::find(view.events.begin(), view.events.end(), text);
    return it == view.events.end() ? -1 : static_cast<int>(it - view.events.begin());
}

}  // namespace

// With N at once, tasks start in list order and never more than N convert;
// each running task shows its own percentage and gives it up at its end.
TEST(BatchRunStandin, SeveralAtOnceStartInListOrderAndNeverMore) {
    // n at once asked for; a hardware encoder takes one session at a time.
    for (const auto& [n, encoder, expected] :
         {std::tuple{2, "mpeg4", 2}, {3, "mpeg4", 3}, {3, "h264_nvenc", 1}}) {
        SCOPED_TRACE(std::to_string(n) + " " + encoder);
        Bench b;
        StandinScript s;
        s.Convert().Record(b.record).Chunk(0, "banner\n").Chunk(100, "frame=1 time=00:00:05.00 x\r");
        s.Sleep(250).Exit(0);
        b.Script(s);
        for (int i = 0; i < 6; ++i)
            b.view.AddTask(b.Input("c" + std::to_string(i) + ".avi"), "c" + std::to_string(i),
                           "00:00:10.00");
        int most = 0;
        b.view.onEvent = [&] {
            if (b.current)
                most = std::max(most, b.current->ConvertingCount());
        };
        RunSettings st = b.Settings();
        st.simultaneous = n;
        st.arguments = std::string(" -c:v ") + encoder;
        b.Run(st);
        EXPECT_EQ(most, expected);
        int last = -1;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(b.view.Status(i), "Complete") << i;
            const int at = EventAt(b.view, "status " + std::to_string(i) + " Converting");
            EXPECT_GT(at, last) << "task " << i << " started out of order";
            last = at;
            if (expected == 1)
                continue;  // one at a time: no task keeps a percentage of its own
            ASSERT_EQ(b.view.taskPercent.count(i), 1u) << i;
            EXPECT_EQ(b.view.taskPercent[i].front(), 50) << i;
            EXPECT_EQ(b.view.taskPercent[i].back(), -1) << i;
        }
        // The later tasks started before the first ones had ended.
        if (expected > 1)
            EXPECT_LT(EventAt(b.view, "status 1 Converting"),
                      EventAt(b.view, "status 0 Complete"));
        EXPECT_EQ(ReadStandinRecord(b.record).size(), 6u);
        EXPECT_EQ(b.view.completed, 1);
        EXPECT_EQ(b.view.completedFailed, 0);
    }
}

// Stop while two convert: both end as "Stop" at once, nothing more starts,
// the tasks that never ran keep their status, and no transcoder is left.
TEST(BatchRunStandin, StopWhileSeveralConvertStopsThemAll) {
    Bench b;
    StandinScript s;
    s.Convert().Record(b.record).Chunk(0, "banner\n").Chunk(30, "frame=1 time=00:00:01.00 x\r");
    s.Sleep(20000).Exit(0);
    b.Script(s);
    for (int i = 0; i < 4; ++i)
        b.view.AddTask(b.Input("c" + std::to_string(i) + ".avi"), "c" + std::to_string(i),
                       "00:00:10.00");
    b.view.onEvent = [&] {
        if (b.current && b.view.taskPercent.count(0) && b.view.taskPercent.count(1))
            b.current->RequestStop();
    };
    RunSettings st = b.Settings();
    st.simultaneous = 2;
    const auto started = std::chrono::steady_clock::now();
    b.Run(st);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(b.view.Status(0), "Stop");
    EXPECT_EQ(b.view.Status(1), "Stop");
    EXPECT_EQ(b.view.Status(2), "OK");
    EXPECT_EQ(b.view.Status(3), "OK");
    EXPECT_EQ(ReadStandinRecord(b.record).size(), 2u);
    EXPECT_EQ(b.view.cancelled, 1);
    EXPECT_EQ(b.view.completed, 0);
    for (const auto& e : std::filesystem::directory_iterator(b.out))
        EXPECT_EQ(e.path().string().find(".converting."), std::string::npos) << e.path();
}

// One task failing while another converts: the failed one gives its place
// to the next, the others complete, and the end message counts one failure.
TEST(BatchRunStandin, AFailureWhileAnotherConvertsLetsTheNextStart) {
    Bench b;
    StandinScript s;
    s.Convert().Chunk(0, "banner\n").Exit(0);
    s.Convert("long").Chunk(0, "banner\n").Sleep(600).Exit(0);
    s.Convert("bad").Chunk(0, "Invalid data found when processing input\n").Exit(1);
    b.Script(s);
    b.view.AddTask(b.Input("long.avi"), "long", "00:00:10.00");
    b.view.AddTask(b.Input("bad.avi"), "bad", "00:00:10.00");
    b.view.AddTask(b.Input("next.avi"), "next", "00:00:10.00");
    RunSettings st = b.Settings();
    st.simultaneous = 2;
    b.Run(st);
    EXPECT_EQ(b.view.Status(0), "Complete");
    EXPECT_EQ(b.view.Status(1), "Failed");
    EXPECT_EQ(b.view.Reason(1), "Invalid data found when processing input");
    EXPECT_EQ(b.view.Status(2), "Complete");
    EXPECT_LT(EventAt(b.view, "status 2 Converting"), EventAt(b.view, "status 0 Complete"));
    EXPECT_EQ(b.view.completedFailed, 1);
    EXPECT_TRUE(FileExists(b.out + "/long.mp4"));
    EXPECT_TRUE(FileExists(b.out + "/next.mp4"));
    EXPECT_FALSE(FileExists(b.out + "/bad.mp4"));
}

// The total bar counts what every running task has done: two 10 s tasks at
// 5 s each are half of the batch.
TEST(BatchRunStandin, TotalProgressAddsTheTasksThatRunTogether) {
    Bench b;
    StandinScript s;
    s.Convert("first").Chunk(0, "frame=1 time=00:00:05.00 x\r").Sleep(900).Exit(0);
    s.Convert("second").Chunk(300, "frame=1 time=00:00:05.00 x\r").Sleep(1500).Exit(0);
    b.Script(s);
    b.view.AddTask(b.Input("first.avi"), "first", "00:00:10.00");
    b.view.AddTask(b.Input("second.avi"), "second", "00:00:10.00");
    RunSettings st = b.Settings();
    st.simultaneous = 2;
    b.Run(st);
    std::vector<int64_t> steps = b.view.total;
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    EXPECT_EQ(steps, (std::vector<int64_t>{25, 50, 75, 100}));
    // The per-file bar follows the earliest running task, then the next.
    EXPECT_EQ(b.view.current.front(), 50);
    EXPECT_EQ(b.view.current.back(), 100);
}

// Tasks that run together never write the same file: equal output names get
// their indexed names, and their temporary files differ too.
TEST(BatchRunStandin, TasksRunningTogetherNeverShareAnOutput) {
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename);
        Bench b;
        StandinScript s;
        s.Convert().Record(b.record).Chunk(0, "banner\n").Sleep(300).Exit(0);
        b.Script(s);
        std::filesystem::create_directories(b.in + "/a");
        std::filesystem::create_directories(b.in + "/b");
        b.view.AddTask(b.Input("a/x.avi"), "x", "00:00:10.00");
        b.view.AddTask(b.Input("b/x.avi"), "x", "00:00:10.00");
        b.view.AddTask(b.Input("x.mkv"), "x", "00:00:10.00");
        RunSettings st = b.Settings();
        st.simultaneous = 3;
        st.rename = rename;
        b.Run(st);
        const auto calls = ReadStandinRecord(b.record);
        ASSERT_EQ(calls.size(), 3u);
        std::set<std::string> temporaries;
        for (const auto& c : calls)
            temporaries.insert(c.args.back());
        EXPECT_EQ(temporaries.size(), 3u);
        for (const char* name : {"/x.mp4", "/x_2.mp4", "/x_3.mp4"})
            EXPECT_TRUE(FileExists(b.out + name)) << name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(b.view.Status(i), "Complete") << i;
    }
}

// What the run tells, in order: the batch, each task's start, progress and
// end with its verdict, and the batch's end with its counts; for a plain run,
// a failure, a Stop and two at once.
TEST(BatchRunStandin, TellsItsEventsInOrder) {
    using Events = std::vector<std::string>;
    const struct {
        const char* name;
        int simultaneous;
        bool stopAtFirstProgress;
        Events expected;
    } cases[] = {
        {"two in turn", 1, false,
         // The next task starts while the first one's output is checked.
         {"batch 2", "status 0 Converting", "progress 0 50 25", "converted 0 100 25",
          "status 1 Converting", "status 0 Complete", "progress 1 50 75", "converted 1 100 75",
          "status 1 Complete", "batch ended completed 2/0/0/0"}},
        {"stopped", 1, true,
         {"batch 2", "status 0 Converting", "progress 0 50 25", "status 0 Stop",
          "batch ended stopped 0/0/1/1"}},
        {"two at once", 2, false,
         {"batch 2", "status 0 Converting", "status 1 Converting", "progress 0 50 25",
          "progress 1 50 50", "converted 0 100 50", "status 0 Complete", "converted 1 100 75",
          "status 1 Complete", "batch ended completed 2/0/0/0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        StandinScript s;
        // The second task waits a little, so that the first always ends first.
        s.Convert("b").Chunk(200, "frame=1 time=00:00:05.00 x\r").Sleep(600).Exit(0);
        s.Convert().Chunk(0, "frame=1 time=00:00:05.00 x\r").Sleep(c.stopAtFirstProgress ? 20000 : 300);
        s.Exit(0);
        b.Script(s);
        b.view.AddTask(b.Input("a.avi"), "a", "00:00:10.00");
        b.view.AddTask(b.Input("b.avi"), "b", "00:00:10.00");
        b.view.onEvent = [&] {
            if (c.stopAtFirstProgress && b.view.Progressed(0) == 1 && b.current)
                b.current->RequestStop();
        };
        RunSettings st = b.Settings();
        st.simultaneous = c.simultaneous;
        b.Run(st);
        EXPECT_EQ(b.view.events, c.expected);
    }

    // A failure: its reason is told with it, and the batch counts it.
    Bench b;
    StandinScript s;
    s.Convert().Chunk(0, "Invalid data found when processing input\n").Exit(1);
    b.Script(s);
    b.view.AddTask(b.Input("a.avi"), "a", "00:00:10.00");
    b.Run();
    EXPECT_EQ(b.view.events, (Events{"batch 1", "status 0 Converting", "status 0 Failed",
                                     "batch ended completed 0/1/0/0"}));
    ASSERT_EQ(b.view.ended.size(), 1u);
    EXPECT_EQ(b.view.ended[0].reason, "Invalid data found when processing input");
    EXPECT_TRUE(b.view.ended[0].output.empty());
    EXPECT_TRUE(b.view.ended[0].started);
}

// Stop after the current tasks: the two converting finish, no other starts,
// and the batch ends drained; a run again converts only what is not done.
TEST(BatchRunStandin, ADrainLetsTheConvertingFinishAndARunAgainSkipsWhatIsDone) {
    Bench b;
    StandinScript s;
    s.Convert().Record(b.record).Chunk(0, "frame=1 time=00:00:05.00 x\r").Sleep(300).Exit(0);
    b.Script(s);
    for (int i = 0; i < 4; ++i)
        b.view.AddTask(b.Input("c" + std::to_string(i) + ".avi"), "c" + std::to_string(i),
                       "00:00:10.00");
    b.view.onEvent = [&] {
        if (b.view.Progressed(0) == 1 && b.current)
            b.current->RequestDrain();
    };
    RunSettings st = b.Settings();
    st.simultaneous = 2;
    st.skipComplete = true;
    b.Run(st);
    EXPECT_EQ(b.view.summary.end, BatchEnd::Drained);
    EXPECT_EQ(b.view.Status(0), "Complete");
    EXPECT_EQ(b.view.Status(1), "Complete");
    EXPECT_EQ(b.view.Status(2), "OK");
    EXPECT_EQ(b.view.Status(3), "OK");
    EXPECT_EQ(b.view.summary.notConverted, 2);
    EXPECT_EQ(ReadStandinRecord(b.record).size(), 2u);

    // Run again: the two done stay as they are; an output deleted meanwhile
    // makes its task converted again.
    std::filesystem::remove(b.out + "/c1.mp4");
    b.view.onEvent = nullptr;
    b.view.batchEnded = false;
    b.Run(st);
    EXPECT_EQ(b.view.summary.end, BatchEnd::Completed);
    EXPECT_EQ(b.view.summary.skipped, 1);
    EXPECT_EQ(b.view.summary.complete, 3);
    const auto calls = ReadStandinRecord(b.record);
    ASSERT_EQ(calls.size(), 5u);
    std::set<std::string> again;
    for (size_t i = 2; i < calls.size(); ++i)
        again.insert(calls[i].args.back());
    EXPECT_EQ(again, (std::set<std::string>{b.out + "/c1.converting.mp4", b.out + "/c2.converting.mp4",
                                            b.out + "/c3.converting.mp4"}));
    for (const char* name : {"/c0.mp4", "/c1.mp4", "/c2.mp4", "/c3.mp4"})
        EXPECT_TRUE(FileExists(b.out + name)) << name;
    EXPECT_FALSE(FileExists(b.out + "/c0_1.mp4"));
}

// Two runs started together into one folder (two windows, two terminal runs)
// never write one temporary file: each claims its own before its transcoder
// starts, and both outputs are whole.
TEST(BatchRunStandin, TwoRunsAtOnceNeverShareATemporaryFile) {
    Bench a, b;
    StandinScript s;
    s.Convert().Record(a.record).Chunk(0, "banner\n").Sleep(300).Exit(0);
    a.Script(s);
    b.Script(s);
    a.view.AddTask(a.Input("clip.avi"), "clip", "00:00:10.00");
    b.view.AddTask(b.Input("clip.avi"), "clip", "00:00:10.00");
    RunSettings sa = a.Settings(), sb = b.Settings();
    sa.rename = sb.rename = true;
    sb.outputDir = sa.outputDir;
    BatchRun ra(a.loop, a.tasks, sa), rb(a.loop, b.tasks, sb);
    ra.AddListener(&a.view);
    rb.AddListener(&b.view);
    ra.Start();
    rb.Start();
    ASSERT_TRUE(a.loop.RunUntil([&] { return a.view.batchEnded && b.view.batchEnded; }, 30000));
    const auto calls = ReadStandinRecord(a.record);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].args.back(), calls[1].args.back());
    EXPECT_EQ(a.view.Status(0), "Complete");
    EXPECT_EQ(b.view.Status(0), "Complete");
    EXPECT_NE(a.tasks.At(0).left, b.tasks.At(0).left);
    // Nothing of the claims stays: only the two outputs.
    std::vector<DirEntry> entries;
    std::string error;
    ASSERT_TRUE(ListDirectory(a.out, entries, error));
    std::set<std::string> names;
    for (const DirEntry& e : entries)
        names.insert(e.name);
    EXPECT_EQ(names, (std::set<std::string>{"clip.mp4", "clip_2.mp4"}));
}

// A run that was killed left a claimed temporary file: the next run into the
// folder removes it (and says so) before it names its own, so the new output
// takes the first temporary name; a file no run claimed stays.
TEST(BatchRunStandin, ARunRemovesWhatADeadRunLeftClaimedAndNothingElse) {
    Bench b;
    StandinScript s;
    s.Convert().Record(b.record).Chunk(0, "banner\n").Exit(0);
    b.Script(s);
    const std::string left = b.out + "/clip.converting.mp4";
    const std::string users = b.out + "/mine.converting.mp4";
    WriteTextFile(users, "the user's own file");
    {
        // A child process claims the name and is killed.
        const pid_t child = fork();
        if (child == 0) {
            std::string error;
            _exit(ClaimTemporary(left, error) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(WEXITSTATUS(status), 0);
        WriteTextFile(left, "half a conversion");
    }
    struct Leftovers : RunListener {
        std::vector<std::string> files;
        void LeftoversRemoved(const std::vector<std::string>& f) override { files = f; }
    } leftovers;
    b.view.AddTask(b.Input("clip.avi"), "clip", "00:00:10.00");
    BatchRun run(b.loop, b.tasks, b.Settings());
    run.AddListener(&leftovers);
    run.AddListener(&b.view);
    run.Start();
    ASSERT_TRUE(b.loop.RunUntil([&] { return b.view.batchEnded; }, 30000));
    EXPECT_EQ(leftovers.files, (std::vector<std::string>{left}));
    const auto calls = ReadStandinRecord(b.record);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args.back(), left);
    EXPECT_EQ(b.view.Status(0), "Complete");
    EXPECT_EQ(ReadTextFile(users), "the user's own file");
    EXPECT_FALSE(FileExists(ClaimRecordPath(left)));
}
