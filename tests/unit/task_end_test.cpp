// The transcoder's text read by lines, the reason of a failure, and the one
// place that says how a conversion ended.
#include "engine/task_end.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/console_text.h"
#include "engine/conversion_job.h"
#include "engine/output_names.h"
#include "engine/time_text.h"

namespace {

// Feeds every chunk to one LineSplitter in order and then flushes it, so the result is each line
// the splitter emitted, in order, including a last line that had no line end.
std::vector<std::string> Split(const std::vector<std::string>& reads) {
    LineSplitter s;
    std::vector<std::string> lines;
    // emplace_back builds a std::string from the view, so each collected line is an owned copy and
    // does not depend on the splitter's storage.
    auto take = [&](std::string_view l) { lines.emplace_back(l); };
    for (const auto& r : reads)
        s.Feed(r, take);
    // Without this Flush the last case would give no lines at all, because "no end" is never
    // followed by a line end.
    s.Flush(take);
    return lines;
}

}  // namespace

// A marker cut between two reads of the pipe is read whole.
TEST(LineSplitter, JoinsLinesCutBetweenReads) {
    using V = std::vector<std::string>;
    // Each case holds the chunks as they come from the pipe and the lines expected from them;
    // "a\r\nb\n\n\rc" gives a, b, c, so \r\n counts as one break, empty lines are dropped, and a
    // lone \r ends a line just as \n does.
    const struct {
        V reads;
        V lines;
    } cases[] = {
        {{"frame=1 ti", "me=00:00:0", "5.20 bitrate=1\r"}, {"frame=1 time=00:00:05.20 bitrate=1"}},
        {{"  Durat", "ion: 00:00:10.00, start: 0\n  Stream"}, {"  Duration: 00:00:10.00, start: 0", "  Stream"}},
        {{"a\r\nb\n\n\rc"}, {"a", "b", "c"}},
        {{"a\r", "\nb"}, {"a", "b"}},
        {{"", "no end"}, {"no end"}},
    };
    // The fourth case puts \r at the end of one read and \n at the start of the next; they still
    // make one break, so no empty line appears between a and b.
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.reads), c.lines);
}

TEST(TextTail, KeepsTheLastLinesAndOnlyTheLastProgressLine) {
    // The limit of 60 bounds the kept text, not the number of lines: with line ends the final four
    // lines come to 14 + 17 + 31 + 19 = 81 characters, so the oldest two must go to fit.
    TextTail tail(60);
    tail.Add("Input #0, avi");
    // A hundred progress lines do not push "Input #0, avi" out, because each new progress line
    // replaces the one kept before it.
    for (int i = 0; i < 100; ++i)
        tail.Add("frame=" + std::to_string(i) + " time=1 ");
    EXPECT_EQ(tail.Text(), "Input #0, avi\nframe=99 time=1 \n");
    tail.Add("x.mp4: No space left on device");
    tail.Add("Conversion failed!");
    // Older lines go when the limit is passed.
    EXPECT_EQ(tail.Text(), "x.mp4: No space left on device\nConversion failed!\n");
}

// The reason is the transcoder's own specific line: a "[libx264 @ 0x1] " prefix is stripped, and
// the generic lines after it ("Error initializing…", progress, "Conversion failed!", "Exiting
// normally…") are passed over; with only generic lines, or none, the reason is empty.
TEST(FailureLine, NamesTheTranscodersOwnReason) {
    using D = std::deque<std::string>;
    const struct {
        D lines;
        std::string reason;
    } cases[] = {
        {{"Input #0", "/in/a.avi: No such file or directory"}, "/in/a.avi: No such file or directory"},
        {{"Stream mapping:", "[libx264 @ 0x1] width not divisible by 2 (321x240)",
          "Error initializing output stream 0:0 -- Error while opening encoder",
          "frame=0 time=00:00:00.00 ", "Conversion failed!"},
         "width not divisible by 2 (321x240)"},
        {{"standin: something odd", "Exiting normally, received signal 15."}, "standin: something odd"},
        {{"frame=1 time=1 ", "Conversion failed!"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureLine(c.lines), c.reason);
}

TEST(JudgeChildEnd, CompleteOnlyForARealOutput) {
    using K = ChildExit::Kind;
    // Facts are given in the order: stopped by the user, how the child exited, its failure text, a
    // write error, output size (-1 for no file, 0 for an empty one), and optionally how many
    // milliseconds it was silent before being stopped.
    const struct {
        const char* name;
        ChildEndFacts facts;
        // decided false means JudgeChildEnd returns no verdict: an exit 0 with a non-empty file
        // and no errors still needs its output measured.
        bool decided;
        TaskEnd end;
        std::string reason;
    } cases[] = {
        {"good so far: to be measured", {false, {K::Exited, 0}, "", "", 1000}, false, {}, ""},
        {"stopped, whatever else", {true, {K::Exited, 0}, "", "", 1000}, true, TaskEnd::Stopped, ""},
        {"exit 0 without a file", {false, {K::Exited, 0}, "", "", -1}, true, TaskEnd::Failed,
         "no output written"},
        {"exit 0 with an empty file", {false, {K::Exited, 0}, "", "", 0}, true, TaskEnd::Failed,
         "no output written"},
        {"full disk, exit 0",
         {false, {K::Exited, 0}, "", "Error writing trailer of o.mp4: No space left on device", 500},
         true, TaskEnd::Failed, "Error writing trailer of o.mp4: No space left on device"},
        {"its own words", {false, {K::Exited, 1}, "Unknown encoder 'x'", "", -1}, true,
         TaskEnd::Failed, "Unknown encoder 'x'"},
        {"no words", {false, {K::Exited, 3}, "", "", -1}, true, TaskEnd::Failed,
         "the transcoder exited with code 3"},
        {"a signal nobody sent", {false, {K::Signaled, 9}, "", "", 100}, true, TaskEnd::Failed,
         "the transcoder was ended by signal 9"},
        {"silent, then stopped by the program",
         {false, {K::Signaled, 15}, "", "", 100, 120000},
         true,
         TaskEnd::Failed,
         "the transcoder printed nothing for 120 s and was stopped"},
        {"silent a short while in a test",
         {false, {K::Exited, 255}, "x", "", 100, 300},
         true,
         TaskEnd::Failed,
         "the transcoder printed nothing for 0.3 s and was stopped"},
        {"the user's Stop wins over the silence",
         {true, {K::Signaled, 15}, "", "", 100, 300},
         true,
         TaskEnd::Stopped,
         ""},
    };
    // ASSERT ends the test at the first wrong has_value(), so v is dereferenced only when a
    // verdict was expected.
    for (const auto& c : cases) {
        const auto v = JudgeChildEnd(c.facts);
        ASSERT_EQ(v.has_value(), c.decided) << c.name;
        if (v) {
            EXPECT_EQ(v->end, c.end) << c.name;
            EXPECT_EQ(v->reason, c.reason) << c.name;
        }
    }
}

TEST(JudgeOutputLength, WithinOneSecondOrTwoPercent) {
    // An output's length passes within one second or two percent of the expected length, whichever
    // is larger.
    const struct {
        double expected, measured;
        std::string reason;
    } cases[] = {
        {6.0, 6.04, ""},
        {6.0, 5.0, ""},  // one second off is still right
        {6.0, 1.2, "output shorter than expected: 1.2 of 6.0 s"},
        {6.0, 7.5, "output longer than expected: 7.5 of 6.0 s"},
        {3600, 3540, ""},  // 2 % of an hour
        {3600, 3500, "output shorter than expected: 3500.0 of 3600.0 s"},
        {6.0, -1, ""},  // the container tells no length (SWF)
        {-1, 2.0, ""},  // the input's length was never known
    };
    // 6.0 against 7.5 is 1.5 s off, more than max(1, 0.12), so it fails; 3600 against 3540 is 60
    // s, exactly 2 % (72 s allowed); 3500 is 100 s off and fails; a negative value on either side
    // means unknown and passes.
    for (const auto& c : cases) {
        const TaskVerdict v = JudgeOutputLength(c.expected, c.measured);
        EXPECT_EQ(v.end, c.reason.empty() ? TaskEnd::Complete : TaskEnd::Failed) << c.measured;
        EXPECT_EQ(v.reason, c.reason);
    }
}

// "Complete" means a playable output: the check must have read it, found a
// stream of every kind the conversion wrote, the right length, and both its
// ends decoding.
TEST(JudgeOutput, CompleteOnlyForAPlayableOutput) {
    using K = ChildExit::Kind;
    // The first two values say whether a video stream and an audio stream are present.
    const StreamKinds both{true, true, 2}, videoOnly{true, false, 1}, none{};
    // Builds the facts of a check that ran and opened the output, with exit 0 unless a case gives
    // another exit.
    auto facts = [](StreamKinds streams, double length, std::string error = "",
                    ChildExit exit = {K::Exited, 0}) {
        OutputFacts f;
        f.checked = true;
        f.exit = exit;
        f.opened = true;
        f.length = length;
        f.streams = streams;
        f.error = std::move(error);
        return f;
    };
    // Default facts mean the check never ran; the output is then judged Complete, as it would have
    // been without the check.
    OutputFacts notStarted;
    OutputFacts silent = facts(both, 6);
    silent.silent = true;
    OutputFacts unreadable =
        facts(none, -1, "out.mp4: Invalid data found when processing input", {K::Exited, 1});
    // When the output could not be opened, its error text follows "the output cannot be read: ".
    unreadable.opened = false;
    // The cases fix the order of the judgement: a missing stream is reported before a wrong length
    // (60 s against 6), and a wrong length is reported before an error text ("partial file").
    const struct {
        const char* name;
        OutputFacts facts;
        StreamKinds expected;
        std::string reason;  // empty: Complete
    } cases[] = {
        {"good", facts(both, 6.0), both, ""},
        {"good, sound dropped by the profile", facts(videoOnly, 6.0), videoOnly, ""},
        {"good, length not kept by the container", facts(both, -1), both, ""},
        {"the check could not start: judged as before", notStarted, both, ""},
        {"the check hung", silent, both, "the check of the output gave no answer and was stopped"},
        {"unreadable", unreadable, both,
         "the output cannot be read: out.mp4: Invalid data found when processing input"},
        {"two runs wrote one file: no stream, 60 s", facts(none, 60, "no stream", {K::Exited, 1}),
         both, "the output holds no stream"},
        {"sound lost", facts(videoOnly, 6.0), both, "the output holds no audio stream"},
        {"picture lost", facts(StreamKinds{false, true, 1}, 6.0), videoOnly,
         "the output holds no video stream"},
        {"only a cover left", facts(StreamKinds{false, false, 1}, 6.0), videoOnly,
         "the output holds no video stream"},
        {"cut short", facts(both, 1.2, "partial file"), both,
         "output shorter than expected: 1.2 of 6.0 s"},
        {"the end does not decode", facts(both, 6.0, "[mov @ 0x1] stream 1: partial file"), both,
         "the output does not decode: [mov @ 0x1] stream 1: partial file"},
        {"the check failed without a word", facts(both, 6.0, "", {K::Signaled, 11}), both,
         "the check of the output failed (the transcoder was ended by signal 11)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case expects 6.0 s, so only the streams and the facts vary.
        const TaskVerdict v = JudgeOutput(c.facts, 6.0, c.expected);
        EXPECT_EQ(v.end, c.reason.empty() ? TaskEnd::Complete : TaskEnd::Failed);
        EXPECT_EQ(v.reason, c.reason);
    }
}

// -vn and -an drop picture and sound only when they stand as switches; a word that is the value of
// the option before it, such as "-an" after -metadata:s:a:0 or "title=-vn", or that sits inside a
// quoted argument, is not a switch.
TEST(StreamsKept, ProfilesDropPictureOrSoundOnlyByTheirSwitches) {
    const struct {
        const char* arguments;
        bool video, audio;
    } cases[] = {
        {" -c:v libx264 -c:a aac", true, true},       {" -vn -c:a aac", false, true},
        {" -c:v libx264 -an", true, false},           {" -metadata title=-vn -an", true, false},
        {" -metadata:s:a:0 -an -vn", false, true},  // "-an" is the value of -metadata
        {" -metadata \"comment=x -an\"", true, true},
    };
    for (const auto& c : cases) {
        const StreamKinds kept = StreamsKept(c.arguments);
        EXPECT_EQ(kept.video, c.video) << c.arguments;
        EXPECT_EQ(kept.audio, c.audio) << c.arguments;
    }
}

// The expected length is the cut's end, capped at the input's length, minus the cut's start: 6.5 −
// 2 = 4.5, and min(1200, 600) − 60 = 540.
TEST(ExpectedOutputLength, IsThePartOfTheInputTheCutCovers) {
    auto task = [](const char* length, const char* start, const char* end) {
        Task t;
        t.probe.length = ParseTimeText(length);
        t.cutStart = ParseTimeText(start);
        t.cutEnd = ParseTimeText(end);
        return t;
    };
    EXPECT_DOUBLE_EQ(ExpectedOutputLength(task("00:00:10.00", "00:00:00.0", "00:00:10.00")), 10);
    EXPECT_DOUBLE_EQ(ExpectedOutputLength(task("00:00:10.00", "00:00:02", "00:00:06.5")), 4.5);
    // An end past the input's end converts to the input's end.
    EXPECT_DOUBLE_EQ(ExpectedOutputLength(task("00:10:00.00", "00:01:00", "00:20:00")), 540);
    // "N/A" for the length and the cut's end leaves the length unknown, which shows as a negative
    // value that JudgeOutputLength accepts.
    EXPECT_LT(ExpectedOutputLength(task("N/A", "00:00:00.0", "N/A")), 0);
}

// The marker goes before the extension; when that name is taken, _2, _3 and so on are tried.
TEST(OutputNames, TemporaryAndPartialNamesKeepTheExtensionAndNeverTakeAFile) {
    std::set<std::string> taken = {"/out/a.converting.mp4", "/out/a.partial.mp4",
                                   "/out/a.partial_2.mp4"};
    auto isTaken = [&](const std::string& p) { return taken.count(p) > 0; };
    EXPECT_EQ(TemporaryOutputName("/out/b.mp4", isTaken), "/out/b.converting.mp4");
    EXPECT_EQ(TemporaryOutputName("/out/a.mp4", isTaken), "/out/a.converting_2.mp4");
    // a.partial.mp4 and a.partial_2.mp4 are taken, so the first free name is a.partial_3.mp4.
    EXPECT_EQ(PartialOutputName("/out/a.mp4", isTaken), "/out/a.partial_3.mp4");
    // Only the last dot separates the extension, so the marker lands between "my.clip" and ".avi".
    EXPECT_EQ(PartialOutputName("/out/my.clip.avi", isTaken), "/out/my.clip.partial.avi");
}
