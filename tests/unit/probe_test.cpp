#include "engine/probe.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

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
    for (size_t cut = 1; cut < report.size(); cut += 7) {
        std::string sofar = report.substr(0, cut);
        ParseProbeReport(sofar, "/media/in/hd clip.mp4");  // an early parse must not throw
        sofar += report.substr(cut);
        const ProbeResult r = ParseProbeReport(sofar, "/media/in/hd clip.mp4");
        ASSERT_EQ(r.lengthText, expected.lengthText) << cut;
        ASSERT_EQ(r.sizeText, expected.sizeText) << cut;
    }
}
