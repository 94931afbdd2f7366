/*
 * Tests ParseProbeReport on the text ffmpeg prints for an input, using both hand-written snippets
 * and ffmpeg 5.1 reports recorded under tests/data. The first checks cover the duration text and
 * the displayed frame size, where rotation can swap the sides and cover pictures do not count as
 * video. Helpers flatten the parsed StreamFacts into one string for video, one for audio and one
 * for subtitles, so each expectation is a single literal. Further tests cover re-parsing a report
 * that arrives in pieces, and the name-based helpers PixelFormatDepth and ChannelsOfLayout.
 */
#include "engine/probe.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

// Reads a recorded report by file name; the callers treat an empty text as an error, so a case
// cannot pass on nothing.
std::string Recorded(const std::string& name) {
    return ReadTextFile(std::string(QUILLON_SOURCE_DIR) + "/tests/data/ffmpeg-5.1/" + name);
}

}  // namespace

TEST(ParseProbeReport, ReadsDurationAndFrameSize) {
    const std::string basic =
        "Input #0, avi, from '/v/a.avi':\n"
        "  Duration: 00:00:10.00, start: 0.000000, bitrate: 1 kb/s\n"
        "    Stream #0:0: Video: mpeg4, yuv420p, 320x240, 25.00 fps\n";
    const struct {
        const char* name;
        std::string report;
        std::string path;
        const char* length;
        const char* size;
    } cases[] = {
        {"plain", basic, "/v/a.avi", "00:00:10.00", "320x240"},
        {"words after the size",
         "from '/v/a.avi':\n  Duration: 00:00:10.00, start: 0\n  Stream #0:0: Video: mpeg4, "
         "yuv420p, 320x240 [SAR 1:1 DAR 4:3] q=2-31, 25 fps\n",
         "/v/a.avi", "00:00:10.00", "320x240"},
        {"commas in parentheses do not count",
         "from '/v/a.mp4':\n  Duration: 00:01:05.32, start: 0.0\n  Stream #0:0: Video: h264 (High) "
         "(avc1 / 0x31637661), yuv420p(tv, bt709, progressive), 1280x720 [SAR 1:1 DAR 16:9], 25 "
         "fps\n",
         "/v/a.mp4", "00:01:05.32", "1280x720"},
        {"path in other letter case", basic, "/V/A.AVI", "00:00:10.00", "320x240"},
        {"no markers at all", "nothing useful here", "/v/a.avi", "", ""},
        {"no video stream",
         "from '/v/a.mp4':\n  Duration: 00:00:03.00, start: 0.0, bitrate: 1\n  Stream #0:0: Audio: "
         "mp3, 44100 Hz, mono, fltp\n",
         "/v/a.mp4", "00:00:03.00", ""},
        {"a title naming Video before the streams",
         "from '/v/a.mp4':\n  Metadata:\n    title : x\n  Duration: 00:00:03.00, start: 0.0\n  "
         "Chapters:\n"
         "    Chapter #0:0: start 0, end 1\n      title : Video, part one, end\n"
         "  Stream #0:0: Video: mpeg4, yuv420p, 640x480, 25 fps\n",
         "/v/a.mp4", "00:00:03.00", "640x480"},
        {"size at the end of its line",
         "from '/v/a.avi':\n  Duration: 00:00:01.00, start: 0\n  Stream #0:0: Video: rawvideo, "
         "yuv420p, 320x240\n"
         "  Stream #0:1: Audio: pcm_s16le, 44100 Hz, mono\n",
         "/v/a.avi", "00:00:01.00", "320x240"},
        {"a video folder in the path",
         "from '/home/u/Videos, old/a.avi':\n  Duration: 00:00:07.50, start: 0\n  Stream #0:0: "
         "Video: mpeg4, yuv420p, 160x120, 25 fps\n",
         "/home/u/Videos, old/a.avi", "00:00:07.50", "160x120"},
        {"a title holding a duration",
         "from '/v/a.avi':\n  Metadata:\n    title           : Duration: 01:00:00.00, the long "
         "cut\n  Duration: 00:00:03.04, start: 0\n  Stream #0:0: Video: mpeg4, yuv420p, 320x240\n",
         "/v/a.avi", "00:00:03.04", "320x240"},
        {"a cover picture is not the video",
         "from '/v/a.m4a':\n  Duration: 00:00:03.00, start: 0\n  Stream #0:0: Video: mjpeg, "
         "yuvj420p, 600x600, 90k tbn (attached pic)\n  Stream #0:1: Audio: aac, 44100 Hz\n",
         "/v/a.m4a", "00:00:03.00", ""},
        {"a cover picture after the video",
         "from '/v/a.mkv':\n  Duration: 00:00:03.00, start: 0\n  Stream #0:0: Video: mjpeg, "
         "yuvj420p, 600x600 (attached pic)\n  Stream #0:1: Video: h264 (avc1 / 0x31637661), "
         "yuv420p, 1920x1080, 25 fps\n",
         "/v/a.mkv", "00:00:03.00", "1920x1080"},
        {"rotation in the side data",
         "from '/v/a.mp4':\n  Duration: 00:00:03.00, start: 0\n  Stream #0:0: Video: h264, "
         "yuv420p, 1920x1080, 25 fps\n    Side data:\n      displaymatrix: rotation of -90.00 "
         "degrees\n  Stream #0:1: Audio: aac\n",
         "/v/a.mp4", "00:00:03.00", "1080x1920"},
        {"upside down keeps its sides",
         "from '/v/a.mp4':\n  Duration: 00:00:03.00, start: 0\n  Stream #0:0: Video: h264, "
         "yuv420p, 1920x1080\n    Side data:\n      displaymatrix: rotation of 180.00 degrees\n",
         "/v/a.mp4", "00:00:03.00", "1920x1080"},
        {"rotation as metadata",
         "from '/v/a.mov':\n  Duration: 00:00:03.00, start: 0\n  Stream #0:0: Video: h264, "
         "yuv420p, 640x480\n    Metadata:\n      rotate          : 270\n",
         "/v/a.mov", "00:00:03.00", "480x640"},
        {"a rotation of the next stream does not count",
         "from '/v/a.mp4':\n  Duration: 00:00:03.00, start: 0\n  Stream #0:0: Video: h264, "
         "yuv420p, 640x480\n  Stream #0:1: Video: h264, yuv420p, 320x240\n    Side data:\n"
         "      displaymatrix: rotation of 90.00 degrees\n",
         "/v/a.mp4", "00:00:03.00", "640x480"},
    };
    for (const auto& c : cases) {
        // c.path is compared against the "from '...'" path of the report. The upper-case case
        // shows that this comparison ignores letter case.
        const ProbeResult r = ParseProbeReport(c.report, c.path);
        EXPECT_EQ(r.lengthText, c.length) << c.name;
        EXPECT_EQ(r.sizeText, c.size) << c.name;
    }
}

TEST(ParseProbeReport, ReadsRecordedFfmpegReports) {
    const struct {
        const char* file;
        const char* path;
        const char* length;
        const char* size;
    } cases[] = {
        {"probe-hd-clip.mp4.txt", "/media/in/hd clip.mp4", "00:00:02.00", "1280x720"},
        {"probe-small.avi.txt", "/media/in/small.avi", "00:00:01.00", "320x240"},
        {"probe-audio-only.mp4.txt", "/media/in/audio only.mp4", "00:00:03.00", ""},
        {"probe-rotated-90.mp4.txt", "/media/in/rotated.mp4", "00:00:02.00", "240x320"},
        {"probe-cover-art-title.mp3.txt", "/media/in/song with cover.mp3", "00:00:03.03", ""},
    };
    for (const auto& c : cases) {
        const std::string report = Recorded(c.file);
        ASSERT_FALSE(report.empty()) << c.file;
        const ProbeResult whole = ParseProbeReport(report, c.path);
        EXPECT_EQ(whole.lengthText, c.length) << c.file;
        EXPECT_EQ(whole.sizeText, c.size) << c.file;
    }
}

TEST(ParseProbeReport, ResultDoesNotDependOnWhereThePipeCutTheText) {
    // The report is parsed whole as it grows; once it is complete the result
    // is the same whatever the chunks were.
    const std::string report = Recorded("probe-hd-clip.mp4.txt");
    const ProbeResult expected = ParseProbeReport(report, "/media/in/hd clip.mp4");
    // Cuts the report after 1, 8, 15, … bytes, every 7 bytes up to its end.
    for (size_t cut = 1; cut < report.size(); cut += 7) {
        std::string sofar = report.substr(0, cut);
        ParseProbeReport(sofar, "/media/in/hd clip.mp4");  // an early parse must not throw
        sofar += report.substr(cut);
        // After the early parse, the whole text parsed again must give exactly the expected
        // result, so a parse of a partial text leaves nothing behind that changes the next one.
        const ProbeResult r = ParseProbeReport(sofar, "/media/in/hd clip.mp4");
        ASSERT_EQ(r.lengthText, expected.lengthText) << cut;
        ASSERT_EQ(r.sizeText, expected.sizeText) << cut;
    }
}

namespace {

// A stream as the expectations below write it: what a conversion needs of it.
std::string Video(const StreamFacts& s) {
    // A stream index below zero means no usable video stream. Otherwise the fields are: index,
    // codec, pixel format, coded WxH, pixel aspect num:den, field order, rotation in degrees.
    const VideoFacts& v = s.video;
    if (v.stream < 0)
        return "none";
    // Indexed by the fieldOrder enum's integer value, so this list must keep that enum's order.
    const char* order[] = {"unknown", "progressive", "top first", "bottom first"};
    return std::to_string(v.stream) + " " + v.codec + " " + v.pixelFormat + " " +
           std::to_string(v.codedWidth) + "x" + std::to_string(v.codedHeight) + " " +
           std::to_string(v.sarNum) + ":" + std::to_string(v.sarDen) + " " +
           order[static_cast<int>(v.fieldOrder)] + " " + std::to_string(v.rotation);
}

// One bracketed entry per audio track. An empty language leaves two spaces, as in "[1 ac3  stereo
// 2 48000]", and a title is added in quotes only when present.
std::string Audio(const StreamFacts& s) {
    std::string text;
    for (const AudioTrackFacts& a : s.audio)
        text += "[" + std::to_string(a.stream) + " " + a.codec + " " + a.language + " " + a.layout +
                " " + std::to_string(a.channels) + " " + std::to_string(a.sampleRate) +
                (a.isDefault ? " default" : "") + (a.title.empty() ? "" : " \"" + a.title + "\"") +
                "]";
    return text;
}

// One bracketed entry per subtitle track, marked "pictures" or "text" by its picture flag.
std::string Subtitles(const StreamFacts& s) {
    std::string text;
    for (const SubtitleTrackFacts& t : s.subtitles)
        text += "[" + std::to_string(t.stream) + " " + t.codec + " " + t.language +
                (t.picture ? " pictures" : " text") + (t.isDefault ? " default" : "") + "]";
    return text;
}

}  // namespace

// What ffmpeg 5.1 printed of the kinds of files people convert: every
// stream a conversion chooses from, read as it was printed.
TEST(ParseProbeReport, ReadsEveryStreamOfRecordedReports) {
    // The expected strings show what the parser must take whole: a title holding a comma and an
    // accented letter stays one title, interlaced sources keep "top first" with their own aspect
    // ratio, and the phone clip carries a rotation of 90.
    const struct {
        const char* file;
        const char* path;
        const char* video;
        const char* audio;
        const char* subtitles;
        int chapters;
    } cases[] = {
        {"probe-film.mkv.txt", "/media/in/film.mkv", "0 h264 yuv420p 320x240 1:1 progressive 0",
         "[1 aac eng mono 1 44100 default][2 aac fre 5.1 6 48000 \"Commentaire, du réalisateur\"]",
         "[3 subrip eng text][4 subrip fre text]", 2},
        {"probe-film.mp4.txt", "/media/in/film.mp4", "0 h264 yuv420p 320x240 1:1 progressive 0",
         "[1 aac eng mono 1 44100 default][2 aac fre 5.1 6 44100]",
         "[3 mov_text eng text default][4 mov_text fre text]", 2},
        {"probe-dvd-title.vob.txt", "/media/in/dvd title.vob",
         "0 mpeg2video yuv420p 720x576 64:45 top first 0", "[1 ac3  stereo 2 48000]", "", 0},
        {"probe-camera.mts.txt", "/media/in/camera.mts", "0 h264 yuv420p 1440x1080 4:3 top first 0",
         "[1 ac3 deu mono 1 48000]", "", 0},
        {"probe-phone-clip.mp4.txt", "/media/in/phone clip.mp4",
         "0 h264 yuv420p 1920x1080 1:1 progressive 90", "[1 aac  mono 1 48000 default]", "", 0},
        {"probe-ten-bit.mkv.txt", "/media/in/ten bit.mkv",
         "0 hevc yuv420p10le 320x240 1:1 progressive 0", "", "", 0},
        {"probe-interview.mp4.txt", "/media/in/interview.mp4",
         "0 h264 yuv420p 320x240 1:1 progressive 0", "[1 aac  mono 1 48000 default]", "", 0},
        {"probe-small.avi.txt", "/media/in/small.avi", "0 mpeg4 yuv420p 320x240 1:1 unknown 0", "",
         "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ProbeResult r = ParseProbeReport(Recorded(c.file), c.path);
        EXPECT_TRUE(r.streams.known);
        EXPECT_EQ(Video(r.streams), c.video);
        EXPECT_EQ(Audio(r.streams), c.audio);
        EXPECT_EQ(Subtitles(r.streams), c.subtitles);
        EXPECT_EQ(r.streams.chapters, c.chapters);
    }
    // The song's only video stream is its cover, which counts as an attached picture and not as
    // video.
    const ProbeResult song = ParseProbeReport(Recorded("probe-cover-art-title.mp3.txt"),
                                              "/media/in/song with cover.mp3");
    EXPECT_EQ(Video(song.streams), "none");
    EXPECT_EQ(song.streams.attachedPictures, 1);
}

// Lines ffmpeg prints for files not recorded above: picture subtitles, a
// swapped field order, a stream's own pixel shape, layouts by count, and
// texts of the user (languages, titles, names) that must not make streams.
TEST(ParseProbeReport, ReadsStreamLinesAsTheyArePrinted) {
    // A minimal header with an input line and a duration, so each case's stream lines parse as
    // those of a complete report.
    const std::string head = "Input #0, x, from '/v/a.mkv':\n  Duration: 00:00:03.00, start: 0\n";
    const struct {
        const char* name;
        std::string streams;
        const char* video;
        const char* audio;
        const char* subtitles;
    } cases[] = {
        {"picture subtitles of a disc",
         "  Stream #0:0[0x1011]: Video: h264 (High), yuv420p(tv, bottom first), 1920x1080\n"
         "  Stream #0:1[0x1100](jpn): Audio: dts (DTS-HD MA), 48000 Hz, 7.1, s32p (24 bit) "
         "(default)\n"
         "  Stream #0:2[0x1200](eng): Subtitle: hdmv_pgs_subtitle ([144][0][0][0] / 0x0090), "
         "1920x1080\n"
         "  Stream #0:3[0x20]: Subtitle: dvd_subtitle\n",
         "0 h264 yuv420p 1920x1080 1:1 bottom first 0", "[1 dts jpn 7.1 8 48000 default]",
         "[2 hdmv_pgs_subtitle eng pictures][3 dvd_subtitle  pictures]"},
        {"a swapped field order shows the other field first",
         "  Stream #0:0: Video: mpeg2video, yuv420p(tv, top coded first (swapped)), 720x480 "
         "[SAR 8:9 DAR 4:3], 29.97 fps\n",
         "0 mpeg2video yuv420p 720x480 8:9 bottom first 0", "", ""},
        {"the stream's own pixel shape wins",
         "  Stream #0:0: Video: mpeg4, yuv420p, 720x576 [SAR 1:1 DAR 5:4], SAR 16:15 DAR 4:3, "
         "25 fps\n",
         "0 mpeg4 yuv420p 720x576 16:15 unknown 0", "", ""},
        {"layouts by their count, languages \"und\" and titles",
         "  Stream #0:0(und): Audio: pcm_s24le, 96000 Hz, 3 channels (FL+FR+LFE), s32\n"
         "    Metadata:\n      title           : Room, left\n"
         "                      : Stream #0:9: Audio: mp3, 8000 Hz, mono\n"
         "  Stream #0:1(ger): Audio: vorbis, 44100 Hz, 5.1(side), fltp (default) (forced)\n"
         "  Stream #0:2(eng): Subtitle: ass (default)\n"
         "  Stream #0:3: Data: bin_data (text / 0x74786574)\n",
         "none",
         "[0 pcm_s24le  3 channels (FL+FR+LFE) 3 96000 \"Room, left\"][1 vorbis ger 5.1(side) "
         "6 44100 default]",
         "[2 ass eng text default]"},
        {"a cover picture and a rotation",
         "  Stream #0:0: Video: mjpeg, yuvj420p(pc), 600x600 (attached pic)\n"
         "  Stream #0:1: Video: hevc (Main 10), yuv420p10le(tv, bt2020nc/bt2020/smpte2084), "
         "3840x2160\n    Side data:\n      displaymatrix: rotation of -90.00 degrees\n",
         "1 hevc yuv420p10le 3840x2160 1:1 unknown 270", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeResult r = ParseProbeReport(head + c.streams, "/v/a.mkv");
        EXPECT_EQ(Video(r.streams), c.video);
        EXPECT_EQ(Audio(r.streams), c.audio);
        EXPECT_EQ(Subtitles(r.streams), c.subtitles);
    }
}

// Depth comes from the format name: a 10 or 12 in it gives that depth, p010le gives 10, and
// anything else, including "", gives 8. Channel counts come from known layout names or a leading
// "N channels"; an unknown word such as the sample format "s16", or "", gives 0.
TEST(ParseProbeReport, TellsBitDepthAndChannelsByName) {
    const struct {
        const char* format;
        int depth;
    } formats[] = {{"yuv420p", 8}, {"yuv420p10le", 10}, {"yuv422p10be", 10},
                   {"p010le", 10}, {"yuv444p12le", 12}, {"gray10le", 10},
                   {"nv12", 8},    {"rgb24", 8},        {"yuvj420p", 8},
                   {"", 8}};
    for (const auto& f : formats)
        EXPECT_EQ(PixelFormatDepth(f.format), f.depth) << f.format;
    const struct {
        const char* layout;
        int channels;
    } layouts[] = {{"mono", 1},       {"stereo", 2},
                   {"5.1(side)", 6},  {"7.1", 8},
                   {"4 channels", 4}, {"3 channels (FL+FR+LFE)", 3},
                   {"s16", 0},        {"", 0}};
    for (const auto& l : layouts)
        EXPECT_EQ(ChannelsOfLayout(l.layout), l.channels) << l.layout;
}
