// Only ffmpeg's own lines are read for a verdict or a position: the names of
// the input and output, their metadata, chapters and stream tags are the
// user's text, whatever words they hold. And the check of an output read
// from its level-tagged text.
#include "engine/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/output_check.h"
#include "support/test_support.h"

namespace {

std::string Recorded(const std::string& name) {
    return ReadTextFile(std::string(QUILLON_SOURCE_DIR) + "/tests/data/ffmpeg-5.1/" + name);
}

// Every phrase the program reads as a failure or a position.
const char* const kPhrases[] = {
    "Error",
    "error",
    "Invalid",
    "invalid",
    "No such file",
    "Permission denied",
    "No space left",
    "not found",
    "Unknown",
    "Unrecognized",
    "Could not",
    "could not",
    "Cannot",
    "cannot",
    "failed",
    "Failed",
    "does not contain",
    "not supported",
    "Error writing trailer",
    "Error closing file",
    "Disk quota exceeded",
    "time=",
};

struct Read {
    std::vector<std::string> messages;
    std::vector<double> positions;
};

Read ReadText(ConsoleReader& reader, const std::string& text) {
    Read r;
    LineSplitter lines;
    auto take = [&](std::string_view line) {
        switch (reader.Read(line)) {
            case LineKind::Message:
                r.messages.emplace_back(line);
                break;
            case LineKind::Status: {
                double s = 0;
                if (ParseEncoderPosition(line, s))
                    r.positions.push_back(s);
                break;
            }
            case LineKind::Report:
                break;
        }
    };
    lines.Feed(text, take);
    lines.Flush(take);
    return r;
}

}  // namespace

// A clip named "time=5000 Error closing file - part 1.mkv" whose title,
// comment (over three lines), chapter and stream titles hold every phrase,
// converted by the real ffmpeg: none of its lines is ffmpeg's verdict.
TEST(ConsoleReader, NamesAndTagsAreNeverReadAsVerdictOrPosition) {
    const std::string name = "time=5000 Error closing file - part 1";
    ConsoleReader reader({name + ".mkv"}, {name + ".converting.mp4"});
    const Read r = ReadText(reader, Recorded("convert-phrases-in-names.txt"));
    std::deque<std::string> messages(r.messages.begin(), r.messages.end());
    for (const std::string& m : r.messages) {
        SCOPED_TRACE(m);
        EXPECT_FALSE(IsWriteFailureLine(m));
        for (const char* phrase : kPhrases)
            EXPECT_EQ(m.find(phrase), std::string::npos) << phrase;
    }
    EXPECT_EQ(r.positions, (std::vector<double>{0.04, 2.02}));
    EXPECT_EQ(r.messages.front().rfind("ffmpeg version", 0), 0u);
    EXPECT_EQ(r.messages.back().substr(r.messages.back().find(']')), "] Qavg: 99.851");

    const ReportBlock* in = reader.Block(false, 0);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->durationText, "00:00:02.01");
    EXPECT_TRUE(in->streams.video && in->streams.audio);
    const ReportBlock* out = reader.Block(true, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->streams.video && out->streams.audio);
    EXPECT_EQ(out->streams.count, 2);
}

// A name may hold line breaks: the header is read whole when the reader
// knows the name, so the lines inside it are no messages either.
TEST(ConsoleReader, AHeaderIsReadWholeWhateverLineBreaksItsNameHolds) {
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"plain", "a.avi"},
        {"line feed", "a\nError closing file.avi"},
        {"carriage return and line feed", "a\r\nframe=1 time=5000\r\nb.avi"},
        {"breaks at both ends", "\nInvalid data\n"},
        {"a run of breaks", "a\n\n\r\rConversion failed!.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "Input #0, avi, from '" + c.name +
                                 "':\n  Duration: 00:00:10.00, start: 0.0\n"
                                 "  Stream #0:0: Video: mpeg4, 320x240\n"
                                 "Output #0, mp4, to '" +
                                 c.name + ".mp4':\n  Stream #0:0: Video: h264\n" +
                                 "frame=  10 time=00:00:01.00 bitrate=1k\n" +
                                 "Conversion failed!\n";
        ConsoleReader reader({c.name}, {c.name + ".mp4"});
        const Read r = ReadText(reader, text);
        EXPECT_EQ(r.messages, std::vector<std::string>{"Conversion failed!"});
        EXPECT_EQ(r.positions, std::vector<double>{1.0});
        ASSERT_NE(reader.Block(false, 0), nullptr);
        EXPECT_EQ(reader.Block(false, 0)->durationText, "00:00:10.00");
        EXPECT_TRUE(reader.Block(true, 0)->streams.video);
    }
    // Not knowing the name, the reader takes its second line for a message.
    ConsoleReader unknown;
    const Read r = ReadText(unknown, "Input #0, avi, from 'a\nError closing file.avi':\n");
    EXPECT_EQ(r.messages, std::vector<std::string>{"Error closing file.avi':"});
}

TEST(ConsoleReader, StreamKindsComeFromTheStreamLinesOwnKind) {
    const struct {
        const char* line;
        bool video, audio;
    } cases[] = {
        {"  Stream #0:0[0x1](und): Video: h264 (High), yuv420p, 1280x720", true, false},
        {"  Stream #0:1(eng): Audio: aac (LC), 44100 Hz, mono", false, true},
        {"  Stream #0:2: Video: mjpeg, yuvj420p, 300x300, 90k tbn (attached pic)", false, false},
        {"  Stream #0:3(eng): Data: bin_data (text / 0x74786574), 0 kb/s", false, false},
        {"  Stream #0:4(eng): Subtitle: ass", false, false},
        // A language tag is the file's text and stands before the kind.
        {"  Stream #0:5(x): Video: y): Audio: aac, 44100 Hz", false, true},
        {"  Stream #0:6((attached pic)): Video: h264, 320x240", true, false},
        // Not a stream of the block: more deeply indented.
        {"    Stream #0:7: Video: h264", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ConsoleReader reader;
        reader.Read("Input #0, matroska, from 'x':");
        EXPECT_EQ(reader.Read(c.line), LineKind::Report);
        EXPECT_EQ(reader.Block(false, 0)->streams.video, c.video);
        EXPECT_EQ(reader.Block(false, 0)->streams.audio, c.audio);
    }
}

TEST(LevelOfLine, FindsTheTagAfterThePartsNames) {
    const struct {
        const char* line;
        const char* level;
        const char* rest;
    } cases[] = {
        {"[info] Input #0, mp4, from 'x':", "info", "Input #0, mp4, from 'x':"},
        {"[info]   Duration: 00:00:08.00", "info", "  Duration: 00:00:08.00"},
        {"[h264 @ 0x55] [error] Invalid NAL", "error", "[h264 @ 0x55] Invalid NAL"},
        {"[a @ 0x1] [b @ 0x2] [fatal] gone", "fatal", "[a @ 0x1] [b @ 0x2] gone"},
        {"[error] Output file #0 does not contain any stream", "error",
         "Output file #0 does not contain any stream"},
        {"                    : Invalid data", "", "                    : Invalid data"},
        {"[q] to stop", "", "[q] to stop"},
        {"[errors] x", "", "[errors] x"},
    };
    for (const auto& c : cases) {
        std::string rest;
        EXPECT_EQ(LevelOfLine(c.line, rest), c.level) << c.line;
        EXPECT_EQ(rest, c.rest) << c.line;
    }
}

// The check of three outputs by the real ffmpeg: a good one whose tags hold
// every phrase, one cut short, one that says 60 s and holds no stream.
TEST(ReadOutputCheck, TellsLengthStreamsAndTheFirstError) {
    const struct {
        const char* recording;
        std::string output;
        bool opened;
        const char* length;
        bool video, audio;
        int count;
        std::string error;
    } cases[] = {
        {"check-phrases-in-names.txt", "time=5000 Error closing file - part 1.converting.mp4", true,
         "00:00:02.01", true, true, 3, ""},
        {"check-truncated-output.txt", "cut.mp4", true, "00:00:08.00", true, true, 2,
         "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x562bfb790fc0] stream 1, offset 0xead8: partial file"},
        {"check-no-streams.txt", "nostreams.mp4", true, "00:01:00.00", false, false, 0,
         "Output file #0 does not contain any stream"},
        // The tail's seek lands inside an MP2 frame of a program stream: the
        // one refusal that gives is no fault of the file ...
        {"check-mpeg-ps-tail-seek.txt", "ps.mpeg", true, "00:00:02.01", true, true, 2, ""},
        // ... but a damaged end still is.
        {"check-mpeg-ps-broken-end.txt", "broken.mpeg", true, "00:00:01.85", true, true, 2,
         "[mpeg2video @ 0x5597140c7880] ac-tex damaged at 1 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recording);
        const OutputCheckReport r = ReadOutputCheck(Recorded(c.recording), c.output);
        EXPECT_EQ(r.opened, c.opened);
        EXPECT_EQ(r.lengthText, c.length);
        EXPECT_EQ(r.streams.video, c.video);
        EXPECT_EQ(r.streams.audio, c.audio);
        EXPECT_EQ(r.streams.count, c.count);
        EXPECT_EQ(r.error, c.error);
    }
    // An output the transcoder cannot open gets no report, only the error.
    const OutputCheckReport gone = ReadOutputCheck(
        "[error] /out/a.mp4: Invalid data found when processing input\n", "/out/a.mp4");
    EXPECT_FALSE(gone.opened);
    EXPECT_EQ(gone.streams.count, 0);
    EXPECT_EQ(gone.error, "/out/a.mp4: Invalid data found when processing input");
}
