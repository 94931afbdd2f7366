// What running several conversions or probes at once gains.
//   SimultaneousRun/<profile>: 4 clips of 8 s, 640x360, converted by BatchRun
//       with 2 at once against the same ffmpeg command lines one after
//       another (target "ratio" <= 0.80 on 2 cores), for the MPEG-4 and the
//       H.264 profile at their defaults.
//   ParallelAdding: 300 files added through the input queue with one probe
//       per core against "ffmpeg -i" on each file one after another (target
//       "ratio" <= 0.65 on 2 cores).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/batch_run.h"
#include "engine/text_util.h"
#include "engine/transcoder.h"
#include "platform/command_line.h"
#include "platform/poll_loop.h"
#include "prefs/newinifile.h"
#include "profiles/profile_format.h"
#include "quiet_view.h"
#include "support/shipped_profile.h"
#include "support/run_program.h"
#include "support/test_support.h"
#include "engine/input_queue.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Each round times a BatchRun of the four clips, two at once, then the same four conversions run
// one after another. "ratio" is the sum of the first times over the sum of the second. For
// example, 6 s against 10 s gives 0.60.
void SimultaneousRun(benchmark::State& state, const std::string& profile) {
    if (SystemFfmpegPath().empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    TempDir dir;
    std::vector<std::string> inputs;
    for (int i = 0; i < 4; ++i) {
        inputs.push_back(dir.file("clip" + std::to_string(i) + ".avi"));
        MakeTestClip(inputs.back(), 8, true, "640x360");
    }
    // Created once and shared by both halves. The direct outputs are named direct0 to direct3,
    // apart from whatever names the run gives its own.
    std::filesystem::create_directories(dir.file("out"));
    const ProfileArguments args = ShippedProfile(profile);
    double program = 0, direct = 0;
    int failed = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            TaskList tasks;
            FillQuietTasks(tasks, inputs, 8);
            QuietListener view;
            RunSettings s;
            s.transcoderPath = SystemFfmpegPath();
            s.outputDir = dir.file("out");
            s.outputExtension = args.extension;
            s.arguments = args.arguments;
            s.simultaneous = 2;
            PollLoop loop;
            BatchRun run(loop, tasks, s);
            run.AddListener(&view);
            run.Start();
            // Has no time limit: the round waits for the batch's end however long the conversions
            // take.
            loop.RunUntil([&] { return view.ended; });
            // Failures are summed over all rounds and checked only once, after the loop.
            failed += view.failed;
        }
        program += Since(t0);
        t0 = Clock::now();
        // These are the same profile arguments run through ConversionCommandLine directly, one
        // process at a time, with nothing running in parallel.
        for (size_t i = 0; i < inputs.size(); ++i)
            RunToEnd(
                SystemFfmpegPath(),
                ConversionCommandLine("", inputs[i], kStreamChoice, args.arguments,
                                      dir.file("out/direct" + std::to_string(i) + args.extension)));
        direct += Since(t0);
    }
    if (failed > 0)
        state.SkipWithError("a conversion failed");
    state.counters["ratio"] = program / direct;
    state.counters["program_s"] = program / static_cast<double>(state.iterations());
    state.counters["direct_s"] = direct / static_cast<double>(state.iterations());
}

// Hears the adding and only counts.
class CountingSink : public InputSink {
public:
    // Counts a probe only when its parsed length text is non-empty, so a probe that ran but found
    // no length is left out of the count.
    void Probed(uint64_t, const ProbeOutcome& o) override {
        probed += o.parsed.lengthText.empty() ? 0 : 1;
    }
    void AddingProgress(int, int) override {}
    void AddingEnded(const std::string&, const std::vector<std::string>&,
                     const std::vector<PassedOver>&, int) override {
        ended = true;
    }
    int probed = 0;
    bool ended = false;
};

void ParallelAdding(benchmark::State& state) {
    if (SystemFfmpegPath().empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    TempDir dir;
    const std::string clip = dir.file("clip.avi");
    MakeTestClip(clip, 1, false);
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i) {
        // Copies: links to one clip would be one file, added once.
        files.push_back(dir.file("c" + std::to_string(i) + ".avi"));
        std::filesystem::copy_file(clip, files.back());
    }
    // hardware_concurrency may return 0; taking the larger with 1 keeps at least one probe.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    double program = 0, direct = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            PollLoop loop;
            CountingSink sink;
            TaskList tasks;
            // The last argument is the number of probes the queue runs at once, here one per core.
            InputQueue queue(loop, SystemFfmpegPath(), tasks, sink, cores);
            for (const auto& f : files)
                queue.AddFile(f);
            // Gives up after 600,000 ms. If the end never comes, the count below falls short and
            // the benchmark reports the error.
            loop.RunUntil([&] { return sink.ended; }, 600000);
            if (sink.probed != static_cast<int>(files.size()))
                state.SkipWithError("a probe told no length");
        }
        program += Since(t0);
        t0 = Clock::now();
        // The direct half is one ProbeCommandLine per file, each waited for in turn.
        for (const auto& f : files)
            RunToEnd(SystemFfmpegPath(), ProbeCommandLine(f));
        direct += Since(t0);
    }
    state.counters["ratio"] = program / direct;
    // Reports how many probes ran at once, so a ratio can be read against the core count it was
    // measured with.
    state.counters["probes_at_once"] = cores;
}

// Each profile becomes its own benchmark, SimultaneousRun/mpeg4 and SimultaneousRun/h264, with two
// rounds measured in real time.
BENCHMARK_CAPTURE(SimultaneousRun, mpeg4, std::string("AVI - MPEG-4 MP3"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK_CAPTURE(SimultaneousRun, h264, std::string("MP4 - H.264 AAC"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(ParallelAdding)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
