// A profile adds options to the transcoder's command line, never files: a
// switch text that would add an input or an output, overwrite, read or write
// another file, or change the console text the program reads is refused with
// the parameter's name, before any transcoder runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/text_util.h"
#include "platform/command_line.h"
#include "prefs/newinifile.h"
#include "profiles/profile_format.h"

namespace {

// A read-only Advanced parameter whose caption and value are both `value`, so its text comes from
// the profile rather than from an editor row; the tests below can therefore pass no lookup at all.
ProfileParameter Fixed(const std::string& name, const std::string& cmd, const std::string& value) {
    ProfileParameter p;
    p.name = name;
    p.group = ParamGroup::Advanced;
    p.sort = 3;
    p.isList = false;
    p.readOnly = true;
    p.caption = value;
    p.value = value;
    p.cmd = cmd;
    return p;
}

// The switch text of a codec parameter and the one under test, and the problem.
std::string Problem(const std::string& cmd, const std::string& value, std::string* text = nullptr) {
    // The codec parameter puts a valid option ahead of Extra, so any refusal can only come from
    // Extra's switch text.
    const std::vector<ProfileParameter> params = {Fixed("Video Codec", "-c:v", "libx264"),
                                                  Fixed("Extra", cmd, value)};
    // Starts non-empty, so the passing tests show that AssembleArguments clears the problem when
    // nothing is refused.
    std::string problem = "stale";
    const std::string arguments = AssembleArguments(params, nullptr, &problem);
    if (text)
        *text = arguments;
    return problem;
}

}  // namespace

TEST(ProfileSwitches, AnythingBeyondOptionsIsRefusedNamingTheParameter) {
    const struct {
        const char* cmd;
        const char* value;
        const char* says;  // a part of the problem
    } cases[] = {
        // The switch that turned the user's file into a video.
        {"-y /home/u/victim.mp4 -c:v", "libx264",
         "uses -y, which decides whether files are overwritten"},
        {"-c:v", "libx264 /home/u/victim.mp4", "adds the output file \"/home/u/victim.mp4\""},
        {"-an", "1", "adds the output file \"1\""},
        {"-b:v", "1M -", "adds the output file \"-\""},
        {"-i", "/etc/passwd", "uses -i, which adds an input"},
        {"-n", "\\", "uses -n, which decides whether files are overwritten"},
        {"-f", "/tmp/x", "gives -f the value \"/tmp/x\", which is no format name"},
        {"-f", "hls", "gives -f the format \"hls\", which writes other files"},
        {"-f", "segment", "writes other files"},
        {"-f", "tee", "writes other files"},
        {"-f", "sdl", "reaches devices"},
        {"-vstats_file", "/tmp/v.log", "uses -vstats_file, which writes another file"},
        {"-vstats", "\\", "uses -vstats, which writes another file"},
        {"-passlogfile", "/tmp/p", "uses -passlogfile, which writes another file"},
        {"-pass", "1", "uses -pass, which writes other files"},
        {"-dump_attachment:t", "/tmp/a.ttf", "uses -dump_attachment:t, which writes other files"},
        {"-sdp_file", "/tmp/s.sdp", "uses -sdp_file, which writes another file"},
        {"-progress", "/tmp/p.txt", "uses -progress, which writes to another file"},
        {"-filter_script:v", "/tmp/f.txt", "uses -filter_script:v, which reads another file"},
        {"-filter_complex_script", "/tmp/f.txt", "reads another file"},
        {"-filter_complex", "[0:v]split[a][b]", "may add inputs and outputs"},
        {"-report", "\\", "uses -report, which writes another file"},
        {"-attach", "/home/u/secret.txt", "uses -attach, which reads another file"},
        {"-vpre", "slow", "reads another file"},
        {"-vf", "movie=/home/u/other.mp4,scale=320:240", "the filter \"movie\""},
        {"-af", "amovie=/tmp/a.wav", "the filter \"amovie\""},
        {"-vf", "yadif,subtitles=/tmp/s.srt", "the filter \"subtitles\""},
        {"-vf", "m\\ovie=/tmp/x.mp4", "the filter \"movie\""},
        {"-vf", "drawtext=textfile=/etc/passwd:x=0", "the option \"textfile\""},
        {"-vf", "[in]vidstabdetect=result=/tmp/t.trf[out]", "the filter \"vidstabdetect\""},
        {"-x264-params", "stats=/tmp/x264.log", "the option \"stats\""},
        {"-x265-params", "log-level=error:csv=/tmp/x.csv", "the option \"csv\""},
        {"-loglevel", "quiet", "changes the console text"},
        {"-v", "error", "changes the console text"},
        {"-nostats", "\\", "changes the console text"},
        {"-foo", "bar",
         "-foo, an option the program does not know: it cannot tell whether \"bar\""},
        {"-foo", "\\", "-foo, an option the program does not know"},
        {"-c:v", "\\", "uses -c:v without its value"},
        {"victim.mp4", "\\", "adds the output file \"victim.mp4\""},
    };
    // Every case must be refused: the problem begins with the parameter's name, holds the case's
    // phrase, and no switch text comes back.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cmd) + " " + c.value);
        // Starts non-empty, so the empty text checked at the end shows the assembly itself
        // returned nothing.
        std::string text = "stale";
        const std::string problem = Problem(c.cmd, c.value, &text);
        // rfind from position 0 only matches at the start, so this checks that the problem begins
        // with the parameter's name.
        EXPECT_EQ(problem.rfind("The parameter \"Extra\" ", 0), 0u) << problem;
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        EXPECT_EQ(text, "");  // nothing to run
    }
}

// Several words from a read-only value, a value that starts with a minus sign, and a backslash
// value (the switch alone) all pass as options and their values.
TEST(ProfileSwitches, OptionsAndTheirValuesPass) {
    const struct {
        const char* cmd;
        const char* value;
    } cases[] = {
        {"-b:v", "1M -maxrate 2M -bufsize 4M"},
        {"-metadata:s:a:0", "language=eng"},
        {"-map_metadata", "-1"},  // a value that reads like an option
        {"-vf", "scale=640:360,setsar=1"},
        {"-vf", "drawtext=text=hello:x=10"},
        {"-af", "volume=0.5"},
        {"-f", "flv"},
        {"-f", "vob"},
        {"-x265-params", "log-level=error"},
        {"-movflags", "+faststart"},
        {"-profile:v", "high -level 4.0 -tune film"},
        {"-vn", "\\"},
        {"-bitexact", "\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cmd) + " " + c.value);
        std::string text;
        EXPECT_EQ(Problem(c.cmd, c.value, &text), "");
        // Text must come back, so a pass cannot be a refusal that left the problem empty.
        EXPECT_NE(text, "");
    }
}

// What the user types is one word: whatever it holds, it is the value of
// the parameter's option, never a file.
TEST(ProfileSwitches, ATypedValueIsAlwaysTheOptionsValue) {
    ProfileParameter typed = Fixed("Bit Rate", "-b:v", "768k");
    // Once editable, the value comes from the lookup, which answers every row with the typed text.
    typed.readOnly = false;
    for (const char* value : {"900k /home/u/victim.mp4", "-y", "x.mp4", "-i a.avi"}) {
        std::string problem = "stale";
        const std::string text = AssembleArguments(
            {typed}, [&](ParamGroup, const std::string&) { return std::string(value); }, &problem);
        EXPECT_EQ(problem, "") << value;
        // Quoting keeps even "-y" or "-i a.avi" as the single value of -b:v, so splitting the text
        // gives exactly two words.
        EXPECT_EQ(SplitCommandLine(text), (std::vector<std::string>{"-b:v", value}));
    }
}

// Every choice of every shipped profile passes (the shipped-profiles test
// converts them all with the real ffmpeg).
TEST(ProfileSwitches, EveryChoiceOfTheShippedProfilesPasses) {
    namespace fs = std::filesystem;
    // Counted so that an empty or wrong profile folder fails the check at the end instead of
    // passing with nothing tested.
    int profiles = 0;
    for (const auto& entry :
         fs::directory_iterator(std::string(QUILLON_SOURCE_DIR) + "/data/Profiles")) {
        const TNewInifile ini(entry.path().string());
        const std::vector<ProfileParameter> params = WalkProfile(ini);
        ++profiles;
        // Each caption of a pick list, or a free value's whole caption, is tried in turn while
        // every other parameter shows its initial value.
        for (const ProfileParameter& p : params) {
            const std::vector<std::string> captions =
                p.isList ? SplitCommaList(p.caption) : std::vector<std::string>{p.caption};
            for (const std::string& caption : captions) {
                // One test covers every choice, so the trace names the file, the parameter and the
                // caption.
                SCOPED_TRACE(entry.path().filename().string() + ": " + p.name + " = " + caption);
                std::string problem;
                AssembleArguments(
                    params,
                    [&](ParamGroup g, const std::string& row) -> std::optional<std::string> {
                        // Rows are found by group and by name with letter case ignored; comparing
                        // addresses singles out the parameter under test.
                        for (const ProfileParameter& q : params)
                            if (q.group == g && EqualsNoCase(q.name, row))
                                return &q == &p ? caption : InitialShownValue(q);
                        return std::nullopt;
                    },
                    &problem);
                EXPECT_EQ(problem, "");
            }
        }
    }
    // At least 15 shipped profiles must have been read.
    EXPECT_GE(profiles, 15);
}
