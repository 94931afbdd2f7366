// What conversion by segments gains for one long file.
//   SegmentedRun/<profile>: one 20 s 1280x720 clip (a keyframe every 2 s)
//       converted by BatchRun with 2 at once, whole (one slot works) and in
//       pieces of 5 s (both slots work); "ratio" is the time in pieces over
//       the time whole (target <= 0.70 on 2 cores), for the H.264, the
//       MPEG-4 and the VP9 profile at their defaults. On a 2-core machine
//       an encoder that already keeps both cores busy with its own threads
//       (libx264, MPEG-4's slices) gains nothing and pays the keyframe
//       scan, a start per piece and the join; VP9, which does not, gains.
#include <benchmark/benchmark.h>

#include <chrono>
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
    bool ended = false;
    int complete = 0;
};

// Seconds to convert `input` once; negative when it did not end Complete.
double ConvertOnce(const std::string& input, const ProfileArguments& profile,
                   const std::string& outDir, int segmentLength) {
    std::filesystem::remove_all(outDir);
    std::filesystem::create_directories(outDir);
    const ProbeResult r =
        ParseProbeReport(RunToEnd(SystemFfmpegPath(), ProbeCommandLine(input)), input);
    ProbedFacts facts = FactsOf(r.lengthText, r.sizeText);
    facts.streams = r.streams;
    TaskList tasks;
    tasks.Add(NewTask(input, facts, profile.extension));
    RunSettings s;
    s.transcoderPath = SystemFfmpegPath();
    s.outputDir = outDir;
    s.outputExtension = profile.extension;
    s.arguments = profile.arguments;
    s.simultaneous = 2;
    s.segmentLength = segmentLength;
    PollLoop loop;
    Ends ends;
    BatchRun run(loop, tasks, s);
    run.AddListener(&ends);
    const auto t0 = Clock::now();
    run.Start();
    loop.RunUntil([&] { return ends.ended; }, 900000);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return ends.complete == 1 ? seconds : -1;
}

void SegmentedRun(benchmark::State& state, const std::string& profileName) {
    if (SystemFfmpegPath().empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    TempDir dir;
    const std::string input = dir.file("long clip.mp4");
    int code = -1;
    RunToEnd(
        SystemFfmpegPath(),
        " -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=20"
        " -f lavfi -i sine=frequency=440:duration=20 -c:v libx264 -preset ultrafast -g 50"
        " -keyint_min 50 -sc_threshold 0 -c:a aac " +
            QuoteArgument(input),
        &code);
    if (code != 0) {
        state.SkipWithError("the clip could not be made");
        return;
    }
    const ProfileArguments profile = ShippedProfile(profileName);
    double whole = 0, pieces = 0;
    bool failed = false;
    for (auto _ : state) {
        const double w = ConvertOnce(input, profile, dir.file("whole"), 0);
        const double p = ConvertOnce(input, profile, dir.file("pieces"), 5);
        failed = failed || w < 0 || p < 0;
        whole += w;
        pieces += p;
    }
    if (failed)
        state.SkipWithError("a conversion did not end Complete");
    const double n = static_cast<double>(state.iterations());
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

}  // namespace
