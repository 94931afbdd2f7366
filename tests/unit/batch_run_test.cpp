#include "engine/batch_run.h"

#include <gtest/gtest.h>

#include "engine/console_text.h"
#include "engine/time_text.h"
#include "support/test_support.h"

namespace {

}  // namespace

TEST(CutOptions, OnlyWhatTheUserCutAndWithItsFraction) {
    const struct {
        double length, start, end;
        const char *seek, *cut;
    } cases[] = {
        {60, 0, 60, "", ""},                      // uncut
        {3.04, 0, 3.04, "", ""},                  // uncut, a length in hundredths
        {60, 10, 60, " -ss 10", ""},              // start moved, end kept: no length
        {60, 10, 30, " -ss 10", " -t 20"},        // both moved: the length between them
        {60, 1.25, 5.75, " -ss 1.25", " -t 4.5"}, // fractions kept
        {60, 0, 6.5, "", " -t 6.5"},
        {60, 0, 0.04, "", " -t 0.04"},            // never "-t 0"
        {60, 0, 90, "", ""},                      // an end past the input cuts nothing
        {3900, 3900 - 0.5, 3900, " -ss 3899.5", ""},
        {-1, 0, 5, "", " -t 5"},                  // length unknown: the end counts
    };
    for (const auto& c : cases) {
        Task t = NewTask("/in/a.avi", FactsOf(FormatSeconds(c.length), ""), ".mp4");
        t.probe.length = c.length;
        t.cutStart = c.start;
        t.cutEnd = c.end;
        const CutArguments cut = CutOptions(t);
        EXPECT_EQ(cut.seek, c.seek) << c.start << " " << c.end;
        EXPECT_EQ(cut.length, c.cut) << c.start << " " << c.end;
    }
}

TEST(ParseEncoderPosition, ReadsBothFormsOfTimeInAProgressLine) {
    const struct {
        const char* line;
        bool ok;
        double seconds;
    } cases[] = {
        {"frame=  10 fps=0.0 q=2.0 size=  1kB time=00:00:05.20 bitrate= 1.0kbits/s", true, 5.2},
        {"frame=1 time=5.20 ", true, 5.2},
        {"frame=1 time=7.5", true, 7.5},  // the line's end ends the number
        {"frame=1 time=N/A bitrate=N/A", false, 0},
        {"size=  12kB time=00:00:01.00 time=N/A", true, 1.0},
        {"Lsize=  12kB time=00:00:02.00 bitrate=1kbits/s", true, 2.0},
        {"no position here", false, 0},
        // Only the encoder's statistics tell a position: not a title, not
        // a name, wherever they stand.
        {"    title           : time=5 ", false, 0},
        {"Input #0, avi, from '/v/time=5000 lecture.avi':", false, 0},
        {"time=5000 lecture.avi: Invalid data found when processing input", false, 0},
        {"[avi @ 0x55] time=5000 in a warning", false, 0},
    };
    for (const auto& c : cases) {
        double s = 0;
        EXPECT_EQ(ParseEncoderPosition(c.line, s), c.ok) << c.line;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(s, c.seconds) << c.line;
        }
    }
}

TEST(ParseEncoderPosition, FollowsRecordedFfmpegProgress) {
    const std::string text = ReadTextFile(std::string(QUILLON_SOURCE_DIR) +
                                          "/tests/data/ffmpeg-5.1/convert-hd-clip.txt");
    double last = -1;
    LineSplitter lines;
    auto take = [&](std::string_view line) {
        double s = 0;
        if (ParseEncoderPosition(line, s))
            last = s;
    };
    lines.Feed(text, take);
    lines.Flush(take);
    EXPECT_DOUBLE_EQ(last, 2.03);
}
