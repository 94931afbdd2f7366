// The forecast against the real ffmpeg: for the shipped profiles of each
// video encoder (x264, x265, VP9, SVT-AV1 and MPEG-4, which aims at a bit
// rate, and x264 held to a bit rate), on a still-ish test card, steady
// motion and noise, with and without a cut and a size, the projected size
// is within 20 % of what the conversion with the same command line then
// writes. (How near the time comes is measured in bench/forecast_bench.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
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

namespace fs = std::filesystem;

namespace {

// Keeps the forecast the Forecaster reports and ignores the id, since each case below requests
// exactly one task, with id 1.
struct Told : ForecastListener {
    std::optional<Forecast> forecast;
    void ForecastEnded(uint64_t, const Forecast& f) override { forecast = f; }
};

// Each generated clip is this long, and NewTask is given the same length, so a case with no cut
// forecasts the whole 20 s that the real conversion encodes.
constexpr int kClipSeconds = 20;

}  // namespace

TEST(ForecastFfmpeg, SizesWithinAFifthForEachEncoderKindOfPictureCutAndSize) {
    // Without a system ffmpeg nothing here can run, so the test is skipped rather than failed.
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "no ffmpeg";
    TempDir tmp;
    const struct {
        const char* name;
        const char* source;
    } clips[] = {
        {"card.mov", "testsrc=size=160x120:rate=15"},
        {"motion.mov", "testsrc2=size=160x120:rate=15"},
        {"noise.mov", "color=c=gray:size=160x120:rate=15,noise=alls=40:allf=t"},
    };
    // Each source is encoded lossless (ultrafast, -qp 0) with a 440 Hz sine as PCM audio, and the
    // output -t limits it to kClipSeconds, so every profile starts from the same large input.
    for (const auto& c : clips) {
        int code = -1;
        const std::string said =
            RunToEnd(SystemFfmpegPath(),
                     " -v error -y -f lavfi -i " + std::string(c.source) +
                         " -f lavfi -i sine=f=440 -t " + std::to_string(kClipSeconds) +
                         " -c:v libx264 -preset ultrafast -qp 0 -c:a pcm_s16le " +
                         QuoteArgument(tmp.file(c.name)),
                     &code);
        // On failure the test prints what ffmpeg said.
        ASSERT_EQ(code, 0) << said;
    }
    // Each map goes to ShippedProfile as the captions of the profile's shown rows; the empty map
    // keeps the profile's defaults.
    const std::map<std::string, std::string> atDefaults;
    const std::map<std::string, std::string> aBitRate = {{"Bit Rate", "1000 kbps"}};
    const std::map<std::string, std::string> aSize = {{"Video Size", "320x240"}};
    const struct {
        const char* profile;
        const std::map<std::string, std::string>* shown;
        int clip;
        // A cutEnd of -1 is never assigned below, because only positive ends are copied, so the
        // task keeps the end NewTask gave it.
        double cutStart, cutEnd;  // -1: the input's end
        // From the table, the full 20 s expects three 2 s samples, a 4..18 cut (14 s) expects two,
        // and a 3..9 cut (6 s) is encoded whole.
        const char* basis;
    } cases[] = {
        {"MP4 - H.264 AAC", &atDefaults, 0, 0, -1, "3 samples of 2 s"},
        {"MP4 - H.264 AAC", &aSize, 1, 4, 18, "2 samples of 2 s"},
        {"MP4 - H.264 AAC", &atDefaults, 1, 3, 9, "the whole 6 s encoded"},
        {"MP4 - H.264 AAC", &aBitRate, 1, 0, -1, "3 samples of 2 s"},
        {"MP4 - H.264 AAC", &aBitRate, 2, 4, 18, "2 samples of 2 s"},
        {"MP4 - H.265 AAC", &atDefaults, 1, 0, -1, "3 samples of 2 s"},
        {"MP4 - H.265 AAC", &aSize, 2, 4, 18, "2 samples of 2 s"},
        {"WebM - VP9 Opus", &atDefaults, 0, 0, -1, "3 samples of 2 s"},
        {"WebM - VP9 Opus", &aSize, 1, 4, 18, "2 samples of 2 s"},
        {"WebM - AV1 Opus", &atDefaults, 2, 0, -1, "3 samples of 2 s"},
        {"WebM - AV1 Opus", &aSize, 1, 4, 18, "2 samples of 2 s"},
        {"AVI - MPEG-4 MP3", &atDefaults, 0, 0, -1, "3 samples of 2 s"},
        {"AVI - MPEG-4 MP3", &atDefaults, 1, 0, -1, "3 samples of 2 s"},
        {"AVI - MPEG-4 MP3", &atDefaults, 2, 0, -1, "3 samples of 2 s"},
        {"AVI - MPEG-4 MP3", &aSize, 2, 4, 18, "2 samples of 2 s"},
    };
    for (const auto& c : cases) {
        const auto& clip = clips[c.clip];
        // The trace names the case, for example "AVI - MPEG-4 MP3, noise.mov 4..18, Video Size
        // 320x240"; an uncut case reads "0..-1".
        std::string what = std::string(c.profile) + ", " + clip.name + " " +
                           std::to_string(static_cast<int>(c.cutStart)) + ".." +
                           std::to_string(static_cast<int>(c.cutEnd));
        for (const auto& [row, caption] : *c.shown)
            what += ", " + row + " " + caption;
        SCOPED_TRACE(what);
        // An empty problem means the profile resolved with these captions; anything else would
        // make the arguments meaningless.
        const ProfileArguments p = ShippedProfile(c.profile, *c.shown);
        ASSERT_EQ(p.problem, "");
        RunSettings settings;
        settings.transcoderPath = SystemFfmpegPath();
        settings.outputExtension = p.extension;
        settings.arguments = p.arguments;
        Task task = NewTask(tmp.file(clip.name), FactsOf(FormatSeconds(kClipSeconds), "160x120"),
                            p.extension);
        task.id = 1;
        task.cutStart = c.cutStart;
        if (c.cutEnd > 0)
            task.cutEnd = c.cutEnd;

        PollLoop loop;
        Told told;
        {
            Forecaster forecaster(loop, told);
            forecaster.SetSettings(settings);
            forecaster.Request(task);
            // No assertion here; a timeout shows up at the next line as a missing forecast.
            loop.RunUntil([&] { return told.forecast.has_value(); }, 120000);
        }
        ASSERT_TRUE(told.forecast.has_value());
        ASSERT_TRUE(told.forecast->known) << told.forecast->reason;
        EXPECT_EQ(ForecastBasis(*told.forecast), c.basis);

        // Every case writes to the same name, which is removed at the end of the iteration so the
        // next size is its own.
        const std::string output = tmp.file("out" + p.extension);
        int code = -1;
        const std::string said =
            RunToEnd(SystemFfmpegPath(), TaskCommandLine(settings, task, output), &code);
        ASSERT_EQ(code, 0) << said;
        const double real = static_cast<double>(fs::file_size(output));
        // The ratio is printed for every case, not only failing ones, so drift can be read from a
        // passing run.
        std::printf("[ size ratio ] %.2f  %s\n", told.forecast->bytes / real, what.c_str());
        // The tolerance is a fifth of the real size: a real 100000 bytes accepts any forecast from
        // 80000 to 120000.
        EXPECT_NEAR(told.forecast->bytes, real, real * 0.20)
            << "projected " << told.forecast->bytes << ", wrote " << real;
        fs::remove(output);
    }
}
