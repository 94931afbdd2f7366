// Profiles read from their files: comma lists, the path of a profile, the
// parameter walk with its defaults and groups, the values shown after a load,
// and the switch text a run hands to the transcoder.
#include "profiles/profile_format.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/path_delim.h"
#include "prefs/newinifile.h"
#include "support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// A profile file holding `content`, as the program reads it.
TNewInifile Profile(const std::string& content) {
    TempDir dir;
    WriteTextFile(dir.file("p.apf"), content);
    return TNewInifile(dir.file("p.apf"));
}

std::vector<ProfileParameter> Walk(const std::string& content) {
    return WalkProfile(Profile(content));
}

// Editor rows by name (as the editors find them: letter case ignored is not
// needed here, the profiles below spell names as their rows do).
using Rows = std::map<std::string, std::string>;

ShownValueLookup Shows(const Rows& rows) {
    return [rows](ParamGroup, const std::string& name) -> std::optional<std::string> {
        const auto it = rows.find(name);
        if (it == rows.end())
            return std::nullopt;
        return it->second;
    };
}

std::string Assemble(const std::string& profile, const Rows& rows, std::string* problem = nullptr) {
    std::string ignored;
    return AssembleArguments(Walk(profile), Shows(rows), problem ? problem : &ignored);
}

// The worked example: five switches and a parameter without switch; every key of
// a parameter section, read by the walk, shows in the switch text.
const char kExample[] =
    "[Main]\r\nType=avi\r\nPara=6\r\n0=Quality\r\n1=Video Size\r\n2=Sync\r\n3=Threads\r\n"
    "4=Audio Bitrate\r\n5=Note\r\n"
    "[Quality]\r\nSort=1\r\nList=1\r\nCaption=Fast,Best,\r\nValue=f,b,\r\ncmd=-q:v\r\n"
    "[Video Size]\r\nSort=1\r\nCaption=Original Size,Custom Size,320x240,\r\n"
    "Value=,,320x240,\r\ncmd=-s\r\n"
    "[Sync]\r\nSort=3\r\nCaption=Yes,No,\r\nValue=\\,,\r\ncmd=-shortest\r\n"
    "[Threads]\r\nSort=3\r\nReadOnly=1\r\nList=0\r\nCaption=Auto\r\nValue=2\r\ncmd=-threads\r\n"
    "[Audio Bitrate]\r\nSort=2\r\nList=False\r\nCaption=128\r\ncmd=-b:a\r\n"
    "[Note]\r\nSort=2\r\nList=0\r\nCaption=any\r\nValue=any\r\n";

}  // namespace

TEST(CommaList, EveryItemEndsWithAComma) {
    const struct {
        const char* text;
        Strings items;
    } cases[] = {
        {"A,B,", {"A", "B"}},
        {"A,B", {"A"}},
        {",A,", {"", "A"}},
        {"A", {}},
        {"", {}},
        {" a , b ,", {" a ", " b "}},
        {"x,x,,", {"x", "x", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommaList(c.text), c.items) << c.text;
}

TEST(ProfilePath, RebuildsTheFileFromTheDisplayName) {
    const std::string app = std::string("/opt/q") + kPathDelim;
    EXPECT_EQ(ProfilePath(app, "My.Best"), app + "Profiles" + kPathDelim + "My.Best.apf");
    EXPECT_EQ(ProfilePath(app, "MP4"), app + "Profiles" + kPathDelim + "MP4.apf");
}

TEST(ProfileWalk, MissingPartsReadAtTheirDefaults) {
    // Position 1 names a section that is not there; position 2 is missing
    // from "Main" altogether.
    const auto params = Walk(
        "[Main]\r\nPara=3\r\n0=Video Codec\r\n1=Ghost\r\n"
        "[Video Codec]\r\nSort=1\r\nReadOnly=maybe\r\nList=yes\r\nIndex=x\r\n");
    ASSERT_EQ(params.size(), 3u);
    EXPECT_FALSE(params[0].readOnly);  // not a boolean: the default
    EXPECT_TRUE(params[0].isList);
    EXPECT_EQ(params[0].index, 0);
    const ProfileParameter& ghost = params[1];
    EXPECT_EQ(ghost.name, "Ghost");
    EXPECT_EQ(ghost.sort, -1);
    EXPECT_EQ(ghost.group, ParamGroup::Video);  // the group before it stays in force
    EXPECT_FALSE(ghost.readOnly);
    EXPECT_TRUE(ghost.isList);
    EXPECT_EQ(ghost.caption, "");
    EXPECT_EQ(ghost.value, "");
    EXPECT_EQ(ghost.index, 0);
    EXPECT_EQ(ghost.cmd, "");
    EXPECT_EQ(params[2].name, "");

    for (const char* noParameters :
         {"", "[Main]\r\nType=mp4\r\n", "[Main]\r\nPara=0\r\n0=A\r\n[A]\r\nSort=1\r\n",
          "[Main]\r\nPara=-4\r\n0=A\r\n", "[Main]\r\nPara=two\r\n0=A\r\n"})
        EXPECT_TRUE(Walk(noParameters).empty()) << noParameters;
}

TEST(ProfileWalk, ASortOutsideTheGroupsKeepsTheGroupBeforeIt) {
    const auto params = Walk(
        "[Main]\r\nPara=6\r\n0=P0\r\n1=P1\r\n2=P2\r\n3=P3\r\n4=P4\r\n5=P5\r\n"
        "[P0]\r\nSort=0\r\n[P1]\r\nSort=2\r\n[P2]\r\nSort=4\r\n[P3]\r\nSort=1\r\n"
        "[P4]\r\n[P5]\r\nSort=3\r\n");
    const ParamGroup expected[] = {ParamGroup::None,  ParamGroup::Audio, ParamGroup::Audio,
                                   ParamGroup::Video, ParamGroup::Video, ParamGroup::Advanced};
    ASSERT_EQ(params.size(), 6u);
    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_EQ(params[i].group, expected[i]) << params[i].name;
    EXPECT_EQ(params[2].sort, 4);
}

TEST(ProfileWalk, AnAbsurdParameterCountDoesNotHang) {
    const auto params = Walk("[Main]\r\nPara=2000000000\r\n0=A\r\n[A]\r\nSort=1\r\n");
    EXPECT_FALSE(params.empty());
    EXPECT_EQ(params[0].name, "A");
}

TEST(ProfileType, TypeTextOrMp4) {
    EXPECT_EQ(ProfileType(Profile("[Main]\r\nType=avi\r\n")), "avi");
    EXPECT_EQ(ProfileType(Profile("[Main]\r\nPara=0\r\n")), "mp4");
    EXPECT_EQ(ProfileType(Profile("")), "mp4");
    EXPECT_EQ(ProfileType(Profile("[Main]\r\nType=\r\n")), "");
}

// The caption at Index, its fallbacks and a missing section are shown by the
// editors in profile_editors_test; here the free values.
TEST(InitialShownValue, FreeValueShowsItsWholeText) {
    ProfileParameter p;
    p.isList = false;
    p.caption = "1,2,3";
    p.index = 3;
    EXPECT_EQ(InitialShownValue(p), "1,2,3");
    p.caption = "";
    EXPECT_EQ(InitialShownValue(p), "");
}

TEST(AssembleArguments, WorkedExample) {
    Rows rows = {{"Quality", "Best"}, {"Video Size", "640x480"}, {"Sync", "Yes"},
                 {"Threads", "Auto"}, {"Audio Bitrate", "96"},   {"Note", "whatever"}};
    std::string problem = "stale";
    EXPECT_EQ(Assemble(kExample, rows, &problem),
              " -q:v b -s 640x480 -shortest  -threads 2 -b:a 96");
    EXPECT_EQ(problem, "");

    rows["Sync"] = "No";  // an empty value: nothing
    EXPECT_EQ(Assemble(kExample, rows), " -q:v b -s 640x480 -threads 2 -b:a 96");
    rows["Video Size"] = "Original Size";  // the caption's value is empty
    rows["Quality"] = "fast";              // letter case ignored
    EXPECT_EQ(Assemble(kExample, rows), " -q:v f -threads 2 -b:a 96");
    rows["Video Size"] = "320X240";
    EXPECT_EQ(Assemble(kExample, rows), " -q:v f -s 320x240 -threads 2 -b:a 96");
}

TEST(AssembleArguments, ValuesByKind) {
    const struct {
        const char* what;
        std::string section;  // the one parameter, section "P", switch -s unless it names one
        const char* shown;    // the editor row's text; null: no row
        std::string expected;
    } cases[] = {
        {"first of captions alike", "Caption=Best,best,BEST,\r\nValue=1,2,3,\r\n", "bEST", " -s 1"},
        {"no caption: as shown, one word", "Caption=a,b,\r\nValue=1,2,\r\n", "c d", " -s \"c d\""},
        {"read-only free value whole", "List=0\r\nReadOnly=1\r\nCaption=x\r\nValue=a,b,c\r\n", "x",
         " -s a,b,c"},
        {"read-only pick list maps", "ReadOnly=1\r\nCaption=On,\r\nValue=9,\r\n", "On", " -s 9"},
        {"free value: the row's text", "List=0\r\nCaption=128\r\n", "96", " -s 96"},
        {"free value without a row", "List=0\r\nCaption=128\r\n", nullptr, ""},
        {"pick list without a row: empty caption's value", "Caption=x,,\r\nValue=1,2,\r\n", nullptr,
         " -s 2"},
        {"pick list without a row, no empty caption", "Caption=x,\r\nValue=1,\r\n", nullptr, ""},
        {"backslash: the switch alone", "cmd=-shortest\r\nList=0\r\nCaption=\\\r\n", "\\",
         " -shortest "},
        {"all values empty", "Caption=a,\r\nValue=,\r\n", "a", ""},
    };
    for (const auto& c : cases) {
        const std::string profile =
            "[Main]\r\nPara=1\r\n0=P\r\n[P]\r\nSort=2\r\n" + c.section + "\r\ncmd=-s\r\n";
        std::string problem;
        EXPECT_EQ(Assemble(profile, c.shown ? Rows{{"P", c.shown}} : Rows{}, &problem), c.expected)
            << c.what;
        EXPECT_EQ(problem, "") << c.what;
    }
}

// Whatever the user types into a free value reaches the transcoder as one
// word: "900k extra.mkv" must not name a second output file. The profile's
// own read-only values may hold several words on purpose.
TEST(AssembleArguments, ATypedValueIsOneWord) {
    const char* typed[] = {"900k extra.mkv", "say \"hi\"", "a\\ b\\", "\"", "tab\there"};
    for (const char* value : typed) {
        const std::string profile =
            "[Main]\r\nPara=1\r\n0=P\r\n[P]\r\nSort=2\r\nList=0\r\ncmd=-b:a\r\nCaption=1\r\n";
        EXPECT_EQ(SplitCommandLine(Assemble(profile, {{"P", value}})), (Strings{"-b:a", value}))
            << value;
    }
    const std::string fixed =
        "[Main]\r\nPara=1\r\n0=P\r\n[P]\r\nSort=2\r\nList=0\r\nReadOnly=1\r\ncmd=-b:v\r\n"
        "Value=1M -maxrate 2M\r\n";
    EXPECT_EQ(Assemble(fixed, {{"P", "x"}}), " -b:v 1M -maxrate 2M");
}

TEST(AssembleArguments, OrderFollowsPositionsAcrossGroups) {
    const std::string profile =
        "[Main]\r\nPara=4\r\n0=V1\r\n1=A1\r\n2=V2\r\n3=A2\r\n"
        "[V1]\r\nSort=1\r\nList=0\r\ncmd=-b:v\r\n[A1]\r\nSort=2\r\nList=0\r\ncmd=-b:a\r\n"
        "[V2]\r\nSort=1\r\nList=0\r\ncmd=-r\r\n[A2]\r\nSort=2\r\nList=0\r\ncmd=-ar\r\n";
    // Each group's editor answers for its own rows only.
    const ShownValueLookup shown = [](ParamGroup g,
                                      const std::string& name) -> std::optional<std::string> {
        const char want = g == ParamGroup::Video ? 'V' : g == ParamGroup::Audio ? 'A' : '?';
        if (name.empty() || name[0] != want)
            return std::nullopt;
        return name;
    };
    std::string problem;
    EXPECT_EQ(AssembleArguments(Walk(profile), shown, &problem), " -b:v V1 -b:a A1 -r V2 -ar A2");
}

TEST(AssembleArguments, AParameterWithoutGroupTakesNoPart) {
    const std::string profile =
        "[Main]\r\nPara=2\r\n0=Lost\r\n1=Kept\r\n"
        "[Lost]\r\nSort=9\r\nList=0\r\nReadOnly=1\r\nValue=1\r\ncmd=-g\r\n"
        "[Kept]\r\nSort=3\r\nList=0\r\nReadOnly=1\r\nValue=2\r\ncmd=-threads\r\n";
    EXPECT_EQ(Assemble(profile, {{"Lost", "1"}}), " -threads 2");
}

TEST(AssembleArguments, ACaptionWithoutValueStopsTheRun) {
    const std::string profile =
        "[Main]\r\nPara=2\r\n0=Codec\r\n1=Video Size\r\n"
        "[Codec]\r\nSort=1\r\nCaption=a,\r\nValue=x,\r\ncmd=-c\r\n"
        "[Video Size]\r\nSort=1\r\nCaption=Original Size,Custom Size,Small,\r\n"
        "Value=,,\r\ncmd=-s\r\n";
    std::string problem;
    EXPECT_EQ(Assemble(profile, {{"Codec", "a"}, {"Video Size", "small"}}, &problem), "");
    EXPECT_NE(problem.find("\"Video Size\""), std::string::npos) << problem;
    EXPECT_NE(problem.find("Small"), std::string::npos) << problem;

    // Captions that have their value are fine, as is a size typed by the user.
    for (const char* size : {"Custom Size", "720x576"}) {
        problem = "stale";
        EXPECT_EQ(Assemble(profile, {{"Codec", "a"}, {"Video Size", size}}, &problem),
                  std::string(" -c x") + (size[0] == '7' ? " -s 720x576" : ""));
        EXPECT_EQ(problem, "") << size;
    }

    // A parameter without switch puts nothing on the command line, so its
    // missing value does not matter.
    const std::string noSwitch =
        "[Main]\r\nPara=1\r\n0=Note\r\n[Note]\r\nSort=1\r\nCaption=a,b,\r\nValue=1,\r\n";
    problem = "stale";
    EXPECT_EQ(Assemble(noSwitch, {{"Note", "b"}}, &problem), "");
    EXPECT_EQ(problem, "");
}
