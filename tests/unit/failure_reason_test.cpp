// Why a conversion failed, as ffmpeg 5.1 told it: the part that failed
// speaks before ffmpeg sums up, and the reason is the part's own words.
#include <gtest/gtest.h>

#include "engine/console_text.h"
#include "support/test_support.h"

namespace {

// The recording is split by the same LineSplitter the program uses. Flush follows Feed so that a
// last line without a line break is still collected.
std::deque<std::string> RecordedLines(const std::string& name) {
    const std::string text =
        ReadTextFile(std::string(QUILLON_SOURCE_DIR) + "/tests/data/ffmpeg-5.1/" + name);
    std::deque<std::string> lines;
    LineSplitter splitter;
    splitter.Feed(text, [&](std::string_view line) { lines.emplace_back(line); });
    splitter.Flush([&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

}  // namespace

// The recorded runs show that the encoder's or the container's own message wins over ffmpeg's
// closing lines. The hand-made lists show that the first part error wins, that a summing-up with
// nothing above it is kept, and that a plain error is kept.
TEST(FailureLine, IsThePartsOwnWordsNotFfmpegsSummingUp) {
    const struct {
        const char* name;
        std::deque<std::string> lines;
        const char* reason;
    } cases[] = {
        {"an encoder refuses its bit rate", RecordedLines("convert-mp2-low-rate.txt"),
         "bitrate 224 is not allowed in mp2"},
        {"a container refuses a codec", RecordedLines("convert-pcm-into-mp4.txt"),
         "Could not find tag for codec pcm_s16le in stream #1, codec not currently supported in "
         "container"},
        {"the first error of the parts above",
         {"[libx264 @ 0x1] using cpu capabilities: AVX2", "[Parsed_scale_0 @ 0x2] Invalid size 'x'",
          "[AVFilterGraph @ 0x3] Error initializing filter 'scale' with args 'x'",
          "Error reinitializing filters!",
          "Failed to inject frame into filter network: Invalid argument",
          "Error while processing the decoded data for stream #0:0", "Conversion failed!"},
         "Invalid size 'x'"},
        {"a summing-up with nothing above it stays",
         {"Stream mapping:", "Error initializing output stream 0:1 -- Error while opening encoder",
          "Conversion failed!"},
         "Error initializing output stream 0:1 -- Error while opening encoder"},
        {"an error of its own stays as it is",
         {"[mp2 @ 0x1] something", "/in/a.avi: No such file or directory"},
         "/in/a.avi: No such file or directory"},
    };
    for (const auto& c : cases) {
        // An empty list would leave the case testing nothing, so it stops the run instead.
        ASSERT_FALSE(c.lines.empty()) << c.name;
        EXPECT_EQ(FailureLine(c.lines), c.reason) << c.name;
    }
}
