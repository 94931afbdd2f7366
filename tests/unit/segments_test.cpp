// Conversion by segments: when a task is cut, where, which tasks convert
// whole, the concat list, and the keyframes read from the transcoder.
#include "engine/segments.h"

#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace {

std::vector<double> Every(double step, double until) {
    std::vector<double> k;
    for (double t = 0; t < until - 1e-9; t += step)
        k.push_back(t);
    return k;
}

}  // namespace

TEST(Segments, LengthOfAPieceFollowsTheSetting) {
    const struct {
        int setting;
        double taskLength;
        int slots;
        double piece;
    } cases[] = {
        {0, 3600, 4, 0},                 // Off
        {kSegmentAuto, 120, 2, 0},       // Auto: two minutes or less stay whole
        {kSegmentAuto, 1200, 2, 300},    // 4 pieces for 2 slots
        {kSegmentAuto, 1200, 16, 37.5},  // 32 pieces
        {kSegmentAuto, 150, 4, 30},      // never under 30 s
        {60, 600, 2, 60},                // a set length
        {60, 90, 2, 0},                  // not longer than one and a half pieces
        {60, 91, 2, 60},
        {2, 6, 2, 2},
        {60, -1, 2, 0},   // length not known
        {-7, 600, 2, 0},  // nonsense converts whole
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(SegmentLengthFor(c.setting, c.taskLength, c.slots), c.piece)
            << c.setting << " " << c.taskLength << " " << c.slots;
}

TEST(Segments, CutsAtTheKeyframeNearestEachMultiple) {
    using S = std::vector<SegmentSpan>;
    const struct {
        const char* what;
        std::vector<double> keyframes;
        double start, end, length;
        S spans;
    } cases[] = {
        {"every second, 6 s in 2 s", Every(1, 6), 0, 6, 2, S{{0, 2}, {2, 4}, {4, 6}}},
        {"irregular keyframes",
         {0, 1.9, 2.3, 4.4, 5.2},
         0,
         6,
         2,
         S{{0, 1.9}, {1.9, 4.4}, {4.4, 6}}},
        {"a cut: pieces cover only the cut", Every(1, 20), 3.6, 9.25, 2,
         S{{3.6, 6}, {6, 8}, {8, 9.25}}},
        {"no keyframe to cut at", {0}, 0, 60, 10, S{{0, 60}}},
        {"none empty", {}, 0, 60, 10, S{{0, 60}}},
        {"a keyframe too near the end is no cut", {0, 10, 19.5}, 0, 20, 10, S{{0, 10}, {10, 20}}},
        {"a tie takes the earlier keyframe", Every(1, 20), 3.5, 7.25, 2, S{{3.5, 5}, {5, 7.25}}},
        {"keyframes out of order", {4, 0, 2}, 0, 6, 2, S{{0, 2}, {2, 4}, {4, 6}}},
        {"sparse keyframes give fewer pieces", {0, 7}, 0, 12, 2, S{{0, 7}, {7, 12}}},
        {"nothing to convert", Every(1, 6), 3, 3, 2, S{}},
        // The picture begins after the sound: the first piece at its first keyframe.
        {"a picture that starts late", {0.5, 2.5, 4.5}, 0, 6, 2, S{{0.5, 2.5}, {2.5, 4.5}, {4.5, 6}}},
        {"a cut before the picture starts", {0.5, 2.5}, 0.2, 4, 2, S{{0.5, 2.5}, {2.5, 4}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlanSegments(c.keyframes, c.start, c.end, c.length), c.spans) << c.what;
}

TEST(Segments, ConcatListQuotesEveryName) {
    EXPECT_EQ(ConcatList({"a.part1.mp4", "it's \xc3\xa9t\xc3\xa9 x.part2.mp4", "back\\slash.mp4"},
                         {{0.5, 2.5}, {2.5, 4.04}, {4.04, 6}}),
              "ffconcat version 1.0\n"
              "file 'a.part1.mp4'\nduration 2.000000\n"
              "file 'it'\\''s \xc3\xa9t\xc3\xa9 x.part2.mp4'\nduration 1.540000\n"
              "file 'back\\slash.mp4'\nduration 1.960000\n");
    EXPECT_EQ(SegmentFileName("/o/My 'clip'.converting.mp4", 3),
              "/o/My 'clip'.converting.part3.mp4");
    EXPECT_EQ(SoundFileName("/o/a.b/clip.converting.mkv"), "/o/a.b/clip.converting.sound.mkv");
    EXPECT_EQ(ConcatListName("/o/clip.converting.mkv"), "/o/clip.converting.list.txt");
}

TEST(Segments, KeyframesAreReadFromThePacketList) {
    KeyframeReader r;
    for (const char* line : {
             "#extradata 0:       46, 0x32d00e4d",
             "#tb 0: 1/12800",
             "#media_type 0: video",
             "0,      -1024,          0,      512,     3518, 0xcdbe68c7",
             "0,       -512,       1536,      512,      590, 0xe5b0249c, F=0x0",
             "0,      12288,      12800,      512,     3000, 0x00000001\r",
             "0,      25088,      25600,      512,     3000, 0x00000002, F=0x1",
             "0,      25600,      26112,      512,      100, 0x00000003, F=0x4",
             "[mp4 @ 0x55] a message",
             "0, 1, 2",
         })
        r.Line(line);
    EXPECT_EQ(r.Times(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(r.Packets(), 5);
    KeyframeReader noBase;  // packets before a time base tell no time
    noBase.Line("0, 0, 0, 1, 10, 0x0");
    EXPECT_TRUE(noBase.Times().empty());
}

TEST(Segments, TasksThatConvertWhole) {
    Task t;
    t.input = "/in/clip.mov";
    t.probe.length = 600;
    t.probe.width = 320;
    t.probe.height = 240;
    t.probe.streams.known = true;
    t.probe.streams.video.stream = 0;
    const std::string h264 = " -c:v libx264 -c:a aac";
    EXPECT_EQ(WholeReason(h264, ".mp4", t), "");
    EXPECT_EQ(WholeReason(h264, ".mkv", t), "");
    EXPECT_EQ(WholeReason(" -c:v mpeg4", ".avi", t), "");
    EXPECT_EQ(WholeReason(" -c:v libvpx-vp9", ".webm", t), "");
    EXPECT_NE(WholeReason(" -c:v mpeg2video", ".mpg", t), "");
    EXPECT_NE(WholeReason(" -c:v mpeg2video -f vob", ".vob", t), "");
    EXPECT_NE(WholeReason(" -c:v mpeg2video -f dvd", ".mp4", t), "");  // the -f decides
    EXPECT_NE(WholeReason(" -c:v wmv2", ".wmv", t), "");
    EXPECT_NE(WholeReason(" -c:v h264_nvenc", ".mp4", t), "");
    EXPECT_NE(WholeReason(" -vn -c:a aac", ".mp4", t), "");
    Task unknown = t;
    unknown.probe.streams.known = false;
    EXPECT_NE(WholeReason(h264, ".mp4", unknown), "");
    Task noLength = t;
    noLength.probe.length = -1;
    EXPECT_NE(WholeReason(h264, ".mp4", noLength), "");
    Task lineBreak = t;
    lineBreak.input = "/in/two\nlines.mov";
    EXPECT_NE(WholeReason(h264, ".mp4", lineBreak), "");
}

// A piece is sought just before its keyframe and ends just before the next
// one, so that each frame is in exactly one piece; the first piece starts at
// the task's cut, the last ends at it.
TEST(Segments, PieceCommandLinesKeepEachFrameOnce) {
    Task t;
    t.input = "/in/a b.mov";
    t.probe.length = 10;
    t.probe.width = 320;
    t.probe.streams.known = true;
    t.probe.streams.video.stream = 0;
    AudioTrackFacts track;
    track.stream = 1;
    track.codec = "aac";
    t.probe.streams.audio.push_back(track);
    t.cutStart = 1.5;
    t.cutEnd = 9;
    auto words = [](const std::string& line) { return SplitCommandLine(line); };
    auto after = [&](const std::string& line, const std::string& option) {
        const auto w = words(line);
        for (size_t i = 0; i + 1 < w.size(); ++i)
            if (w[i] == option)
                return w[i + 1];
        return std::string("-");
    };
    const std::string first =
        SegmentCommandLine(" -c:v libx264", ".mp4", t, {1.5, 4}, false, "/o/p1.mp4");
    EXPECT_EQ(after(first, "-ss"), "1.5");
    EXPECT_EQ(after(first, "-t"), "2.499500");
    EXPECT_EQ(after(first, "-map"), "0:V:0");
    EXPECT_NE(first.find(" -an -sn -dn "), std::string::npos);
    const std::string middle =
        SegmentCommandLine(" -c:v libx264", ".mp4", t, {4, 6}, false, "/o/p2.mp4");
    EXPECT_EQ(after(middle, "-ss"), "3.999800");
    EXPECT_EQ(after(middle, "-t"), "1.999700");
    const std::string last =
        SegmentCommandLine(" -c:v libx264", ".mp4", t, {6, 9}, true, "/o/p3.mp4");
    EXPECT_EQ(after(last, "-t"), "2.999700");  // to just before the cut's end
    t.cutEnd = 10;
    EXPECT_EQ(
        after(SegmentCommandLine(" -c:v libx264", ".mp4", t, {6, 10}, true, "/o/p3.mp4"), "-t"),
        "-");  // the input's end

    const std::string sound = SoundCommandLine(" -c:v libx264 -c:a aac", ".mp4", t, "/o/s.mp4");
    EXPECT_EQ(after(sound, "-ss"), "1.5");
    EXPECT_NE(sound.find(" -vn "), std::string::npos);
    EXPECT_EQ(SoundCommandLine(" -c:v libx264 -an", ".mp4", t, "/o/s.mp4"), "");

    const auto join = words(JoinCommandLine(" -c:v libx264 -f mp4 -movflags +faststart", t,
                                            "/o/it's.list.txt", "/o/s.mp4", "/o/out.mp4", 1.5));
    const std::vector<std::string> expected{
        "-y",    "-copyts", "-f",       "concat", "-safe", "0",    "-i", "/o/it's.list.txt",
        "-i",    "/o/s.mp4", "-map",    "0:v:0",  "-map",  "1",    "-map_metadata",
        "1",     "-c",       "copy",    "-f",     "mp4",   "-movflags", "+faststart",
        "/o/out.mp4"};
    EXPECT_EQ(join, expected);
    // A picture that begins 0.4 s after the cut's start begins there in the output.
    EXPECT_EQ(after(JoinCommandLine("", t, "/o/l.txt", "/o/s.mp4", "/o/out.mp4", 1.9),
                    "-itsoffset"),
              "0.400000");
}

// A recorded piece is read and later removed only when it is a file of the
// output's folder other than the task's input and output: a journal or a
// state file edited by hand never makes the program remove another file.
TEST(Segments, OnlyPiecesBesideTheOutputAreTakenOrRemoved) {
    Task t;
    t.input = "/out/in.mov";
    const std::string output = "/out/clip.mp4";
    const struct {
        const char* file;
        bool taken;
    } cases[] = {
        {"/out/clip.converting.part2.mp4", true},
        {"/out/other name.mp4", true},
        {"", false},
        {"/out/clip.mp4", false},
        {"/out/in.mov", false},
        {"/home/u/clip.converting.part2.mp4", false},
        {"/out/sub/clip.converting.part2.mp4", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PieceFileOfTask(t, output, c.file), c.taken) << c.file;
}
