// What quillon-cli refuses before any transcoder runs, and says why: a
// profile that would write another file, a named pipe among the inputs, a
// list file that is no list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/standin_script.h"

namespace fs = std::filesystem;

namespace {

// True when what appears anywhere in printed.
bool Says(const std::string& printed, const std::string& what) {
    return printed.find(what) != std::string::npos;
}

}  // namespace

TEST(CliRefusals, AProfileThatWouldWriteAnotherFileIsRefusedNamingItsParameter) {
    CliApp c(StandinTranscoderPath());
    const std::string record = c.tmp.file("record.txt");
    StandinScript s;
    s.Convert().Record(record);
    s.WriteTo(c.app + kStandinScriptName);
    const std::string victim = c.Input("victim.mp4", "the user's own film");
    // The profile's read-only Extra parameter has the victim's path as its value, which the
    // program must see as a second output file.
    WriteTextFile(c.app + "Profiles/Bad.apf",
                  "[Main]\r\nType=mp4\r\nPara=2\r\n0=Video Codec\r\n1=Extra\r\n"
                  "[Video Codec]\r\nSort=1\r\nCaption=H.264,\r\nValue=libx264,\r\ncmd=-c:v\r\n"
                  "[Extra]\r\nSort=3\r\nList=0\r\nReadOnly=1\r\nCaption=x\r\nValue=" +
                      victim + "\r\ncmd=-preset veryfast\r\n");
    int code = -1;
    const std::string printed =
        c.Run({"--profile", "Bad", "--output", c.tmp.file("out"), c.Input("clip.avi")}, &code);
    // Refused with code 2 before any conversion started, and the victim's content is unchanged.
    EXPECT_EQ(code, 2) << printed;
    EXPECT_TRUE(Says(printed,
                     "quillon-cli: The profile \"Bad\" cannot be used. The parameter "
                     "\"Extra\" adds the output file \"" +
                         victim + "\""))
        << printed;
    EXPECT_TRUE(ReadStandinRecord(record).empty()) << "a conversion was started";
    EXPECT_EQ(ReadTextFile(victim), "the user's own film");
}

TEST(CliRefusals, NamedPipesAndListsThatAreNoListsAreRefusedWithTheirReason) {
    CliApp c(StandinTranscoderPath());
    const std::string record = c.tmp.file("record.txt");
    StandinScript s;
    s.Convert().Record(record);
    s.WriteTo(c.app + kStandinScriptName);
    const std::string good = c.Input("in/a.avi");
    const std::string inFolder = c.tmp.file("in/waiting.avi");
    const std::string named = c.tmp.file("named.avi");
    // One FIFO lies inside the input folder and one is named directly, so both routes are checked.
    ASSERT_EQ(mkfifo(inFolder.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(named.c_str(), 0644), 0);
    // The explicit length 19 keeps the NUL and what follows; built from the bare literal, the
    // string would stop at the NUL.
    const std::string list = c.Input("list.tmp", std::string("/v/a.avi\n/v/b\0.avi\n", 19));

    struct Case {
        std::vector<std::string> args;
        int exit;
        std::vector<std::string> says;
    };
    // A FIFO named alone leaves nothing to convert (2); one inside the folder is passed over while
    // a.avi converts (3); the list with a NUL is refused outright (2).
    const Case cases[] = {
        {{"--output", c.tmp.file("out"), named},
         2,
         {"Passed over \"" + named + "\": it is a named pipe (FIFO), not a file.",
          "Nothing to convert"}},
        {{"--output", c.tmp.file("out"), c.tmp.file("in")},
         3,
         {"Passed over \"" + inFolder + "\": it is a named pipe (FIFO), not a file.",
          "1 Complete, 0 Failed, 0 Stop (1 task)"}},
        {{"--output", c.tmp.file("out"), list},
         2,
         {"The list file \"" + list + "\" is not a list of paths: it holds a NUL byte."}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args.back());
        int code = -1;
        const std::string printed = c.Run(k.args, &code);
        EXPECT_EQ(code, k.exit) << printed;
        for (const std::string& what : k.says)
            EXPECT_TRUE(Says(printed, what)) << what << "\n" << printed;
    }
    // Only the real file was converted; nothing waited on a pipe.
    const auto calls = ReadStandinRecord(record);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(std::find(calls[0].args.begin(), calls[0].args.end(), good), calls[0].args.end());
}

// Damaged preferences are never used in silence: converting is refused unless
// the options give the profile and the output folder; then it goes on and
// says so.
TEST(CliRefusals, DamagedPreferencesAreSaidAndNeedTheirValuesGiven) {
    CliApp a(StandinTranscoderPath());
    // Preferences holding NUL bytes and garbage; the length 9 keeps the NULs in the string.
    WriteTextFile(a.app + "Preferences.ini", std::string("\0\0garbage", 9));
    const std::string clip = a.Input("clip.avi");
    const std::string out = a.tmp.file("out");
    // Converting, even as a dry run, is refused with 2 unless both --profile and --output are
    // given; --show-profile needs neither and returns 0.
    const struct {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"--dry-run", clip}, 2},
        {{"--dry-run", "--profile", "MP4 - H.264 AAC", clip}, 2},
        {{"--dry-run", "--output", out, clip}, 2},
        {{"--dry-run", "--profile", "MP4 - H.264 AAC", "--output", out, clip}, 0},
        {{"--show-profile", "MP4 - H.264 AAC"}, 0},
    };
    for (const auto& c : cases) {
        int code = -1;
        const std::string said = a.Run(c.args, &code);
        EXPECT_EQ(code, c.code) << said;
        // Every case, refused or not, must say that the preferences are damaged.
        EXPECT_NE(said.find("is damaged"), std::string::npos) << said;
    }
    // Nothing was written over the damage.
    EXPECT_EQ(ReadTextFile(a.app + "Preferences.ini"), std::string("\0\0garbage", 9));
}
