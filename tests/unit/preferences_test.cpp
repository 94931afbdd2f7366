/*
 * Covers how PreferencesInForce maps to and from the INI file. Written() saves preferences through
 * WritePreferences into a temporary file, optionally seeded with earlier text, and returns what
 * landed on disk. The other tests seed a file and read it back with ReadPreferences for [Main] or
 * ReadDialogPreferences for another section, checking defaults, clamping of hand-edited numbers,
 * and how a stored name and position choose a profile. The last test reads the shipped data file
 * against the shipped profile catalogue.
 */
#include "prefs/preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "prefs/newinifile.h"
#include "profiles/catalogue.h"
#include "support/test_support.h"

namespace {

// A non-empty "before" is written first, so the save happens over an existing file; an empty one
// means there is no file yet. The file is read back before the TempDir holding it goes away.
std::string Written(const PreferencesInForce& p, const std::string& before = "") {
    TempDir tmp;
    const std::string path = tmp.file("Preferences.ini");
    if (!before.empty())
        WriteTextFile(path, before);
    auto ini = std::make_unique<TNewInifile>(path);
    WritePreferences(*ini, p);
    SaveAndFree(ini);
    return ReadTextFile(path);
}

}  // namespace

TEST(Preferences, FirstCloseWritesTheKeysInTheOrderOfEarlierVersions) {
    PreferencesInForce p;
    p.outputPath = "/app/";
    p.profileName = "MP4 - H.264 AAC";
    // An otherwise default p gives Profile=0, Overwrite=1 and Auto Open Dir=1, with CR LF after
    // every line, even the last.
    EXPECT_EQ(
        Written(p),
        "[Main]\r\nSegment Length=0\r\nKeep Task List=0\r\nSimultaneous "
        "Conversions=1\r\nOverwrite=1\r\nAuto Turn Off=0\r\nAuto Exit=0\r\nAuto Open Dir=1\r\n"
        "Syn Mode=0\r\nOutput Path=/app/\r\nProfile=0\r\nProfile Name=MP4 - H.264 AAC\r\n");
    // A name holding "=" could be taken for another key's line: stored empty.
    p.profileName = "Auto Exit=1";
    EXPECT_NE(Written(p).find("Profile Name=\r\n"), std::string::npos);
}

TEST(Preferences, MainAndDefaultHaveTheirOwnDefaults) {
    TempDir tmp;
    const std::string path = tmp.file("Preferences.ini");
    WriteTextFile(path, "[Main]\r\nVersion=2.0\r\n[Default]\r\n");
    const TNewInifile ini(path);
    const PreferencesInForce main = ReadPreferences(ini, "/app/");
    // def starts as a copy of main. If its autoOpenDir comes out false, that can only be because
    // ReadDialogPreferences applied [Default]'s own default.
    PreferencesInForce def = main;
    ReadDialogPreferences(ini, kDefaultSection, "/app/", def);
    EXPECT_TRUE(main.autoOpenDir);
    EXPECT_FALSE(def.autoOpenDir);
    for (const auto& p : {main, def}) {
        EXPECT_EQ(p.outputPath, "/app/");
        EXPECT_EQ(p.synMode, 0);
        EXPECT_FALSE(p.autoExit);
        EXPECT_FALSE(p.autoTurnOff);
        EXPECT_TRUE(p.overwrite);
        EXPECT_FALSE(p.keepTaskList);
        EXPECT_EQ(p.profileIndex, 0);
        EXPECT_EQ(p.profileName, "");
    }
}

TEST(Preferences, StoredValuesReadBack) {
    TempDir tmp;
    const std::string path = tmp.file("Preferences.ini");
    // LF-only line ends, and a path holding spaces and brackets, must read back exactly as stored.
    WriteTextFile(path,
                  "[Main]\nOutput Path=/videos [2020]/out/\nProfile=3\nProfile Name=Film\n"
                  "Syn Mode=2\nAuto Open Dir=0\nAuto Exit=1\nAuto Turn Off=1\nOverwrite=0\n"
                  "Keep Task List=1\n");
    const PreferencesInForce p = ReadPreferences(TNewInifile(path), "/app/");
    EXPECT_EQ(p.outputPath, "/videos [2020]/out/");
    EXPECT_EQ(p.profileIndex, 3);
    EXPECT_EQ(p.profileName, "Film");
    EXPECT_EQ(p.synMode, 2);
    EXPECT_FALSE(p.autoOpenDir);
    EXPECT_TRUE(p.autoExit);
    EXPECT_TRUE(p.autoTurnOff);
    EXPECT_FALSE(p.overwrite);
    EXPECT_TRUE(p.keepTaskList);
}

// How many tasks convert at once: a hand-edited value outside 1..16 or not a
// number never gives a run with no slot or hundreds of encoders.
TEST(Preferences, SimultaneousConversionsStayWithinOneToSixteen) {
    // Traced: 17 is capped at 16; 0 and -3 become 1; "two" becomes 1. 99999999999 does not fit an
    // int32 and gives 1, not 16, so an overflow counts as "not a number" rather than as "too
    // large".
    const struct {
        const char* line;
        int32_t expected;
    } cases[] = {
        {"", 1},
        {"Simultaneous Conversions=2\n", 2},
        {"Simultaneous Conversions=16\n", 16},
        {"Simultaneous Conversions=17\n", 16},
        {"Simultaneous Conversions=0\n", 1},
        {"Simultaneous Conversions=-3\n", 1},
        {"Simultaneous Conversions=two\n", 1},
        {"Simultaneous Conversions=99999999999\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir tmp;
        const std::string path = tmp.file("Preferences.ini");
        // The same line goes under both [Main] and [Default], so both readers must clamp it alike.
        WriteTextFile(path, std::string("[Main]\n") + c.line + "[Default]\n" + c.line);
        const TNewInifile ini(path);
        EXPECT_EQ(ReadPreferences(ini, "/app/").simultaneous, c.expected);
        PreferencesInForce def;
        ReadDialogPreferences(ini, kDefaultSection, "/app/", def);
        EXPECT_EQ(def.simultaneous, c.expected);
    }
    PreferencesInForce p;
    p.simultaneous = 4;
    EXPECT_NE(Written(p).find("Simultaneous Conversions=4\r\n"), std::string::npos);
}

// "Segment Length": a file without it converts whole; Auto is -1; a
// hand-edited value that is no length converts whole too.
TEST(Preferences, SegmentLengthReadsOffAutoOrSeconds) {
    // Only -1 means Auto; any other negative, such as -5, or a word falls back to 0, which
    // converts whole. 999999 is capped at kMaxSegmentLength instead of being dropped.
    const struct {
        const char* line;
        int32_t expected;
    } cases[] = {
        {"", 0},
        {"Segment Length=-1\n", kSegmentLengthAuto},
        {"Segment Length=120\n", 120},
        {"Segment Length=-5\n", 0},
        {"Segment Length=ten\n", 0},
        {"Segment Length=999999\n", kMaxSegmentLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir tmp;
        const std::string path = tmp.file("Preferences.ini");
        WriteTextFile(path, std::string("[Main]\n") + c.line);
        EXPECT_EQ(ReadPreferences(TNewInifile(path), "/app/").segmentLength, c.expected);
    }
    PreferencesInForce p;
    p.segmentLength = kSegmentLengthAuto;
    EXPECT_NE(Written(p).find("Segment Length=-1\r\n"), std::string::npos);
}

// ChooseProfile looks for the stored name first, matching exactly with letter case, then falls
// back to the stored position if it lies inside the list, and otherwise gives -1. With "Added"
// inserted, "Film" is found at 2 despite the stored 1. "mp4" misses, so position 1 ("Film") is
// chosen. Position 3 in a three-item list gives -1.
TEST(Preferences, TheStoredNameChoosesTheProfileAndThePositionServesOlderFiles) {
    const std::vector<std::string> list = {"AVI", "Film", "MP4"};
    const struct {
        const char* what;
        int32_t index;
        const char* name;
        std::vector<std::string> names;
        int chosen;
    } cases[] = {
        {"name listed", 0, "MP4", list, 2},
        {"a profile added before it moved it", 1, "Film", {"AVI", "Added", "Film", "MP4"}, 2},
        {"no name: a file of an earlier version", 1, "", list, 1},
        {"name no longer listed", 1, "Gone", list, 1},
        {"letter case differs: another profile", 1, "mp4", list, 1},
        {"position outside the list", 3, "", list, -1},
        {"nothing chosen when stored", -1, "", list, -1},
        {"empty list", 0, "MP4", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PreferencesInForce p;
        p.profileIndex = c.index;
        p.profileName = c.name;
        EXPECT_EQ(ChooseProfile(p, c.names), c.chosen);
    }
}

// The shipped preferences must point, by position and by name alike, at the same profile of the
// shipped catalogue, and must carry Version 2.0.
TEST(Preferences, ShippedFileChoosesTheMp4ProfileByNameAndByPosition) {
    const std::string data = std::string(QUILLON_SOURCE_DIR) + "/data/";
    const TNewInifile ini(data + "Preferences.ini");
    const PreferencesInForce p = ReadPreferences(ini, "/app/");
    const auto catalogue = ListProfiles({data + "Profiles/"});
    ASSERT_GE(p.profileIndex, 0);
    ASSERT_LT(p.profileIndex, static_cast<int32_t>(catalogue.size()));
    EXPECT_EQ(catalogue[p.profileIndex].name, "MP4 - H.264 AAC");
    EXPECT_EQ(p.profileName, "MP4 - H.264 AAC");
    EXPECT_EQ(ini.ReadString(kMainSection, "Version", ""), "2.0");
}
