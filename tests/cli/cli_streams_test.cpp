// What comes out of the real ffmpeg through quillon-cli, for the kinds of
// files people convert: a film with two language tracks, subtitles and
// chapters; a DVD title (interlaced); an interview whose sound starts late; a
// camera and a phone clip with low sample rates; portrait and 4:3 pictures
// given a size. Each output is read back with ffprobe and decoded.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "engine/text_util.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The paths are fixed; the test skips itself when ffprobe is not there.
const char kFfmpeg[] = "/usr/bin/ffmpeg";
const char kFfprobe[] = "/usr/bin/ffprobe";

// Quotes one path as a command-line word, so the spaces or quotes in a test folder survive the
// shell.
std::string Q(const std::string& path) {
    return CommandLineOf({path});
}

// Makes `name` in `dir` with ffmpeg's `args` (inputs and options before the
// output); the path, or empty with ffmpeg's complaint in `error`.
std::string Make(const std::string& dir, const std::string& name, const std::string& args,
                 std::string& error) {
    // "-v error" prints only errors and "-y" overwrites an earlier file of the same name.
    const std::string path = dir + "/" + name;
    int code = -1;
    const std::string said = RunToEnd(kFfmpeg, " -v error -y " + args + " " + Q(path), &code);
    // A non-zero exit hands ffmpeg's text back through `error` and returns an empty path, which is
    // what MakeInputs checks.
    if (code != 0) {
        error = said;
        return {};
    }
    return path;
}

// What ffprobe says of a file, one "key=value" an entry, compact.
std::string Probe(const std::string& path, const std::string& entries) {
    // "-of compact" prints one line for each stream, chapter or format section, with fields
    // separated by '|'.
    return RunToEnd(kFfprobe, " -v error -of compact " + entries + " " + Q(path));
}

// The lines ffprobe printed for the streams of one kind ("video", "audio",
// "subtitle").
std::vector<std::string> StreamsOf(const std::string& probe, const std::string& kind) {
    // Lines keep ffprobe's order, so audio[0] is the first audio stream in the file.
    std::vector<std::string> found;
    for (const std::string& line : SplitLines(probe))
        if (line.find("codec_type=" + kind) != std::string::npos)
            found.push_back(line);
    return found;
}

std::string Field(const std::string& line, const std::string& key) {
    // The key must begin the line or follow a '|': "width" then does not match inside
    // "coded_width=". The value runs to the next '|'; a missing key gives an empty string.
    const std::regex re("(^|\\|)" + key + "=([^|]*)");
    std::smatch m;
    return std::regex_search(line, m, re) ? m[2].str() : std::string();
}

// What a decode of the whole file says went wrong (empty: it plays).
std::string DecodeErrors(const std::string& path) {
    // Decodes to the null muxer; with "-v error" nothing is printed unless decoding fails.
    return RunToEnd(kFfmpeg, " -v error -i " + Q(path) + " -f null -");
}

struct Inputs {
    std::string film, dvd, late, camera, phone, fourThree;
};

// The inputs, a few seconds each.
std::string MakeInputs(const std::string& dir, Inputs& in) {
    // One error string is shared, and each step below returns at its first failure so later inputs
    // are not made.
    std::string error;
    // One subtitle cue, shown from 0.5 s to 1.5 s.
    WriteTextFile(dir + "/subs.srt", "1\n00:00:00,500 --> 00:00:01,500\nHello\n");
    // FFMETADATA chapters in milliseconds: "One" from 0 to 1 s, "Two" from 1 s to 2 s; the checks
    // look for "Two".
    WriteTextFile(dir + "/chapters.txt",
                  ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
                  "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n");
    // Two sine tracks (440 Hz and 660 Hz) tagged eng and fre, the subtitles as mov_text tagged
    // eng, and the chapters taken from the fifth input (index 4).
    in.film = Make(dir, "film.mp4",
                   "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 "
                   "-f lavfi -i sine=f=440:duration=2 -f lavfi -i sine=f=660:duration=2 "
                   "-i " + Q(dir + "/subs.srt") + " -i " + Q(dir + "/chapters.txt") +
                       " -map 0 -map 1 -map 2 -map 3 -map_chapters 4 -c:v mpeg4 -c:a aac "
                       "-c:s mov_text -metadata creation_time=2024-05-01T10:00:00Z "
                       "-metadata:s:a:0 language=eng -metadata:s:a:1 language=fre "
                       "-metadata:s:s:0 language=eng",
                   error);
    if (in.film.empty())
        return error;
    // 50 fps progressive frames are woven by tinterlace into 25 fps top-field-first frames and
    // encoded as interlaced MPEG-2.
    in.dvd = Make(dir, "dvd.mpg",
                  "-f lavfi -i testsrc2=size=720x576:rate=50:duration=2 -f lavfi "
                  "-i sine=duration=2 -vf tinterlace=mode=interleave_top,setfield=tff "
                  "-c:v mpeg2video -flags +ilme+ildct -top 1 -b:v 6M -c:a mp2",
                  error);
    if (in.dvd.empty())
        return error;
    // The sound is shifted by 0.5 s and lasts 2.5 s, so it ends with the 3-second picture.
    in.late = Make(dir, "late.mp4",
                   "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -itsoffset 0.5 "
                   "-f lavfi -i sine=f=440:duration=2.5 -c:v mpeg4 -c:a aac",
                   error);
    if (in.late.empty())
        return error;
    // PCM sound at 22,050 Hz in AVI.
    in.camera = Make(dir, "camera.avi",
                     "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 "
                     "-f lavfi -i sine=duration=2:sample_rate=22050 -c:v mpeg4 -c:a pcm_s16le",
                     error);
    if (in.camera.empty())
        return error;
    // A portrait picture (360x640) with 8,000 Hz sound and a creation date.
    in.phone = Make(dir, "phone.mp4",
                    "-f lavfi -i testsrc=size=360x640:rate=30:duration=2 "
                    "-f lavfi -i sine=duration=2:sample_rate=8000 -c:v mpeg4 -c:a aac "
                    "-metadata creation_time=2024-05-01T10:00:00Z",
                    error);
    if (in.phone.empty())
        return error;
    // Only a 640x480 picture and no sound.
    in.fourThree = Make(dir, "four-three.mp4",
                        "-f lavfi -i testsrc=size=640x480:rate=25:duration=2 -c:v mpeg4", error);
    // An empty string means every input was made.
    return in.fourThree.empty() ? error : std::string();
}

}  // namespace

// One conversion a rule, checked from its output.
TEST(CliStreams, EveryTrackKeptEveryPictureRight) {
    if (SystemFfmpegPath().empty() || !fs::exists(kFfprobe))
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    // These four profiles are all the cases below use.
    CliApp c(SystemFfmpegPath(), {"MKV - H.264 AAC", "MP4 - H.264 AAC", "AVI - MPEG-4 MP3",
                                  "MPEG - MPEG-2 MP2"});
    Inputs in;
    const std::string made = MakeInputs(c.tmp.path(), in);
    // A failure here shows ffmpeg's complaint as the mismatched value.
    ASSERT_EQ(made, "");

    // Asks for the stream fields the checks read, the language tags, the creation time of the
    // container and the chapters.
    const std::string kProbe =
        "-show_entries stream=codec_type,codec_name,width,height,sample_aspect_ratio,"
        "sample_rate:stream_tags=language:format_tags=creation_time -show_chapters";
    struct Case {
        const char* rule;
        std::string input;
        std::string profile;
        std::vector<std::string> options;
        // Gets the single output's path and its ffprobe text.
        std::function<void(const std::string& output, const std::string& probe)> check;
    };
    const std::vector<Case> cases = {
        {"every language track, the subtitles, the chapters and the date in MKV", in.film,
         "MKV - H.264 AAC", {},
         [](const std::string&, const std::string& probe) {
             const auto audio = StreamsOf(probe, "audio");
             ASSERT_EQ(audio.size(), 2u) << probe;
             EXPECT_EQ(Field(audio[0], "tag:language"), "eng");
             EXPECT_EQ(Field(audio[1], "tag:language"), "fre");
             const auto subtitles = StreamsOf(probe, "subtitle");
             ASSERT_EQ(subtitles.size(), 1u) << probe;
             EXPECT_EQ(Field(subtitles[0], "tag:language"), "eng");
             // The title of the second chapter shows that the chapters were carried over, not only
             // the first.
             EXPECT_NE(probe.find("tag:title=Two"), std::string::npos) << probe;
             EXPECT_NE(probe.find("creation_time=2024-05-01T10:00:00"), std::string::npos)
                 << probe;
         }},
        {"the same in MP4, the subtitles as mov_text", in.film, "MP4 - H.264 AAC", {},
         [](const std::string&, const std::string& probe) {
             EXPECT_EQ(StreamsOf(probe, "audio").size(), 2u) << probe;
             const auto subtitles = StreamsOf(probe, "subtitle");
             ASSERT_EQ(subtitles.size(), 1u) << probe;
             EXPECT_EQ(Field(subtitles[0], "codec_name"), "mov_text");
             EXPECT_NE(probe.find("tag:title=Two"), std::string::npos) << probe;
         }},
        {"one track chosen, no subtitles", in.film, "MKV - H.264 AAC",
         {"--audio-track", "fre", "--subtitles", "none"},
         [](const std::string&, const std::string& probe) {
             const auto audio = StreamsOf(probe, "audio");
             ASSERT_EQ(audio.size(), 1u) << probe;
             EXPECT_EQ(Field(audio[0], "tag:language"), "fre");
             EXPECT_TRUE(StreamsOf(probe, "subtitle").empty()) << probe;
         }},
        {"an interlaced DVD title comes out progressive", in.dvd, "MP4 - H.264 AAC", {},
         [](const std::string& output, const std::string&) {
             // idet's summary counts frames it judges top-first, bottom-first or progressive over
             // the whole file.
             const std::string idet =
                 RunToEnd(kFfmpeg, " -v info -nostats -i " + Q(output) + " -vf idet -f null -");
             std::smatch m;
             ASSERT_TRUE(std::regex_search(
                 idet, m, std::regex("Multi frame detection: TFF: *([0-9]+) BFF: *([0-9]+) "
                                     "Progressive: *([0-9]+)")))
                 << idet;
             const int interlaced = std::stoi(m[1]) + std::stoi(m[2]);
             const int progressive = std::stoi(m[3]);
             // max(1, …) keeps the test strict when no frame is interlaced: with 0 or 1 interlaced
             // frames more than 10 progressive frames are needed; with 3, more than 30.
             EXPECT_GT(progressive, 10 * std::max(1, interlaced)) << m[0];
         }},
        {"sound that starts late stays in place in AVI", in.late, "AVI - MPEG-4 MP3", {},
         [](const std::string& output, const std::string&) {
             // The first half second of the output's sound is silence.
             const std::string said = RunToEnd(
                 kFfmpeg, " -v info -nostats -i " + Q(output) +
                              " -map 0:a -af silencedetect=n=-40dB:d=0.2 -f null -");
             std::smatch m;
             ASSERT_TRUE(std::regex_search(said, m, std::regex("silence_end: ([0-9.]+)")))
                 << said;
             // Silence that ends within 0.04 s of 0.5 s means the sound kept its late start.
             EXPECT_NEAR(std::stod(m[1]), 0.5, 0.04) << said;
         }},
        {"MPEG-2 from 22,050 Hz sound", in.camera, "MPEG - MPEG-2 MP2", {},
         [](const std::string&, const std::string& probe) {
             const auto audio = StreamsOf(probe, "audio");
             ASSERT_EQ(audio.size(), 1u) << probe;
             // Either common rate is accepted, as long as the 22,050 Hz sound was resampled.
             EXPECT_TRUE(Field(audio[0], "sample_rate") == "44100" ||
                         Field(audio[0], "sample_rate") == "48000")
                 << audio[0];
         }},
        {"MPEG-2 from 8,000 Hz sound", in.phone, "MPEG - MPEG-2 MP2", {},
         [](const std::string&, const std::string& probe) {
             // For 8,000 Hz sound the only requirement is that an audio track comes out.
             EXPECT_EQ(StreamsOf(probe, "audio").size(), 1u) << probe;
         }},
        {"a sized portrait keeps its shape, square pixels and its date", in.phone,
         "MP4 - H.264 AAC", {"--set", "Video Size=1280x720"},
         [](const std::string&, const std::string& probe) {
             const auto video = StreamsOf(probe, "video");
             ASSERT_EQ(video.size(), 1u) << probe;
             // 360x640 scaled to a height of 720 is 405 wide; either even width next to it is
             // accepted.
             EXPECT_EQ(Field(video[0], "height"), "720");
             const int width = std::stoi(Field(video[0], "width"));
             EXPECT_TRUE(width == 404 || width == 406) << width;
             EXPECT_EQ(Field(video[0], "sample_aspect_ratio"), "1:1");
             EXPECT_NE(probe.find("creation_time=2024-05-01T10:00:00"), std::string::npos)
                 << probe;
         }},
        {"a sized 4:3 picture keeps its shape", in.fourThree, "MP4 - H.264 AAC",
         {"--set", "Video Size=1280x720"},
         [](const std::string&, const std::string& probe) {
             const auto video = StreamsOf(probe, "video");
             ASSERT_EQ(video.size(), 1u) << probe;
             // 640x480 at a height of 720 is 720×4/3 = 960 wide.
             EXPECT_EQ(Field(video[0], "width") + "x" + Field(video[0], "height"), "960x720");
             EXPECT_EQ(Field(video[0], "sample_aspect_ratio"), "1:1");
         }},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rule);
        // Each case gets its own folder (out0, out1, …), so the listing below sees only its own
        // output.
        const std::string out = c.tmp.file("out" + std::to_string(n++));
        std::vector<std::string> args = {"--json", "--profile", k.profile, "--output", out};
        // rfind(…, 0) == 0 is a prefix test; the H.264 profiles get the fastest preset to keep the
        // run short.
        if (k.profile.rfind("MP4 - H.264", 0) == 0 || k.profile.rfind("MKV", 0) == 0)
            args.insert(args.end(), {"--set", "Encoder Preset=Ultra Fast"});
        // The case's options come after the shared ones, and the input is always last.
        args.insert(args.end(), k.options.begin(), k.options.end());
        args.push_back(k.input);
        int code = -1;
        const std::string said = c.Run(args, &code);
        ASSERT_EQ(code, 0) << said;
        std::vector<std::string> outputs;
        // Names starting with '.' are hidden files and are not counted as outputs.
        for (const auto& entry : fs::directory_iterator(out))
            if (entry.path().filename().string()[0] != '.')
                outputs.push_back(entry.path().string());
        // Exactly one output is needed before it is decoded and probed.
        ASSERT_EQ(outputs.size(), 1u) << said;
        EXPECT_EQ(DecodeErrors(outputs[0]), "");
        k.check(outputs[0], Probe(outputs[0], kProbe));
    }
}
