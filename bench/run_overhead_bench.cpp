// How much the program adds to the transcoder's own time.
//   RunOverhead:   four clips of 8 s, 640x360, converted with "MP4 - H.264 AAC"
//                  at its defaults through BatchRun, against the same ffmpeg
//                  command lines run back to back directly (target ratio <= 1.03)
//                  (the program checks each output with one short, low-priority
//                  run of the transcoder too, while the next task already
//                  converts)
//   ProbeOverhead: the program's probe job's way of reading a report against running
//                  "ffmpeg -i" directly on the same files (target ratio <= 1.05)
// Each iteration times both ways in turn; the counter "ratio" is the program's
// wall time over the direct one, summed over all iterations. For RunOverhead
// "cpu_ratio" is the same for the processor time of the transcoders (the
// children's user and system time): what the checks of the outputs cost in
// work, which a machine with a core to spare hides from the wall time but a
// busy one does not.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "engine/batch_run.h"
#include "engine/probe.h"
#include "engine/probe_job.h"
#include "engine/transcoder.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/poll_loop.h"
#include "quiet_view.h"
#include "support/run_program.h"
#include "support/shipped_profile.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The processor time of the children collected so far, in seconds.
double ChildrenCpu() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

constexpr int kClipSeconds = 8;

struct Clips {
    TempDir dir;
    std::vector<std::string> inputs;
    Clips() {
        for (int i = 0; i < 4; ++i) {
            const std::string path = dir.file("clip" + std::to_string(i) + ".avi");
            MakeTestClip(path, kClipSeconds, true, "640x360");
            inputs.push_back(path);
        }
        std::filesystem::create_directories(dir.file("out"));
    }
};

Clips& SharedClips() {
    static Clips clips;
    return clips;
}

void RunOverhead(benchmark::State& state) {
    if (SystemFfmpegPath().empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    Clips& clips = SharedClips();
    const ProfileArguments profile = ShippedProfile("MP4 - H.264 AAC");
    double program = 0, direct = 0, programCpu = 0, directCpu = 0;
    bool programFirst = true;
    int failed = 0;
    for (auto _ : state) {
        auto viaProgram = [&] {
            const auto t0 = Clock::now();
            const double cpu0 = ChildrenCpu();
            TaskList tasks;
            FillQuietTasks(tasks, clips.inputs, kClipSeconds);
            QuietListener view;
            RunSettings s;
            s.transcoderPath = SystemFfmpegPath();
            s.outputDir = clips.dir.file("out");
            s.outputExtension = profile.extension;
            s.arguments = profile.arguments;
            PollLoop loop;
            BatchRun run(loop, tasks, s);
            run.AddListener(&view);
            run.Start();
            loop.RunUntil([&] { return view.ended; });
            program += std::chrono::duration<double>(Clock::now() - t0).count();
            programCpu += ChildrenCpu() - cpu0;
            failed += view.failed;
        };
        auto directly = [&] {
            const auto t0 = Clock::now();
            const double cpu0 = ChildrenCpu();
            for (size_t i = 0; i < clips.inputs.size(); ++i)
                RunToEnd(SystemFfmpegPath(),
                         ConversionCommandLine(
                             "", clips.inputs[i], kStreamChoice, profile.arguments,
                             clips.dir.file("out/direct" + std::to_string(i) + profile.extension)));
            direct += std::chrono::duration<double>(Clock::now() - t0).count();
            directCpu += ChildrenCpu() - cpu0;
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
    if (failed != 0)
        state.SkipWithError("a conversion of the run failed");
    state.counters["ratio"] = program / direct;
    state.counters["cpu_ratio"] = programCpu / directCpu;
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
