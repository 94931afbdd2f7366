// The forecaster against the stand-in transcoder: samples one at a time with
// the task's own command line and a piece's cut, written only into a
// temporary folder that goes with the forecaster; a change of the task's
// settings cancels the stale samples and forecasts anew; what is known is
// answered from the cache; a transcoder that refuses says why.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "engine/forecast.h"
#include "engine/time_text.h"
#include "platform/process_identity.h"
#include "support/driven_child.h"

namespace fs = std::filesystem;

namespace {

struct Heard : ForecastListener {
    std::vector<std::pair<uint64_t, Forecast>> told;
    void ForecastEnded(uint64_t id, const Forecast& f) override { told.emplace_back(id, f); }
};

class ForecasterStandin : public StandinChildTest {
protected:
    Task Clip(uint64_t id, double length) {
        Task t = NewTask(tmp_.file("in.avi"), FactsOf(FormatSeconds(length), "320x240"), ".mp4");
        t.id = id;
        return t;
    }
    RunSettings Settings() {
        RunSettings s;
        s.transcoderPath = program_;
        s.outputDir = tmp_.file("out");
        s.outputExtension = ".mp4";
        s.arguments = " -c:v libx264";
        return s;
    }
    std::string record_ = tmp_.file("calls.txt");
};

// The value of an option in a recorded call ("" when it is not there).
std::string OptionValue(const StandinInvocation& call, const std::string& option) {
    const auto at = std::find(call.args.begin(), call.args.end(), option);
    return at == call.args.end() || at + 1 == call.args.end() ? std::string() : *(at + 1);
}

// Runs the loop until `done`, looking every 20 ms also while nothing happens.
bool RunUntilSeen(PollLoop& loop, const std::function<bool()>& done) {
    std::function<void()> tick;
    EventLoop::Id id = 0;
    tick = [&] { id = loop.After(20, tick); };
    id = loop.After(20, tick);
    const bool seen = loop.RunUntil(done, 20000);
    loop.Cancel(id);
    return seen;
}

}  // namespace

TEST_F(ForecasterStandin, SamplesOneAtATimeWithTheTasksCommandLineIntoAFolderThatGoes) {
    // It tells its own transcoding time as ffmpeg's "-benchmark" does.
    UseScript(StandinScript()
                  .Record(record_)
                  .Convert()
                  .Chunk(0, "frame=1\nbench: utime=0.1s stime=0.0s rtime=0.050s\n")
                  .Exit(0));
    WriteTextFile(tmp_.file("in.avi"), "video");
    PollLoop loop;
    Heard heard;
    std::string folder;
    {
        Forecaster f(loop, heard);
        f.SetSettings(Settings());
        Task t = Clip(1, 60);
        t.cutStart = 10;
        t.cutEnd = 40;
        f.Request(t);
        ASSERT_TRUE(loop.RunUntil([&] { return !heard.told.empty(); }, 20000));
        folder = f.SampleFolder();
    }
    ASSERT_EQ(heard.told.size(), 1u);
    const Forecast& got = heard.told[0].second;
    EXPECT_TRUE(got.known) << got.reason;
    EXPECT_EQ(got.samples, 3);
    EXPECT_EQ(ForecastBasis(got), "3 samples of 2 s");
    EXPECT_GT(got.bytes, 0);

    // Three samples, then a short lead at the first one's start.
    const std::vector<StandinInvocation> calls = ReadStandinRecord(record_);
    ASSERT_EQ(calls.size(), 4u);
    const char* seeks[] = {"14", "24", "34", "14"};  // the middles of three shares of the cut
    const char* lengths[] = {"2", "2", "2", "0.2"};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].args.front(), "-benchmark") << i;
        EXPECT_EQ(OptionValue(calls[i], "-ss"), seeks[i]) << i;
        EXPECT_EQ(OptionValue(calls[i], "-t"), lengths[i]) << i;
        EXPECT_EQ(OptionValue(calls[i], "-c:v"), "libx264") << i;
        EXPECT_EQ(OptionValue(calls[i], "-i"), tmp_.file("in.avi")) << i;
        const fs::path output = calls[i].args.back();
        EXPECT_EQ(output.parent_path().string(), folder) << "written elsewhere: " << output;
    }
    EXPECT_FALSE(folder.empty());
    EXPECT_FALSE(fs::exists(folder)) << "the samples' folder stayed";
    EXPECT_FALSE(fs::exists(tmp_.file("out")));
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(tmp_.path()))
        beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"app", "calls.txt", "in.avi"}));
}

TEST_F(ForecasterStandin, AChangedTaskCancelsItsStaleSamplesAndIsForecastAnew) {
    // Each sample takes a while, so that the change comes while one runs.
    UseScript(StandinScript().Record(record_).Convert().Sleep(1000).Exit(0));
    PollLoop loop;
    Heard heard;
    Forecaster f(loop, heard);
    f.SetSettings(Settings());
    Task t = Clip(1, 60);
    f.Request(t);
    // The first sample runs (it has told of its call).
    ASSERT_TRUE(RunUntilSeen(loop, [&] { return ReadStandinRecord(record_).size() == 1; }));
    t.cutEnd = 6;  // cut short: one sample of the whole part
    f.Request(t);
    ASSERT_TRUE(loop.RunUntil([&] { return !heard.told.empty() && !f.Busy(); }, 20000));
    loop.RunUntil([] { return false; }, 200);
    ASSERT_EQ(heard.told.size(), 1u) << "the stale forecast was told";
    EXPECT_EQ(heard.told[0].first, 1u);
    EXPECT_TRUE(heard.told[0].second.whole);
    EXPECT_EQ(ForecastBasis(heard.told[0].second), "the whole 6 s encoded");
    const auto calls = ReadStandinRecord(record_);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(OptionValue(calls[1], "-t"), "6");

    // Asked again as it is, the answer comes from the cache.
    f.Request(t);
    ASSERT_TRUE(loop.RunUntil([&] { return heard.told.size() == 2; }, 20000));
    EXPECT_EQ(f.SamplesStarted(), 2);
    EXPECT_EQ(ForecastBasis(heard.told[1].second), "the whole 6 s encoded");

    // Another value of the profile: everything is cancelled and redone.
    RunSettings other = Settings();
    other.arguments += " -crf 30";
    f.SetSettings(other);
    f.Request(t);
    ASSERT_TRUE(loop.RunUntil([&] { return heard.told.size() == 3; }, 20000));
    EXPECT_EQ(f.SamplesStarted(), 3);
    EXPECT_EQ(OptionValue(ReadStandinRecord(record_).back(), "-crf"), "30");
}

TEST_F(ForecasterStandin, ForgottenTasksAreNotToldAndOthersGoOn) {
    UseScript(StandinScript().Record(record_).Convert().Sleep(300).Exit(0));
    PollLoop loop;
    Heard heard;
    Forecaster f(loop, heard);
    f.SetSettings(Settings());
    f.Request(Clip(1, 5));
    f.Request(Clip(2, 5));
    f.Request(Clip(3, 5));
    ASSERT_TRUE(loop.RunUntil([&] { return f.SamplesStarted() == 1; }, 20000));
    f.Forget(1);  // the running one
    f.Forget(2);  // a queued one
    ASSERT_TRUE(loop.RunUntil([&] { return !f.Busy(); }, 20000));
    ASSERT_EQ(heard.told.size(), 1u);
    EXPECT_EQ(heard.told[0].first, 3u);
}

TEST_F(ForecasterStandin, WhatCannotBeForecastSaysWhy) {
    UseScript(
        StandinScript().Convert().Chunk(0, "Unknown encoder 'libx264'\n").Line("output 0").Exit(1));
    PollLoop loop;
    Heard heard;
    Forecaster f(loop, heard);
    f.SetSettings(Settings());
    f.Request(Clip(1, 30));
    Task unknown = Clip(2, 30);
    unknown.probe.length = -1;  // its length was never read
    unknown.cutEnd = -1;
    f.Request(unknown);
    ASSERT_TRUE(loop.RunUntil([&] { return heard.told.size() == 2; }, 20000));
    std::map<uint64_t, std::string> reasons;
    for (const auto& [id, forecast] : heard.told) {
        EXPECT_FALSE(forecast.known);
        reasons[id] = forecast.reason;
    }
    EXPECT_EQ(reasons[1], "a sample failed: Unknown encoder 'libx264'");
    EXPECT_EQ(reasons[2], "the length of the input is not known");
    EXPECT_EQ(f.SamplesStarted(), 1) << "a failed sample ends the task's forecast";
}

TEST_F(ForecasterStandin, FoldersThatEndedProgramsLeftAreRemovedAndNoOther) {
    UseScript(StandinScript().Convert().Exit(0));
    const std::string base = tmp_.file("temporary");
    fs::create_directories(base);
    const ProcessIdentity self = CurrentProcess();
    const std::string mine = "quillon-forecast-" + std::to_string(self.pid) + "-" +
                             std::to_string(self.start) + "-0000cafe";
    const std::string ended = "quillon-forecast-999999999-5-0000beef";
    for (const std::string& name : {mine, ended, std::string("quillon-forecast-of-a-user")}) {
        fs::create_directories(base + "/" + name);
        WriteTextFile(base + "/" + name + "/sample.mp4", "left");
    }
    WriteTextFile(base + "/quillon-forecast-999999999-5-file", "a file, not a folder");
    const char* was = getenv("TMPDIR");
    const std::string old = was ? was : "";
    setenv("TMPDIR", base.c_str(), 1);
    PollLoop loop;
    Heard heard;
    {
        Forecaster f(loop, heard);
        f.SetSettings(Settings());
        f.Request(Clip(1, 5));
        loop.RunUntil([&] { return !heard.told.empty(); }, 20000);
    }
    if (was)
        setenv("TMPDIR", old.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_EQ(heard.told.size(), 1u);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(base))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept = {"quillon-forecast-999999999-5-file",
                                     "quillon-forecast-of-a-user", mine};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}
