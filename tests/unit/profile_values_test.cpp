// The values chosen for a profile without its editors: what --set takes and
// refuses, and the switches they give.
#include "profiles/profile_values.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

// Builds one profile parameter; for a list, caption and value are comma-separated and pair by
// position, and index picks the entry in use, so index 1 on "Audio Bitrate" makes 128k the
// default.
ProfileParameter Param(const char* name, ParamGroup group, bool isList, bool readOnly,
                       const char* caption, const char* value, const char* cmd, int index = 0) {
    ProfileParameter p;
    p.name = name;
    p.group = group;
    // The sort number follows the group's enum value, the same link the file test below relies on
    // when Sort=2 reads back as Audio.
    p.sort = static_cast<int>(group);
    p.isList = isList;
    p.readOnly = readOnly;
    p.caption = caption;
    p.value = value;
    p.cmd = cmd;
    p.index = index;
    return p;
}

// Video Size's first two values are empty, so at index 0 it emits no -s; Disable Audio's "Yes"
// value gives -an with an empty argument, hence the double space in the expected lines; Pixel
// Format is read-only.
std::vector<ProfileParameter> Profile() {
    return {
        Param("Video Size", ParamGroup::Video, true, false, "Original Size,Custom Size,320x240,",
              ",,320x240,", "-s"),
        Param("Bit Rate", ParamGroup::Video, false, false, "768k", "", "-b:v"),
        Param("Audio Bitrate", ParamGroup::Audio, true, false, "64 kbps,128 kbps,", "64k,128k,",
              "-b:a", 1),
        Param("Disable Audio", ParamGroup::Audio, true, false, "No,Yes,", ",\\,", "-an"),
        Param("Pixel Format", ParamGroup::Advanced, false, true, "yuv420p", "yuv420p", "-pix_fmt"),
    };
}

}  // namespace

// Each case either sets one value and checks the assembled switches, or checks that the refusal
// text holds a given phrase.
TEST(ChosenValues, SetsWhatTheEditorsLetAUserChooseAndRefusesTheRest) {
    struct Case {
        const char* name;
        const char* text;
        bool taken;
        const char* arguments;   // when taken
        const char* errorHolds;  // when refused
    };
    // The first case has no name, so nothing is set and the expected line is the profile's
    // defaults.
    const Case cases[] = {
        // At the profile's own values.
        {nullptr, nullptr, true, " -b:v 768k -b:a 128k -pix_fmt yuv420p", nullptr},
        // A caption, letter case ignored; a switch without argument.
        {"audio bitrate", "64 KBPS", true, " -b:v 768k -b:a 64k -pix_fmt yuv420p", nullptr},
        {"Disable Audio", "Yes", true, " -b:v 768k -b:a 128k -an  -pix_fmt yuv420p", nullptr},
        {"Video Size", "320x240", true, " -s 320x240 -b:v 768k -b:a 128k -pix_fmt yuv420p",
         nullptr},
        // A custom size as the custom size dialog writes it (odd rounded up).
        {"Video Size", "701x401", true, " -s 702x402 -b:v 768k -b:a 128k -pix_fmt yuv420p",
         nullptr},
        // A free value takes any text, one word of the command line.
        {"Bit Rate", "1 M", true, " -b:v \"1 M\" -b:a 128k -pix_fmt yuv420p", nullptr},
        // Refusals name what is wrong and what is taken.
        {"Audio Bitrate", "100 kbps", false, nullptr, "\"64 kbps\", \"128 kbps\""},
        {"Video Size", "Custom Size", false, nullptr, "WIDTHxHEIGHT"},
        {"Video Size", "9x9", false, nullptr, "WIDTHxHEIGHT"},
        {"Disable Audio", "", false, nullptr, "\"No\", \"Yes\""},
        {"Pixel Format", "yuv444p", false, nullptr, "fixed by the profile"},
        {"Frame Rate", "25", false, nullptr, "no parameter \"Frame Rate\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? std::string(c.name) + "=" + c.text : "defaults");
        // A fresh ChosenValues for each case keeps one case's Set from leaking into the next.
        ChosenValues values(Profile());
        std::string error;
        if (c.name) {
            EXPECT_EQ(values.Set(c.name, c.text, error), c.taken);
        }
        if (c.taken) {
            std::string problem;
            // Lookup supplies the chosen values; a non-empty problem would mean assembly met
            // something it could not place.
            EXPECT_EQ(AssembleArguments(values.Parameters(), values.Lookup(), &problem),
                      c.arguments);
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(error.find(c.errorHolds), std::string::npos) << error;
            // A refused value changes nothing.
            EXPECT_EQ(AssembleArguments(values.Parameters(), values.Lookup(), nullptr),
                      " -b:v 768k -b:a 128k -pix_fmt yuv420p");
        }
    }
}

TEST(ChosenValues, AProfileThatCannotBeReadIsRefusedWithItsReason) {
    TempDir tmp;
    std::string type, reason;
    std::vector<ProfileParameter> params;
    EXPECT_FALSE(ReadProfileForRun(tmp.file("gone.apf"), type, params, reason));
    EXPECT_NE(reason.find("gone.apf\" is missing"), std::string::npos) << reason;

    // The profile holds an embedded NUL followed by junk; sizeof minus one keeps both while
    // dropping only the terminator, and the length-taking string constructor keeps the NUL.
    const char damaged[] = "[Main]\r\nType=avi\r\nPara=1\0junk";
    WriteTextFile(tmp.file("damaged.apf"), std::string(damaged, sizeof damaged - 1));
    EXPECT_FALSE(ReadProfileForRun(tmp.file("damaged.apf"), type, params, reason));
    EXPECT_NE(reason.find("damaged"), std::string::npos) << reason;

    // A minimal profile that reads: one parameter named A, listed under Para and defined in its
    // own section.
    WriteTextFile(tmp.file("ok.apf"),
                  "[Main]\r\nType=avi\r\nPara=1\r\n0=A\r\n[A]\r\nSort=2\r\ncmd=-x\r\n");
    ASSERT_TRUE(ReadProfileForRun(tmp.file("ok.apf"), type, params, reason)) << reason;
    EXPECT_EQ(type, "avi");
    ASSERT_EQ(params.size(), 1u);
    // Sort=2 is read back as the Audio group.
    EXPECT_EQ(params[0].group, ParamGroup::Audio);
}
