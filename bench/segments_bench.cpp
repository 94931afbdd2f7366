// What conversion by segments gains for one long file.
//   SegmentedRun/<profile>: one 60 s 1280x720 clip (a keyframe every 2 s)
//       converted by BatchRun with 2 at once, whole (one slot works) and in
//       pieces of 15 s (both slots work); "ratio" is the time in pieces over
//       the time whole (goals 0.92 x264, 0.82 MPEG-4, 0.85 VP9 on 2 cores),
//       for the H.264, the MPEG-4 and the VP9 profile at their defaults. On a 2-core machine
//       an encoder that already keeps both cores busy with its own threads
//       (libx264, MPEG-4's slices) gains nothing and pays the keyframe
//       scan, a start per piece and the join; VP9, which does not, gains.
//       "size_ratio" is the joined output's size over the whole one's and
//       "ssim_loss" the whole one's SSIM against the input less the joined
//       one's (goal: both within 1 %; pieces of 15 s add a keyframe every
//       15 s, which costs more than the long pieces a real film gets).
//   ResumeAfterStop/<profile>: the same clip in pieces of 12 s (five), Stop
//       once four are done, then Start again: "resume_ratio" is the time
//       of the second run over a whole conversion's (target < 0.25), and
//       "join_share" the time from the last piece done to the end (the
//       join and the check of the output) over both runs' time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "engine/batch_run.h"
#include "engine/probe.h"
#include "engine/transcoder.h"
#include "platform/command_line.h"
#include "platform/poll_loop.h"
#include "support/shipped_profile.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

class Ends : public RunListener {
public:
    void BatchEnded(const BatchSummary& s) override {
        ended = true;
        complete = s.complete;
    }
    void SegmentsChanged(int, uint64_t, const std::vector<SegmentRecord>& segments,
                         const std::string&) override {
        done = 0;
        for (const SegmentRecord& r : segments)
            done += r.file.empty() ? 0 : 1;
        if (!segments.empty() && done == static_cast<int>(segments.size()))
            allDone = Clock::now();
        if (stopAt > 0 && done >= stopAt && run)
            run->RequestStop();
    }
    bool ended = false;
    int complete = 0;
    int done = 0;
    int stopAt = 0;  // Stop once this many pieces are done
    BatchRun* run = nullptr;
    Clock::time_point allDone;
};

struct Timed {
    double seconds = -1;      // negative when it did not end Complete
    double afterPieces = 0;   // from the last piece done to the end
};

// Runs the list once, as the settings say.
Timed RunList(TaskList& tasks, const RunSettings& s, Ends& ends) {
    PollLoop loop;
    BatchRun run(loop, tasks, s);
    ends.run = &run;
    run.AddListener(&ends);
    const auto t0 = Clock::now();
    run.Start();
    loop.RunUntil([&] { return ends.ended; }, 900000);
    const auto t1 = Clock::now();
    ends.run = nullptr;
    Timed t;
    t.seconds = std::chrono::duration<double>(t1 - t0).count();
    if (ends.allDone != Clock::time_point{})
        t.afterPieces = std::chrono::duration<double>(t1 - ends.allDone).count();
    return t;
}

void ListOf(TaskList& tasks, const std::string& input, const ProfileArguments& profile) {
    const ProbeResult r =
        ParseProbeReport(RunToEnd(SystemFfmpegPath(), ProbeCommandLine(input)), input);
    ProbedFacts facts = FactsOf(r.lengthText, r.sizeText);
    facts.streams = r.streams;
    tasks.Add(NewTask(input, facts, profile.extension));
}

RunSettings SettingsFor(const ProfileArguments& profile, const std::string& outDir,
                        int segmentLength) {
    std::filesystem::remove_all(outDir);
    std::filesystem::create_directories(outDir);
    RunSettings s;
    s.transcoderPath = SystemFfmpegPath();
    s.outputDir = outDir;
    s.outputExtension = profile.extension;
    s.arguments = profile.arguments;
    s.simultaneous = 2;
    s.segmentLength = segmentLength;
    s.keepSegments = true;
    return s;
}

// Seconds to convert `input` once; negative when it did not end Complete.
double ConvertOnce(const std::string& input, const ProfileArguments& profile,
                   const std::string& outDir, int segmentLength) {
    TaskList tasks;
    ListOf(tasks, input, profile);
    Ends ends;
    const Timed t = RunList(tasks, SettingsFor(profile, outDir, segmentLength), ends);
    return ends.complete == 1 ? t.seconds : -1;
}

// The only file in `dir`.
std::string OnlyFile(const std::string& dir) {
    for (const auto& f : std::filesystem::directory_iterator(dir))
        return f.path().string();
    return {};
}

// The SSIM of `file` against `reference` over all frames ("All:"), or -1.
double Ssim(const std::string& file, const std::string& reference) {
    const std::string said = RunToEnd(SystemFfmpegPath(), " -hide_banner -i " + QuoteArgument(file) +
                                                              " -i " + QuoteArgument(reference) +
                                                              " -lavfi ssim -f null -");
    const size_t at = said.rfind("All:");
    return at == std::string::npos ? -1 : std::atof(said.c_str() + at + 4);
}

// A 60 s 1280x720 clip with a keyframe every 2 s; empty, the benchmark
// skipped with the reason, when it cannot be made.
std::string MakeLongClip(benchmark::State& state, const TempDir& dir) {
    if (SystemFfmpegPath().empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return {};
    }
    const std::string input = dir.file("long clip.mp4");
    int code = -1;
    RunToEnd(
        SystemFfmpegPath(),
        " -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=60"
        " -f lavfi -i sine=frequency=440:duration=60 -c:v libx264 -preset ultrafast -g 50"
        " -keyint_min 50 -sc_threshold 0 -c:a aac " +
            QuoteArgument(input),
        &code);
    if (code == 0)
        return input;
    state.SkipWithError("the clip could not be made");
    return {};
}

void SegmentedRun(benchmark::State& state, const std::string& profileName) {
    TempDir dir;
    const std::string input = MakeLongClip(state, dir);
    if (input.empty())
        return;
    const ProfileArguments profile = ShippedProfile(profileName);
    double whole = 0, pieces = 0;
    bool failed = false;
    for (auto _ : state) {
        const double w = ConvertOnce(input, profile, dir.file("whole"), 0);
        const double p = ConvertOnce(input, profile, dir.file("pieces"), 15);
        failed = failed || w < 0 || p < 0;
        whole += w;
        pieces += p;
    }
    if (failed)
        state.SkipWithError("a conversion did not end Complete");
    const double n = static_cast<double>(state.iterations());
    const std::string wholeFile = OnlyFile(dir.file("whole"));
    const std::string joinedFile = OnlyFile(dir.file("pieces"));
    state.counters["size_ratio"] = static_cast<double>(std::filesystem::file_size(joinedFile)) /
                                   static_cast<double>(std::filesystem::file_size(wholeFile));
    state.counters["ssim_loss"] = Ssim(wholeFile, input) - Ssim(joinedFile, input);
    state.counters["ratio"] = pieces / whole;
    state.counters["whole_s"] = whole / n;
    state.counters["pieces_s"] = pieces / n;
}

BENCHMARK_CAPTURE(SegmentedRun, h264, std::string("MP4 - H.264 AAC"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(SegmentedRun, mpeg4, std::string("AVI - MPEG-4 MP3"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(SegmentedRun, vp9, std::string("WebM - VP9 Opus"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void ResumeAfterStop(benchmark::State& state, const std::string& profileName) {
    TempDir dir;
    const std::string input = MakeLongClip(state, dir);
    if (input.empty())
        return;
    const ProfileArguments profile = ShippedProfile(profileName);
    double whole = 0, resumed = 0, join = 0, first = 0;
    bool failed = false;
    for (auto _ : state) {
        whole += ConvertOnce(input, profile, dir.file("whole"), 0);
        TaskList tasks;
        ListOf(tasks, input, profile);
        const RunSettings s = SettingsFor(profile, dir.file("pieces"), 12);
        Ends stopped;
        stopped.stopAt = 4;
        first += RunList(tasks, s, stopped).seconds;
        Ends again;
        const Timed t = RunList(tasks, s, again);
        failed = failed || again.complete != 1 || stopped.complete != 0;
        resumed += t.seconds;
        join += t.afterPieces;
    }
    if (failed)
        state.SkipWithError("the runs did not stop and then end Complete");
    const double n = static_cast<double>(state.iterations());
    state.counters["resume_ratio"] = resumed / whole;
    state.counters["join_share"] = join / (first + resumed);
    state.counters["whole_s"] = whole / n;
    state.counters["resume_s"] = resumed / n;
}

BENCHMARK_CAPTURE(ResumeAfterStop, h264, std::string("MP4 - H.264 AAC"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(ResumeAfterStop, vp9, std::string("WebM - VP9 Opus"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
