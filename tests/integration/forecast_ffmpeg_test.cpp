// The forecast against the real ffmpeg: for kinds of clips, with and without
// a cut and a size, the projected size is within 20 % of what the conversion
// with the same command line then writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "engine/forecast.h"
#include "engine/time_text.h"
#include "platform/command_line.h"
#include "platform/poll_loop.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// "MP4 - H.264 AAC" with "Encoder Preset" "Ultra Fast", as it assembles.
constexpr const char* kProfile =
    " -c:v libx264 -c:a aac -b:a 128k -ac 2 -preset ultrafast -pix_fmt yuv420p -movflags "
    "+faststart";

struct Told : ForecastListener {
    std::optional<Forecast> forecast;
    void ForecastEnded(uint64_t, const Forecast& f) override { forecast = f; }
};

}  // namespace

TEST(ForecastFfmpeg, SizesWithinAFifthWithAndWithoutACutAndASize) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "no ffmpeg";
    TempDir tmp;
    const struct {
        const char* name;
        const char* source;
        int seconds;
    } clips[] = {
        {"card.mov", "testsrc=size=320x240:rate=25", 20},
        {"motion.mov", "testsrc2=size=320x240:rate=25", 20},
        {"noise.mov", "color=c=gray:size=160x120:rate=25,noise=alls=40:allf=t", 14},
    };
    for (const auto& c : clips) {
        int code = -1;
        const std::string said =
            RunToEnd(SystemFfmpegPath(),
                     " -v error -y -f lavfi -i " + std::string(c.source) +
                         " -f lavfi -i sine=f=440 -t " + std::to_string(c.seconds) +
                         " -c:v libx264 -preset ultrafast -qp 0 -c:a pcm_s16le " +
                         QuoteArgument(tmp.file(c.name)),
                     &code);
        ASSERT_EQ(code, 0) << said;
    }
    const struct {
        int clip;
        double cutStart, cutEnd;  // -1: the input's end
        const char* size;
        const char* basis;
    } cases[] = {
        {0, 0, -1, "", "3 samples of 2 s"},
        {0, 4, 20, "", "2 samples of 2 s"},
        {1, 2, 20, " -s 160x120", "3 samples of 2 s"},
        {1, 3, 9, "", "the whole 6 s encoded"},
        {2, 0, 13, "", "2 samples of 2 s"},
    };
    for (const auto& c : cases) {
        const auto& clip = clips[c.clip];
        const std::string what = std::string(clip.name) + " " + std::to_string(c.cutStart) + ".." +
                                 std::to_string(c.cutEnd) + c.size;
        RunSettings settings;
        settings.transcoderPath = SystemFfmpegPath();
        settings.outputExtension = ".mp4";
        settings.arguments = std::string(kProfile) + c.size;
        Task task =
            NewTask(tmp.file(clip.name), FactsOf(FormatSeconds(clip.seconds), "320x240"), ".mp4");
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
            loop.RunUntil([&] { return told.forecast.has_value(); }, 120000);
        }
        ASSERT_TRUE(told.forecast.has_value()) << what;
        ASSERT_TRUE(told.forecast->known) << what << ": " << told.forecast->reason;
        EXPECT_EQ(ForecastBasis(*told.forecast), c.basis) << what;

        const std::string output = tmp.file("out.mp4");
        int code = -1;
        const std::string said =
            RunToEnd(SystemFfmpegPath(), TaskCommandLine(settings, task, output), &code);
        ASSERT_EQ(code, 0) << what << ": " << said;
        const double real = static_cast<double>(fs::file_size(output));
        EXPECT_NEAR(told.forecast->bytes, real, real * 0.20)
            << what << ": projected " << told.forecast->bytes << ", wrote " << real;
        fs::remove(output);
    }
}
