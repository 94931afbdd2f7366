// How much the program adds to the transcoder's own time.
//   RunOverhead:   a batch converted through BatchRun against the same ffmpeg
//                  command lines run back to back directly (target ratio <= 1.02)
//                  (the program measures each output with a short probe too,
//                  while the next task already converts)
//   ProbeOverhead: the program's probe job's way of reading a report against running
//                  "ffmpeg -i" directly on the same files (target ratio <= 1.05)
// Each iteration times both ways in turn; the counter "ratio" is the program's
// wall time over the direct one, summed over all iterations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "engine/batch_run.h"
#include "engine/probe.h"
#include "engine/probe_job.h"
#include "engine/transcoder.h"
#include "platform/poll_loop.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "quiet_view.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Clips {
    TempDir dir;
    std::vector<std::string> inputs;
    Clips() {
        for (int i = 0; i < 4; ++i) {
            const std::string path = dir.file("clip" + std::to_string(i) + ".avi");
            RunToEnd(SystemFfmpegPath(),
                     " -hide_banner -loglevel error -y -f lavfi -i "
                     "testsrc=duration=3:size=320x240:rate=25"
                     " -f lavfi -i sine=duration=3 -shortest -c:v mpeg4 -c:a mp2 " +
                         QuoteArgument(path));
            inputs.push_back(path);
        }
        std::filesystem::create_directories(dir.file("out"));
    }
};

Clips& SharedClips() {
    static Clips clips;
    return clips;
}

const char* kArguments = " -c:v mpeg4 -q:v 5 -c:a mp2";

void RunOverhead(benchmark::State& state) {
    if (SystemFfmpegPath().empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    Clips& clips = SharedClips();
    double program = 0, direct = 0;
    bool programFirst = true;
    for (auto _ : state) {
        auto viaProgram = [&] {
            const auto t0 = Clock::now();
            TaskList tasks;
            FillQuietTasks(tasks, clips.inputs, 3);
            QuietListener view;
            RunSettings s;
            s.transcoderPath = SystemFfmpegPath();
            s.outputDir = clips.dir.file("out");
            s.outputExtension = ".avi";
            s.arguments = kArguments;
            PollLoop loop;
            BatchRun run(loop, tasks, s);
            run.AddListener(&view);
            run.Start();
            loop.RunUntil([&] { return view.ended; });
            program += std::chrono::duration<double>(Clock::now() - t0).count();
        };
        auto directly = [&] {
            const auto t0 = Clock::now();
            for (size_t i = 0; i < clips.inputs.size(); ++i)
                RunToEnd(SystemFfmpegPath(),
                         ConversionCommandLine(
                             "", clips.inputs[i], kStreamChoice, kArguments,
                             clips.dir.file("out/direct" + std::to_string(i) + ".avi")));
            direct += std::chrono::duration<double>(Clock::now() - t0).count();
        };
        // Alternate the order so neither way always runs on warm caches.
        if (programFirst) {
            viaProgram();
            directly();
        } else {
            directly();
            viaProgram();
        }
        programFirst = !programFirst;
    }
    state.counters["ratio"] = program / direct;
    state.counters["program_s"] = program / static_cast<double>(state.iterations());
    state.counters["direct_s"] = direct / static_cast<double>(state.iterations());
}

void ProbeOverhead(benchmark::State& state) {
    if (SystemFfmpegPath().empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    Clips& clips = SharedClips();
    double program = 0, direct = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const auto& in : clips.inputs) {
            // The probe as the program runs it: a job on the event loop.
            PollLoop loop;
            ProbeJob job(loop, SystemFfmpegPath());
            bool done = false;
            job.Start(in, [&](const ProbeOutcome& o) {
                benchmark::DoNotOptimize(o.parsed.lengthText);
                done = true;
            });
            loop.RunUntil([&] { return done; });
        }
        const auto t1 = Clock::now();
        for (const auto& in : clips.inputs)
            RunToEnd(SystemFfmpegPath(), ProbeCommandLine(in));
        const auto t2 = Clock::now();
        program += std::chrono::duration<double>(t1 - t0).count();
        direct += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = program / direct;
    state.counters["program_s"] = program / static_cast<double>(state.iterations());
    state.counters["direct_s"] = direct / static_cast<double>(state.iterations());
}

BENCHMARK(RunOverhead)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(ProbeOverhead)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
