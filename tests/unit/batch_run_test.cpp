#include "engine/batch_run.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/console_text.h"
#include "engine/output_names.h"
#include "engine/time_text.h"
#include "support/test_support.h"

namespace {

ltvItemData Task(const std::string& input, const std::string& name, double length, double cutStart,
                 double cutLength) {
    ltvItemData t;
    t.InputFile = input;
    t.OutputName = name;
    t.LengthText = FormatSeconds(length);
    t.LengthSec = length;
    t.FullStartText = "00:00:00.0";
    t.FullStartSec = 0;
    t.CutStartText = FormatSeconds(cutStart);
    t.CutStartSec = cutStart;
    t.CutLengthText = FormatSeconds(cutLength);
    t.CutLengthSec = cutLength;
    return t;
}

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
        ltvItemData t = Task("/in/a.avi", "a", c.length, c.start, c.end - c.start);
        t.CutEndSec = c.end;
        const CutArguments cut = CutOptions(t);
        EXPECT_EQ(cut.seek, c.seek) << c.start << " " << c.end;
        EXPECT_EQ(cut.length, c.cut) << c.start << " " << c.end;
    }
}

TEST(NameOutput, KeepsInputsAndExistingFilesSafe) {
    // Files that exist, and pairs of paths that reach the same file.
    std::set<std::string> existing;
    std::set<std::pair<std::string, std::string>> same;
    auto exists = [&](const std::string& p) { return existing.count(p) > 0; };
    auto sameFile = [&](const std::string& a, const std::string& b) {
        return same.count({a, b}) > 0 || same.count({b, a}) > 0;
    };
    OutputNaming s;
    s.outputExtension = ".mp4";
    s.fileExists = exists;
    s.sameFile = sameFile;

    struct Case {
        const char* name;
        std::string outName;
        std::string outDir;
        bool rename;
        std::set<std::string> exists;
        std::set<std::pair<std::string, std::string>> same;
        std::vector<std::string> inputs;
        int index;
        std::string expected;
        std::vector<std::string> batch = {};
    };
    const Case cases[] = {
        {"free name", "clip", "/out", false, {}, {}, {"/in/clip.avi"}, 0, "/out/clip.mp4"},
        {"overwrite keeps the name",
         "clip",
         "/out/",
         false,
         {"/out/clip.mp4"},
         {},
         {"/in/clip.avi"},
         2,
         "/out/clip.mp4"},
        {"rename takes the index",
         "clip",
         "/out",
         true,
         {"/out/clip.mp4"},
         {},
         {"/in/clip.avi"},
         2,
         "/out/clip_3.mp4"},
        {"rename finds a free name",
         "clip",
         "/out",
         true,
         {"/out/clip.mp4", "/out/clip_3.mp4", "/out/clip_3_2.mp4"},
         {},
         {"/in/clip.avi"},
         2,
         "/out/clip_3_3.mp4"},
        {"the input itself, even when overwriting",
         "clip",
         "/in",
         false,
         {"/in/clip.mp4"},
         {},
         {"/in/clip.mp4"},
         0,
         "/in/clip_1.mp4"},
        {"a later task's input",
         "b",
         "/in",
         false,
         {"/in/b.mp4"},
         {},
         {"/in/a.avi", "/in/b.mp4"},
         0,
         "/in/b_1.mp4"},
        {"the input by another spelling",
         "clip",
         "/link",
         false,
         {"/link/clip.mp4"},
         {{"/link/clip.mp4", "/in/clip.mp4"}},
         {"/in/clip.mp4"},
         1,
         "/link/clip_2.mp4"},
        {"the indexed name is an input too",
         "clip",
         "/in",
         false,
         {},
         {},
         {"/in/clip.mp4", "/in/clip_1.mp4"},
         0,
         "/in/clip_1_2.mp4"},
        // Two tasks of one batch never share an output, even when overwriting.
        {"an earlier task of the batch took the name",
         "x",
         "/out",
         false,
         {},
         {},
         {"/a/x.mp4", "/b/x.avi"},
         1,
         "/out/x_2.mp4",
         {"/out/x.mp4"}},
        {"and its indexed name too",
         "x",
         "/out",
         false,
         {},
         {},
         {"/a/x.mp4", "/b/x.avi", "/c/x.avi"},
         2,
         "/out/x_3_2.mp4",
         {"/out/x.mp4", "/out/x_3.mp4"}},
    };
    for (const auto& c : cases) {
        existing.clear();
        for (const auto& p : c.exists)
            existing.insert(NativePath(p));
        same.clear();
        for (const auto& [a, b] : c.same)
            same.insert({NativePath(a), NativePath(b)});
        s.outputDir = NativePath(c.outDir);
        s.rename = c.rename;
        s.inputs = NativePaths(c.inputs);
        s.batchOutputs = NativePaths(c.batch);
        EXPECT_EQ(NameOutput(s, c.outName, c.index), NativePath(c.expected)) << c.name;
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
