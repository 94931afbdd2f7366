// quillon-cli on a real Slurm started by the tests: the README's batch
// script, as it stands there, run as an array over a plan while the input
// folder changes, run again whole and in part, with elements cancelled and
// killed; every planned task converted exactly once under its planned name,
// nothing left running or half written, every log line JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "cli/cli_fixture.h"
#include "engine/plan_file.h"
#include "platform/command_line.h"
#include "slurm/local_slurm.h"
#include "support/run_program.h"
#include "support/standin_script.h"

namespace fs = std::filesystem;

namespace {

using Event = std::map<std::string, std::string>;

// The sbatch script of the README: the block that begins "#!/bin/bash".
std::string ReadmeScript() {
    const std::string readme = ReadTextFile(std::string(QUILLON_SOURCE_DIR) + "/README.md");
    const size_t start = readme.find("```sh\n#!/bin/bash\n");
    if (start == std::string::npos)
        return {};
    const size_t from = start + 6;
    const size_t end = readme.find("\n```", from);
    return end == std::string::npos ? std::string() : readme.substr(from, end - from + 1);
}

std::set<std::string> FilesIn(const std::string& dir) {
    std::set<std::string> names;
    if (fs::exists(dir))
        for (const auto& f : fs::directory_iterator(dir))
            names.insert(f.path().filename().string());
    return names;
}

// The JSON events of every log of a job (quillon-<job>_<element>.log); a
// line that does not parse fails the test.
std::vector<Event> JobEvents(const std::string& logs, const std::string& job) {
    std::vector<Event> events;
    for (const std::string& name : FilesIn(logs)) {
        if (name.rfind("quillon-" + job + "_", 0) != 0 || fs::path(name).extension() != ".log")
            continue;
        const std::string text = ReadTextFile(logs + "/" + name);
        for (const std::string& bad : InvalidJsonLines(text))
            ADD_FAILURE() << name << ": " << bad;
        for (const std::string& line : JsonObjects(text))
            events.push_back(JsonFields(line));
    }
    return events;
}

// How many times each task (its position) had an event of this kind.
std::map<int, int> Count(const std::vector<Event>& events, const std::string& kind) {
    std::map<int, int> n;
    for (const Event& e : events)
        if (e.at("event") == kind)
            ++n[std::stoi(e.at("task"))];
    return n;
}

std::map<int, int> Once(int from, int to, int step = 1) {
    std::map<int, int> n;
    for (int i = from; i < to; i += step)
        n[i] = 1;
    return n;
}

std::vector<std::string> Converted(const std::string& record) {
    std::vector<std::string> inputs;
    for (const auto& call : ReadStandinRecord(record)) {
        const auto i = std::find(call.args.begin(), call.args.end(), "-i");
        if (i != call.args.end() && i + 1 != call.args.end())
            inputs.push_back(fs::path(*(i + 1)).filename().string());
    }
    return inputs;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
    for (int waited = 0; waited < seconds * 1000; waited += 100) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

std::string Clip(int i) {
    return std::string("clip") + (i < 10 ? "0" : "") + std::to_string(i) + ".avi";
}

class SlurmArray : public testing::Test {
protected:
    static void SetUpTestSuite() {
        cluster_ = new LocalSlurm;
        if (!cluster_->Start(problem_))
            problem_ = "no Slurm to run on: " + problem_;
    }
    static void TearDownTestSuite() {
        delete cluster_;
        cluster_ = nullptr;
    }
    void SetUp() override {
        if (!problem_.empty())
            GTEST_SKIP() << problem_;
        script_ = ReadmeScript();
        ASSERT_NE(script_.find("#SBATCH"), std::string::npos) << "no sbatch script in README.md";
    }

    // Writes the README's script into `logs` and submits it from there with
    // extra sbatch options; the job id.
    std::string Submit(const CliApp& app, const std::string& plan, const std::string& logs,
                       const std::vector<std::string>& options) {
        fs::create_directories(logs);
        const std::string file = logs + "/quillon.sbatch";
        WriteTextFile(file, script_);
        std::string error;
        const std::string job =
            cluster_->Submit(file, options, {{"QUILLON", app.cli}, {"PLAN", plan}}, logs, error);
        EXPECT_FALSE(job.empty()) << error;
        return job;
    }
    void WaitForEnd(const std::string& job) {
        ASSERT_TRUE(cluster_->WaitForEnd(job, 300)) << cluster_->LogTails();
    }

    static LocalSlurm* cluster_;
    static std::string problem_;
    std::string script_;
};

LocalSlurm* SlurmArray::cluster_ = nullptr;
std::string SlurmArray::problem_;

}  // namespace

TEST_F(SlurmArray, TheReadmeScriptConvertsAChangingFoldersPlanOnceAndRunsAgainForNothing) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "no ffmpeg";
    CliApp app(SystemFfmpegPath());
    const std::string clips = app.tmp.file("clips"), out = app.tmp.file("converted");
    const std::string plan = app.tmp.file("batch.plan"), logs = app.tmp.file("logs");
    fs::create_directories(clips);
    ASSERT_EQ(MakeTestClip(clips + "/" + Clip(0), 1, true, "64x48"), "");
    for (int i = 1; i < 20; ++i)
        fs::copy_file(clips + "/" + Clip(0), clips + "/" + Clip(i));
    int code = -1;
    std::string said = app.Run({"--make-plan", plan, "--profile", "MP4 - H.264 AAC", "--set",
                                "Encoder Preset=Ultra Fast", "--output", out, clips},
                               &code);
    ASSERT_EQ(code, 0) << said;
    Plan planned;
    std::string error;
    ASSERT_TRUE(LoadPlanFile(plan, planned, error)) << error;
    ASSERT_EQ(planned.tasks.size(), 20u);
    std::set<std::string> names;
    for (const Task& t : planned.tasks)
        names.insert(fs::path(t.output).filename().string());
    ASSERT_EQ(names.size(), 20u);

    // The array, as the README has it (10 shards, 4 at a time). A file that
    // arrives while it runs sorts first in the folder: a shard that listed
    // the folder would see every position move.
    const std::string job = Submit(app, plan, logs, {});
    ASSERT_FALSE(job.empty());
    WaitFor([&] { return !Count(JobEvents(logs, job), "task_ended").empty(); }, 120);
    fs::copy_file(clips + "/" + Clip(0), clips + "/clip00a.avi");
    WaitForEnd(job);

    std::map<int, std::string> exits = cluster_->ExitCodes(job);
    EXPECT_EQ(exits.size(), 10u);
    for (const auto& [element, exit] : exits)
        EXPECT_EQ(exit, "0:0") << "element " << element;
    std::vector<Event> events = JobEvents(logs, job);
    EXPECT_EQ(Count(events, "task_started"), Once(0, 20));
    int batches = 0;
    for (const Event& e : events) {
        if (e.at("event") == "task_ended") {
            EXPECT_EQ(e.at("status"), "Complete") << e.at("input");
        }
        batches += e.at("event") == "batch_ended" ? 1 : 0;
    }
    EXPECT_EQ(batches, 10);
    EXPECT_EQ(FilesIn(out), names);  // every planned name, nothing else
    // Each element's messages went to its own error file, not into its log.
    EXPECT_TRUE(fs::exists(logs + "/quillon-" + job + "_0.err"));

    said = app.Run({"--report", plan}, &code);
    EXPECT_EQ(code, 0) << said;
    EXPECT_NE(said.find("20 Complete, 0 Failed"), std::string::npos) << said;
    std::map<std::string, fs::file_time_type> written;
    for (const std::string& n : names)
        written[n] = fs::last_write_time(out + "/" + n);

    // The whole array again, then two of its elements: nothing converts,
    // nothing is written, every task is told as Complete already.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--array=1,3"}}) {
        SCOPED_TRACE(options.empty() ? "the whole array again" : options.front());
        const std::string again = Submit(app, plan, logs, options);
        ASSERT_FALSE(again.empty());
        WaitForEnd(again);
        for (const auto& [element, exit] : cluster_->ExitCodes(again))
            EXPECT_EQ(exit, "0:0") << "element " << element;
        events = JobEvents(logs, again);
        EXPECT_EQ(Count(events, "task_started"), (std::map<int, int>{}));
        EXPECT_EQ(
            Count(events, "task_skipped"),
            options.empty() ? Once(0, 20) : (std::map<int, int>{{1, 1}, {3, 1}, {11, 1}, {13, 1}}));
        EXPECT_EQ(FilesIn(out), names);
        for (const std::string& n : names)
            EXPECT_EQ(fs::last_write_time(out + "/" + n), written[n]) << n;
    }
}

TEST_F(SlurmArray, CancelledAndKilledElementsRunAgainForWhatIsLeftAndLeaveNothing) {
    // The stand-in converts; clip03 and clip05 take a minute.
    CliApp app(StandinTranscoderPath());
    const std::string clips = app.tmp.file("clips"), out = app.tmp.file("converted");
    const std::string plan = app.tmp.file("batch.plan"), logs = app.tmp.file("logs");
    const std::string record = app.tmp.file("record.txt");
    for (int i = 0; i < 20; ++i)
        app.Input("clips/" + Clip(i));
    StandinScript slow;
    for (const char* name : {"clip03", "clip05"})
        slow.Convert(name).Record(record).Chunk(0, "Output #0\n").Sleep(60000).Exit(0);
    slow.Convert().Record(record).Exit(0);
    slow.WriteTo(app.app + kStandinScriptName);
    int code = -1;
    std::string said = app.Run({"--make-plan", plan, "--output", out, clips}, &code);
    ASSERT_EQ(code, 0) << said;

    // Elements 3 and 5: tasks 3 and 13, 5 and 15, two at a time each.
    const std::string job = Submit(app, plan, logs, {"--array=3,5"});
    ASSERT_FALSE(job.empty());
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto done = app.Run({"--report", plan}, &code);
            return done.find("2 Complete") != std::string::npos && Converted(record).size() == 4;
        },
        120))
        << app.Run({"--report", plan}, &code) << cluster_->LogTails();
    // One is cancelled as a user cancels (SIGTERM to its processes), the
    // other killed outright, program and transcoder at once.
    cluster_->Shell("timeout 10 scancel " + job + "_3");
    cluster_->Shell("timeout 10 scancel --full --signal=KILL " + job + "_5");
    WaitForEnd(job);
    EXPECT_TRUE(WaitFor([&] { return ProcessesHolding(clips + "/") == 0; }, 10))
        << "a transcoder outlived its element";
    // Slurm signals the transcoder as well as the program: the cut tasks
    // read Stop, Failed or Converting, never Complete.
    said = app.Run({"--report", plan}, &code);
    EXPECT_NE(code, 0) << said;
    EXPECT_NE(said.find("2 Complete"), std::string::npos) << said;
    JobEvents(logs, job);  // the logs of cut runs parse, line by line

    // Both elements again: only the two tasks that were not Complete
    // convert, and no temporary file is left.
    StandinScript fine;
    fine.Convert().Record(record).Exit(0);
    fine.WriteTo(app.app + kStandinScriptName);
    const std::string again = Submit(app, plan, logs, {"--array=3,5"});
    ASSERT_FALSE(again.empty());
    WaitForEnd(again);
    for (const auto& [element, exit] : cluster_->ExitCodes(again))
        EXPECT_EQ(exit, "0:0") << "element " << element;
    const std::vector<Event> events = JobEvents(logs, again);
    EXPECT_EQ(Count(events, "task_started"), (std::map<int, int>{{3, 1}, {5, 1}}));
    EXPECT_EQ(Count(events, "task_skipped"), (std::map<int, int>{{13, 1}, {15, 1}}));
    std::map<std::string, int> times;
    for (const std::string& in : Converted(record))
        ++times[in];
    EXPECT_EQ(times, (std::map<std::string, int>{
                         {Clip(3), 2}, {Clip(5), 2}, {Clip(13), 1}, {Clip(15), 1}}));
    EXPECT_EQ(FilesIn(out),
              (std::set<std::string>{"clip03.mp4", "clip05.mp4", "clip13.mp4", "clip15.mp4"}));
    said = app.Run({"--report", plan}, &code);
    EXPECT_NE(said.find("4 Complete, 0 Failed, 0 Stop, 0 Converting, 16 not converted"),
              std::string::npos)
        << said;
}

TEST_F(SlurmArray, ADrainedElementIsRequeuedAndConvertsTheRest) {
    // Each conversion takes 2 s; the element converts one task at a time.
    CliApp app(StandinTranscoderPath());
    const std::string clips = app.tmp.file("clips"), out = app.tmp.file("converted");
    const std::string plan = app.tmp.file("batch.plan"), logs = app.tmp.file("logs");
    const std::string record = app.tmp.file("record.txt");
    for (int i = 0; i < 20; ++i)
        app.Input("clips/" + Clip(i));
    StandinScript steady;
    steady.Convert().Record(record).Chunk(0, "Output #0\n").Sleep(2000).Exit(0);
    steady.WriteTo(app.app + kStandinScriptName);
    int code = -1;
    std::string said = app.Run({"--make-plan", plan, "--output", out, clips}, &code);
    ASSERT_EQ(code, 0) << said;

    // Element 7 (tasks 7 and 17) is told, as --signal=B:USR1 tells it before
    // its time limit, to start no more: it finishes task 7 and exits 75, and
    // the cluster (RequeueExit=75) runs it again for task 17.
    const std::string job = Submit(app, plan, logs, {"--array=7", "--cpus-per-task=1"});
    ASSERT_FALSE(job.empty());
    ASSERT_TRUE(WaitFor([&] { return Converted(record).size() == 1; }, 120))
        << cluster_->LogTails();
    cluster_->Shell("timeout 10 scancel --batch --signal=USR1 " + job + "_7");
    WaitForEnd(job);
    EXPECT_TRUE(WaitFor([&] { return Converted(record).size() == 2; }, 120))
        << cluster_->LogTails();
    WaitForEnd(job);
    EXPECT_EQ(cluster_->ExitCodes(job), (std::map<int, std::string>{{7, "0:0"}}));
    EXPECT_EQ(Converted(record), (std::vector<std::string>{Clip(7), Clip(17)}));
    const std::vector<Event> events = JobEvents(logs, job);
    std::vector<std::string> ends;
    for (const Event& e : events)
        if (e.at("event") == "batch_ended")
            ends.push_back(e.at("status") + " " + e.at("exit_code"));
    EXPECT_EQ(ends, (std::vector<std::string>{"Drained 75", "Complete 0"}));
    EXPECT_EQ(Count(events, "task_started"), (std::map<int, int>{{7, 1}, {17, 1}}));
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"clip07.mp4", "clip17.mp4"}));
}

// One long file over two array elements: the plan lays out its segments,
// each element encodes its share with the real ffmpeg, one joins them; the
// output holds every frame and decodes without an error.
TEST_F(SlurmArray, TwoElementsShareALongFilesSegmentsAndOneJoinsThem) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "no ffmpeg";
    CliApp app(SystemFfmpegPath());
    const std::string clips = app.tmp.file("clips"), out = app.tmp.file("converted");
    const std::string plan = app.tmp.file("film.plan"), logs = app.tmp.file("logs");
    fs::create_directories(clips);
    fs::create_directories(logs);
    ASSERT_EQ(MakeTestClip(clips + "/film.avi", 12, true, "320x240"), "");
    int code = -1;
    std::string said = app.Run({"--make-plan", plan, "--profile", "MP4 - H.264 AAC", "--set",
                                "Encoder Preset=Ultra Fast", "--segment-length", "2", "--output",
                                out, clips},
                               &code);
    ASSERT_EQ(code, 0) << said;
    Plan planned;
    std::string error;
    ASSERT_TRUE(LoadPlanFile(plan, planned, error)) << error;
    ASSERT_EQ(planned.tasks.size(), 1u);
    ASSERT_GE(planned.tasks[0].segments.size(), 4u);

    const std::string file = logs + "/film.sbatch";
    WriteTextFile(file,
                  "#!/bin/bash\n#SBATCH --array=0-1\n#SBATCH --output=quillon-%A_%a.log\n"
                  "#SBATCH --error=quillon-%A_%a.err\n"
                  "exec \"$QUILLON\" --plan \"$PLAN\" --shard \"$SLURM_ARRAY_TASK_ID/2\" "
                  "--jobs 1 --json\n");
    const std::string job =
        cluster_->Submit(file, {}, {{"QUILLON", app.cli}, {"PLAN", plan}}, logs, error);
    ASSERT_FALSE(job.empty()) << error;
    WaitForEnd(job);
    const std::map<int, std::string> exits = cluster_->ExitCodes(job);
    EXPECT_EQ(exits.size(), 2u);
    for (const auto& [element, exit] : exits)
        EXPECT_EQ(exit, "0:0") << "element " << element;
    const std::vector<Event> events = JobEvents(logs, job);
    EXPECT_EQ(Count(events, "task_started"), (std::map<int, int>{{0, 2}}));
    std::multiset<std::string> ends;
    for (const Event& e : events)
        if (e.at("event") == "task_ended")
            ends.insert(e.at("status"));
    EXPECT_EQ(ends, (std::multiset<std::string>{"Complete", "Segments done"}));
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"film.mp4"}));
    EXPECT_EQ(FilesIn(clips), (std::set<std::string>{"film.avi"}));
    said = app.Run({"--report", plan}, &code);
    EXPECT_EQ(code, 0) << said;

    const std::string output = out + "/film.mp4";
    EXPECT_EQ(RunToEnd("/usr/bin/ffprobe", " -v error -select_streams v:0 -count_packets "
                                           "-show_entries stream=nb_read_packets -of csv=p=0 " +
                                               QuoteArgument(output)),
              "300\n");
    std::string decoded = RunToEnd(SystemFfmpegPath(),
                                   " -v error -i " + QuoteArgument(output) + " -f null -", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(decoded, "");
}
