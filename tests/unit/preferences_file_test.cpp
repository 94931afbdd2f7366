// The preferences file as the programs meet it on disk: damaged (no text, or
// no [Main] section) it is said so, the defaults are used and it is kept
// aside before a new file is written, never written into; and two windows
// saving it keep each other's changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "prefs/newinifile.h"
#include "prefs/preferences.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const char kSound[] =
    "[Main]\r\nProfile Name=MP4 - H.264 AAC\r\nProfile=3\r\nOutput Path=/videos/\r\n"
    "Syn Mode=0\r\nAuto Open Dir=1\r\nAuto Exit=0\r\nAuto Turn Off=0\r\nOverwrite=1\r\n"
    "Simultaneous Conversions=2\r\n[Default]\r\nOutput Path=\r\n";

struct Damage {
    const char* what;
    std::string content;
    const char* reason;  // empty: sound
};

const std::vector<Damage>& Damages() {
    static const std::vector<Damage> cases = {
        {"sound", kSound, ""},
        {"sound, UTF-8 byte-order mark", "\xEF\xBB\xBF[Main]\r\nProfile=1\r\n", ""},
        {"sound, letters beyond ASCII", "[Main]\r\nOutput Path=/v/\xC3\xA9t\xC3\xA9/\r\n", ""},
        {"sound, [main] in small letters", "[main]\nProfile=1\n", ""},
        {"empty", "", ""},
        {"blanks and line breaks only", " \r\n\t\r\n", ""},
        {"garbage", "\x89PNG\r\n\x1a\n", "it is not UTF-8 text: byte 1 cannot stand there"},
        {"a NUL byte", std::string("[Main]\r\nProfile=1\0junk", 22), "it holds a NUL byte"},
        {"UTF-16 little-endian", std::string("\xFF\xFE[\0M\0a\0i\0n\0]\0", 14),
         "it is UTF-16 text"},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0[\0M", 6), "it is UTF-16 text"},
        {"UTF-32 little-endian", std::string("\xFF\xFE\0\0[\0\0\0", 8), "it is UTF-32 text"},
        {"UTF-32 big-endian", std::string("\0\0\xFE\xFF\0\0\0[", 8), "it is UTF-32 text"},
        {"Latin-1", "[Main]\r\nOutput Path=/v/caf\xE9/\r\n",
         "it is not UTF-8 text: byte 27 cannot stand there"},
        {"a sequence cut short at the end", "[Main]\r\nX=\xE2\x82",
         "it is not UTF-8 text: byte 11 cannot stand there"},
        {"an overlong form", "[Main]\r\nX=\xC0\xAF",
         "it is not UTF-8 text: byte 11 cannot stand there"},
        {"a surrogate", "[Main]\r\nX=\xED\xA0\x80",
         "it is not UTF-8 text: byte 11 cannot stand there"},
        {"beyond Unicode", "[Main]\r\nX=\xF4\x90\x80\x80",
         "it is not UTF-8 text: byte 11 cannot stand there"},
        {"no [Main] section", "Output Path=/videos/\r\nProfile=2\r\n", "it has no [Main] section"},
        {"another program's file", "[General]\r\nlanguage=en\r\n", "it has no [Main] section"},
    };
    return cases;
}

PreferencesInForce Defaults() {
    return ReadPreferences(TNewInifile(""), "/app/");
}

}  // namespace

TEST(PreferencesFile, ADamagedFileIsSaidSoAndTheDefaultsAreUsed) {
    for (const Damage& c : Damages()) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string path = tmp.file("Preferences.ini");
        WriteTextFile(path, c.content);
        const PreferencesFileRead read = ReadPreferencesFile(path, "/app/");
        if (std::string(c.reason).empty()) {
            EXPECT_EQ(read.damage, "");
            continue;
        }
        EXPECT_EQ(read.damage, "The preferences file \"" + path + "\" is damaged: " + c.reason +
                                   ". The default preferences are used; when preferences are "
                                   "saved, the damaged file is kept as "
                                   "\"Preferences.ini.damaged\".");
        EXPECT_EQ(read.prefs.outputPath, "/app/");
        EXPECT_EQ(read.prefs.profileName, "");
        EXPECT_EQ(read.prefs.simultaneous, 1);
        EXPECT_EQ(ReadTextFile(path), c.content);  // reading never writes
    }
}

// A new file is never written into a damaged one: the damaged one goes
// aside whole, numbered when an earlier one is there, and the new file
// holds every key.
TEST(PreferencesFile, ADamagedFileIsKeptAsideBeforeANewOneIsWritten) {
    for (const Damage& c : Damages()) {
        if (std::string(c.reason).empty())
            continue;
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string path = tmp.file("Preferences.ini");
        WriteTextFile(path + ".damaged", "an earlier one");
        WriteTextFile(path, c.content);
        const PreferencesFileRead read = ReadPreferencesFile(path, "/app/");
        EXPECT_NE(read.damage.find("kept as \"Preferences.ini.damaged.2\""), std::string::npos);
        PreferencesInForce now = read.prefs;
        now.profileName = "WebM - VP9 Opus";
        SavePreferencesFile(path, read.prefs, now);
        EXPECT_EQ(ReadTextFile(path + ".damaged.2"), c.content);
        EXPECT_EQ(ReadTextFile(path + ".damaged"), "an earlier one");
        const TNewInifile saved(path);
        EXPECT_EQ(PreferencesDamage(saved), "");
        EXPECT_EQ(ReadPreferences(saved, "/x/").profileName, "WebM - VP9 Opus");
        EXPECT_EQ(ReadPreferences(saved, "/x/").outputPath, "/app/");  // every key written
    }
    // The settings dialog's OK keeps it aside as well.
    TempDir tmp;
    const std::string path = tmp.file("Preferences.ini");
    WriteTextFile(path, "garbage without a section");
    PreferencesInForce next = Defaults();
    next.simultaneous = 3;
    SaveDialogPreferencesFile(path, Defaults(), next);
    EXPECT_EQ(ReadTextFile(path + ".damaged"), "garbage without a section");
    EXPECT_EQ(ReadPreferences(TNewInifile(path), "/x/").simultaneous, 3);
}

// Two windows read the file, each changes something and saves: the last
// keeps what the other changed, unless both changed the same key.
TEST(PreferencesFile, TwoWindowsKeepEachOthersChanges) {
    TempDir tmp;
    const std::string path = tmp.file("Preferences.ini");
    WriteTextFile(path, kSound);
    const PreferencesInForce readA = ReadPreferencesFile(path, "/app/").prefs;
    const PreferencesInForce readB = ReadPreferencesFile(path, "/app/").prefs;

    PreferencesInForce a = readA;
    a.outputPath = "/from-a/";
    a.autoExit = true;
    PreferencesInForce b = readB;
    b.profileName = "WebM - VP9 Opus";
    b.profileIndex = 14;
    b.autoExit = false;  // as read: not a change
    b.simultaneous = 4;

    SavePreferencesFile(path, readA, a);
    SavePreferencesFile(path, readB, b);
    const PreferencesInForce both = ReadPreferencesFile(path, "/app/").prefs;
    EXPECT_EQ(both.outputPath, "/from-a/");
    EXPECT_TRUE(both.autoExit);
    EXPECT_EQ(both.profileName, "WebM - VP9 Opus");
    EXPECT_EQ(both.profileIndex, 14);
    EXPECT_EQ(both.simultaneous, 4);
    // The other section and the keys nobody changed stay as they were.
    EXPECT_NE(ReadTextFile(path).find("[Default]\r\nOutput Path=\r\n"), std::string::npos);
    EXPECT_EQ(both.overwrite, true);

    // A key both changed keeps the last save.
    PreferencesInForce again = b;
    again.outputPath = "/from-b/";
    SavePreferencesFile(path, b, again);
    EXPECT_EQ(ReadPreferencesFile(path, "/app/").prefs.outputPath, "/from-b/");

    // A window that changed nothing writes nothing.
    const std::string before = ReadTextFile(path);
    SavePreferencesFile(path, readA, readA);
    EXPECT_EQ(ReadTextFile(path), before);
}

// The same between two objects of the INI class held open side by side.
TEST(NewInifileSave, ASaveWritesItsChangesOverAnotherWritersFile) {
    TempDir tmp;
    const std::string path = tmp.file("p.ini");
    WriteTextFile(path, "[Main]\r\nA=1\r\nB=1\r\nC=1\r\n");
    TNewInifile first(path), second(path);
    first.WriteString("Main", "A", "first");
    first.WriteString("Main", "C", "1");  // the value it had: no change
    second.WriteString("Main", "B", "second");
    second.WriteString("Main", "C", "second");
    second.WriteString("Extra", "D", "second");
    second.Save();
    first.Save();
    EXPECT_EQ(ReadTextFile(path),
              "[Main]\r\nA=first\r\nB=second\r\nC=second\r\n[Extra]\r\nD=second\r\n");
    // The object holds the merged lines from then on.
    EXPECT_EQ(first.ReadString("Main", "B", ""), "second");
    first.WriteString("Main", "B", "first");
    first.Save();
    EXPECT_EQ(TNewInifile(path).ReadString("Main", "B", ""), "first");
    EXPECT_EQ(TNewInifile(path).ReadString("Extra", "D", ""), "second");
}

TEST(DamagedFileName, TheFirstNameNotTaken) {
    const std::vector<std::string> taken = {"/c/P.ini.damaged", "/c/P.ini.damaged.2"};
    auto isTaken = [&](const std::string& p) {
        return std::find(taken.begin(), taken.end(), p) != taken.end();
    };
    EXPECT_EQ(DamagedFileName("/c/Q.ini", isTaken), "/c/Q.ini.damaged");
    EXPECT_EQ(DamagedFileName("/c/P.ini", isTaken), "/c/P.ini.damaged.3");
}

// From a terminal, damaged preferences stop a run unless the options give
// what the file would have given.
TEST(PreferencesFile, ATerminalRunNeedsTheProfileAndTheOutputNamedOverDamagedPreferences) {
    const std::string damage = "The preferences file \"/c/Preferences.ini\" is damaged: x.";
    EXPECT_EQ(DamagedPreferencesRefusal("", false, false), "");
    EXPECT_EQ(DamagedPreferencesRefusal(damage, true, true), "");
    for (const bool profile : {false, true}) {
        const std::string refusal = DamagedPreferencesRefusal(damage, profile, !profile);
        EXPECT_EQ(refusal.rfind(damage, 0), 0u);
        EXPECT_NE(refusal.find("--profile"), std::string::npos);
        EXPECT_NE(refusal.find("--output"), std::string::npos);
    }
}
