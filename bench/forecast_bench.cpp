// How near the forecast comes, and what it costs.
//   Forecast/<profile>/<clip>: a 30 s clip of 320x240 (a test card, steady
//   motion, noise) forecast by the Forecaster with the profile at its
//   defaults, then converted with the same command line by the real ffmpeg.
//   Counters: "size_ratio" and "time_ratio" (forecast over real; the goals
//   are within 0.8..1.2 for the size of constant-quality profiles and
//   0.65..1.35 for the time) and "cost" (the samples' wall time over the
//   conversion's, goal under 0.10 for inputs of a minute or more; a 30 s clip
//   pays more).
// Seen on a shared two-core machine: sizes within 0.99..1.11 for the
// constant-quality profiles (H.264, H.265, VP9); the MPEG-4 profile, which
// aims at a bit rate, comes out high on noise (2.8), its rate control not yet
// settled within 2 s. Times within 0.9..1.3 for motion and noise, up to 2.0
// for the test card, whose whole conversion takes well under a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "engine/forecast.h"
#include "engine/time_text.h"
#include "platform/command_line.h"
#include "platform/poll_loop.h"
#include "support/shipped_profile.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClipSeconds = 30;

const char* const kProfiles[] = {"MP4 - H.264 AAC", "MP4 - H.265 AAC", "WebM - VP9 Opus",
                                 "AVI - MPEG-4 MP3"};
const char* const kClipNames[] = {"card", "motion", "noise"};
const char* const kClipSources[] = {
    "testsrc=size=320x240:rate=25",
    "mandelbrot=size=320x240:rate=25",
    "color=c=gray:size=320x240:rate=25,noise=alls=30:allf=t",
};

struct Clips {
    TempDir dir;
    std::string paths[3];
    Clips() {
        for (int i = 0; i < 3; ++i) {
            paths[i] = dir.file(std::string(kClipNames[i]) + ".mkv");
            RunToEnd(SystemFfmpegPath(),
                     " -v error -y -f lavfi -i " + std::string(kClipSources[i]) +
                         " -f lavfi -i sine=f=440 -t " + std::to_string(kClipSeconds) +
                         " -c:v libx264 -preset ultrafast -qp 0 -c:a pcm_s16le " +
                         QuoteArgument(paths[i]));
        }
    }
};

Clips& TheClips() {
    static Clips clips;
    return clips;
}

struct Told : ForecastListener {
    std::optional<Forecast> forecast;
    void ForecastEnded(uint64_t, const Forecast& f) override { forecast = f; }
};

void Forecast_(benchmark::State& state) {
    if (SystemFfmpegPath().empty()) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    const std::string profile = kProfiles[state.range(0)];
    const int clip = static_cast<int>(state.range(1));
    state.SetLabel(profile + " / " + kClipNames[clip]);
    const ProfileArguments p = ShippedProfile(profile);
    RunSettings settings;
    settings.transcoderPath = SystemFfmpegPath();
    settings.outputExtension = p.extension;
    settings.arguments = p.arguments;
    Task task = NewTask(TheClips().paths[clip], FactsOf(FormatSeconds(kClipSeconds), "320x240"),
                        p.extension);
    task.id = 1;
    double sizeRatio = 0, timeRatio = 0, cost = 0;
    int rounds = 0;
    for (auto _ : state) {
        PollLoop loop;
        Told told;
        const auto began = Clock::now();
        {
            Forecaster forecaster(loop, told);
            forecaster.SetSettings(settings);
            forecaster.Request(task);
            loop.RunUntil([&] { return told.forecast.has_value(); }, 600000);
        }
        const double sampled = std::chrono::duration<double>(Clock::now() - began).count();
        if (!told.forecast || !told.forecast->known) {
            state.SkipWithError(told.forecast ? told.forecast->reason.c_str() : "no forecast");
            return;
        }
        TempDir out;
        const std::string output = out.file("out" + p.extension);
        const auto start = Clock::now();
        RunToEnd(SystemFfmpegPath(), TaskCommandLine(settings, task, output));
        const double real = std::chrono::duration<double>(Clock::now() - start).count();
        const double bytes = static_cast<double>(std::filesystem::file_size(output));
        sizeRatio += told.forecast->bytes / bytes;
        timeRatio += told.forecast->seconds / real;
        cost += sampled / real;
        ++rounds;
    }
    state.counters["size_ratio"] = sizeRatio / rounds;
    state.counters["time_ratio"] = timeRatio / rounds;
    state.counters["cost"] = cost / rounds;
}

}  // namespace

BENCHMARK(Forecast_)
    ->Name("Forecast")
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
