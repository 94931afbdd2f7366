// How near the forecast comes, and what it costs.
//   Forecast/<profile>/<clip>/<variant>: a 30 s clip of 320x240 (a test
//   card, steady motion, noise) forecast by the Forecaster with a shipped
//   profile (x264, x265, VP9, SVT-AV1 at their defaults; MPEG-4, which aims
//   at a bit rate; x264 at 1000 kb/s), whole or cut to 4..26 s with the
//   size 160x120 (typed, as the custom size dialog gives it), then
//   converted with the same command line by the real ffmpeg. Counters:
//   "size_ratio" and "time_ratio" (forecast over real; the goals are within
//   0.8..1.2 for the size, asserted by
//   tests/integration/forecast_ffmpeg_test.cpp on smaller clips, and
//   0.65..1.35 for the time, never asserted) and "cost" (the samples' wall
//   time over the conversion's).
//   ForecastCost/<profile>: the cost for a 90 s input (goal under 0.10 for
//   inputs of a minute or more).
// Seen on the shared two-core machine: see docs/ARCHITECTURE.md,
// "Forecasts".
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>

#include "engine/forecast.h"
#include "engine/time_text.h"
#include "platform/command_line.h"
#include "platform/poll_loop.h"
#include "support/run_program.h"
#include "support/shipped_profile.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClipSeconds = 30;

struct BenchProfile {
    const char* name;
    const char* bitRate;  // the "Bit Rate" row's caption, or null for its default
};
const BenchProfile kProfiles[] = {
    {"MP4 - H.264 AAC", nullptr}, {"MP4 - H.265 AAC", nullptr},  {"WebM - VP9 Opus", nullptr},
    {"WebM - AV1 Opus", nullptr}, {"AVI - MPEG-4 MP3", nullptr}, {"MP4 - H.264 AAC", "1000 kbps"},
};
const char* const kClipNames[] = {"card", "motion", "noise"};
const char* const kClipSources[] = {
    "testsrc=size=320x240:rate=25",
    "mandelbrot=size=320x240:rate=25",
    "color=c=gray:size=320x240:rate=25,noise=alls=30:allf=t",
};

constexpr int kLongSeconds = 90;

struct Clips {
    TempDir dir;
    std::string paths[3];
    std::string longPath;  // kLongSeconds of steady motion
    Clips() {
        for (int i = 0; i < 3; ++i) {
            paths[i] = dir.file(std::string(kClipNames[i]) + ".mkv");
            Make(paths[i], kClipSources[i], kClipSeconds);
        }
        longPath = dir.file("long.mkv");
        Make(longPath, kClipSources[1], kLongSeconds);
    }
    static void Make(const std::string& path, const std::string& source, int seconds) {
        RunToEnd(SystemFfmpegPath(), " -v error -y -f lavfi -i " + source +
                                         " -f lavfi -i sine=f=440 -t " + std::to_string(seconds) +
                                         " -c:v libx264 -preset ultrafast -qp 0 -c:a pcm_s16le " +
                                         QuoteArgument(path));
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

struct Measured {
    double sizeRatio = 0, timeRatio = 0, cost = 0;
};

// Forecasts the task, then converts it; false (and the state told) when the
// forecast is not known.
bool Measure(benchmark::State& state, const RunSettings& settings, const Task& task,
             const std::string& extension, Measured& m) {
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
        return false;
    }
    TempDir out;
    const std::string output = out.file("out" + extension);
    const auto start = Clock::now();
    RunToEnd(SystemFfmpegPath(), TaskCommandLine(settings, task, output));
    const double real = std::chrono::duration<double>(Clock::now() - start).count();
    const double bytes = static_cast<double>(std::filesystem::file_size(output));
    m.sizeRatio += told.forecast->bytes / bytes;
    m.timeRatio += told.forecast->seconds / real;
    m.cost += sampled / real;
    return true;
}

RunSettings SettingsOf(const BenchProfile& profile, const char* size, std::string& extension) {
    std::map<std::string, std::string> shown;
    if (profile.bitRate)
        shown["Bit Rate"] = profile.bitRate;
    if (size)
        shown["Video Size"] = size;
    const ProfileArguments p = ShippedProfile(profile.name, shown);
    RunSettings settings;
    settings.transcoderPath = SystemFfmpegPath();
    settings.outputExtension = extension = p.extension;
    settings.arguments = p.arguments;
    return settings;
}

std::string Label(const BenchProfile& profile) {
    return std::string(profile.name) +
           (profile.bitRate ? std::string(" at ") + profile.bitRate : "");
}

void Forecast_(benchmark::State& state) {
    if (SystemFfmpegPath().empty()) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    const BenchProfile& profile = kProfiles[state.range(0)];
    const int clip = static_cast<int>(state.range(1));
    const bool cut = state.range(2) != 0;
    state.SetLabel(Label(profile) + " / " + kClipNames[clip] + (cut ? " / 4..26 s, 160x120" : ""));
    std::string extension;
    const RunSettings settings = SettingsOf(profile, cut ? "160x120" : nullptr, extension);
    Task task =
        NewTask(TheClips().paths[clip], FactsOf(FormatSeconds(kClipSeconds), "320x240"), extension);
    task.id = 1;
    if (cut) {
        task.cutStart = 4;
        task.cutEnd = 26;
    }
    Measured m;
    int rounds = 0;
    for (auto _ : state) {
        if (!Measure(state, settings, task, extension, m))
            return;
        ++rounds;
    }
    state.counters["size_ratio"] = m.sizeRatio / rounds;
    state.counters["time_ratio"] = m.timeRatio / rounds;
    state.counters["cost"] = m.cost / rounds;
}

void ForecastCost(benchmark::State& state) {
    if (SystemFfmpegPath().empty()) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    const BenchProfile& profile = kProfiles[state.range(0)];
    state.SetLabel(Label(profile) + " / " + std::to_string(kLongSeconds) + " s of motion");
    std::string extension;
    const RunSettings settings = SettingsOf(profile, nullptr, extension);
    Task task =
        NewTask(TheClips().longPath, FactsOf(FormatSeconds(kLongSeconds), "320x240"), extension);
    task.id = 1;
    Measured m;
    int rounds = 0;
    for (auto _ : state) {
        if (!Measure(state, settings, task, extension, m))
            return;
        ++rounds;
    }
    state.counters["cost"] = m.cost / rounds;
    state.counters["size_ratio"] = m.sizeRatio / rounds;
    state.counters["time_ratio"] = m.timeRatio / rounds;
}

}  // namespace

BENCHMARK(Forecast_)
    ->Name("Forecast")
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(ForecastCost)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kSecond);
