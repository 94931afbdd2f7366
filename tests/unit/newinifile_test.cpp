#include "prefs/newinifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// An INI object over a file holding `content`.
std::unique_ptr<TNewInifile> IniWith(const TempDir& dir, const std::string& content) {
    const std::string path = dir.file("test.ini");
    WriteTextFile(path, content);
    return std::make_unique<TNewInifile>(path);
}

std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

// ---------------------------------------------------------------- reading

struct ReadCase {
    const char* what;
    std::string content;
    std::string section;
    std::string key;
    std::string expected;  // the default passed is "<default>"
};

const std::vector<ReadCase> kReadCases = {
    {"plain value", "[Main]\r\nProfile=3\r\n", "Main", "Profile", "3"},
    {"section letter case ignored", "[MAIN]\r\nProfile=3\r\n", "Main", "Profile", "3"},
    {"key letter case ignored", "[Main]\r\nOUTPUT PATH=x\r\n", "Main", "Output Path", "x"},
    {"blank after = kept", "[Main]\r\nProfile= 3\r\n", "Main", "Profile", " 3"},
    {"trailing blank kept", "[Main]\r\nProfile=3 \r\n", "Main", "Profile", "3 "},
    {"empty value is empty, not the default", "[Main]\r\nProfile=\r\n", "Main", "Profile", ""},
    {"missing key", "[Main]\r\nProfile=3\r\n", "Main", "Syn Mode", "<default>"},
    {"missing section", "[Main]\r\nProfile=3\r\n", "Default", "Profile", "<default>"},
    {"empty file", "", "Main", "Profile", "<default>"},
    {"key names are not trimmed", "[Main]\r\nProfile =3\r\n", "Main", "Profile", "<default>"},
    {"value holding =", "[Main]\r\nArgs=-b=1\r\n", "Main", "Args", "-b=1"},
    {"key matched as a substring, first line wins", "[Main]\r\nAuto Exit=1\r\nExit=0\r\n", "Main",
     "Exit", "1"},
    {"key of the next section not seen", "[A]\r\nX=1\r\n[B]\r\nY=2\r\n", "A", "Y", "<default>"},
    {"later section read", "[A]\r\nX=1\r\n[B]\r\nX=2\r\n", "B", "X", "2"},
    {"indented header ends the section", "[A]\r\nX=1\r\n  [B]\r\nY=2\r\n", "A", "Y", "<default>"},
    {"first of two equal headers wins", "[A]\r\nX=1\r\n[A]\r\nX=2\r\n", "A", "X", "1"},
    {"value holding [ read whole", "[Main]\r\nOutput Path=/home/u/Videos [2020]\r\nProfile=4\r\n",
     "Main", "Output Path", "/home/u/Videos [2020]"},
    {"key below a value holding [ still found",
     "[Main]\r\nOutput Path=/home/u/Videos [2020]\r\nProfile=4\r\n[Other]\r\nProfile=9\r\n", "Main",
     "Profile", "4"},
    {"value holding ] and [", "[Main]\r\nP=a]b[c\r\nQ=5\r\n", "Main", "Q", "5"},
    {"lone LF breaks", "[Main]\nA=1\nB=2", "Main", "B", "2"},
    {"lone CR breaks", "[Main]\rA=1\rB=2\r", "Main", "B", "2"},
    {"NUL ends the text", std::string("[Main]\nA=1\n\0B=2\n", 16), "Main", "B", "<default>"},
    {"semicolon line is an ordinary line", "[Main]\r\n;A=1\r\n", "Main", "A", "1"},
    {"non-ASCII bytes kept", "[G\xC3\xA9n\xC3\xA9ral]\r\nDossier=/home/zo\xC3\xAB/\xFF\r\n",
     "G\xC3\xA9n\xC3\xA9ral", "Dossier", "/home/zo\xC3\xAB/\xFF"},
    {"non-ASCII letters compare as bytes", "[\xC3\x89T\xC3\x89]\r\nA=1\r\n", "\xC3\xA9t\xC3\xA9",
     "A", "<default>"},
};

TEST(NewInifileRead, ReadStringFollowsTheMatchingRules) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto ini = IniWith(dir, c.content);
        EXPECT_EQ(ini->ReadString(c.section, c.key, "<default>"), c.expected);
    }
}

TEST(NewInifileRead, NumberedKeysInAscendingOrderAreFoundExactly) {
    // A profile's main section lists its keys "0", "1", ... "11"; "0=" must
    // meet the line of key 0 before the line of key 10.
    std::string content = "[Main]\r\n";
    for (int i = 0; i <= 11; ++i)
        content += std::to_string(i) + "=value" + std::to_string(i) + "\r\n";
    TempDir dir;
    const auto ini = IniWith(dir, content);
    for (int i = 0; i <= 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ini->ReadString("Main", std::to_string(i), ""), "value" + std::to_string(i));
    }
}

TEST(NewInifileRead, MissingFileGivesDefaultsAndSavesAsEmptyFile) {
    TempDir dir;
    const std::string path = dir.file("Preferences.ini");
    auto ini = std::make_unique<TNewInifile>(path);
    EXPECT_EQ(ini->FileName(), path);
    EXPECT_TRUE(ini->Lines().empty());
    EXPECT_EQ(ini->ReadString("Main", "Output Path", "/out"), "/out");
    EXPECT_EQ(ini->ReadInteger("Main", "Profile", 2), 2);
    EXPECT_TRUE(ini->ReadBool("Main", "Overwrite", true));
    EXPECT_DOUBLE_EQ(ini->ReadFloat("Main", "Rate", 1.5), 1.5);
    EXPECT_FALSE(fs::exists(path)) << "reading alone creates nothing before the save";

    SaveAndFree(ini);
    EXPECT_EQ(ini, nullptr);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

struct IntCase {
    std::string value;
    int32_t expected;  // the default passed is 7
};

TEST(NewInifileRead, ReadIntegerConvertsOrGivesTheDefault) {
    const std::vector<IntCase> cases = {
        {"3", 3},
        {" 3", 3},
        {"3 ", 7},
        {"-5", -5},
        {"+5", 5},
        {"$10", 16},
        {"0x10", 16},
        {"x10", 16},
        {"2147483647", 2147483647},
        {"2147483648", 7},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"-2147483649", 7},
        {"99999999999", 7},
        {"", 7},
        {"abc", 7},
        {"1.5", 7},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE("value \"" + c.value + "\"");
        TempDir dir;
        const auto ini = IniWith(dir, "[Main]\r\nProfile=" + c.value + "\r\n");
        EXPECT_EQ(ini->ReadInteger("Main", "Profile", 7), c.expected);
    }
    TempDir dir;
    const auto ini = IniWith(dir, "[Main]\r\n");
    EXPECT_EQ(ini->ReadInteger("Main", "Profile", -12), -12);
}

struct BoolCase {
    std::string value;
    bool withFalseDefault;
    bool withTrueDefault;
};

TEST(NewInifileRead, ReadBoolReadsNumbersAndWords) {
    const std::vector<BoolCase> cases = {
        {"1", true, true},    {"-1", true, true},  {"2", true, true},       {"true", true, true},
        {"True", true, true}, {"0", false, false}, {"FALSE", false, false}, {"false", false, false},
        {"yes", false, true}, {"", false, true},   {"no", false, true},     {"1 ", false, true},
    };
    for (const BoolCase& c : cases) {
        SCOPED_TRACE("value \"" + c.value + "\"");
        TempDir dir;
        const auto ini = IniWith(dir, "[Main]\r\nAuto Exit=" + c.value + "\r\n");
        EXPECT_EQ(ini->ReadBool("Main", "Auto Exit", false), c.withFalseDefault);
        EXPECT_EQ(ini->ReadBool("Main", "Auto Exit", true), c.withTrueDefault);
    }
    TempDir dir;
    const auto ini = IniWith(dir, "[Main]\r\n");
    EXPECT_TRUE(ini->ReadBool("Main", "Auto Exit", true));
    EXPECT_FALSE(ini->ReadBool("Main", "Auto Exit", false));
}

// A C++ locale whose decimal separator is a comma, as in many user locales.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(NewInifileRead, ReadFloatAlwaysUsesDotWhateverTheLocale) {
    const std::locale oldLocale = std::locale::global(std::locale(std::locale(), new CommaDecimal));
    const std::string oldC = std::setlocale(LC_NUMERIC, nullptr);
    // Use a comma locale for the C library too when the machine has one.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name))
            break;

    struct FloatCase {
        std::string value;
        double expected;  // the default passed is 9.25
    };
    const std::vector<FloatCase> cases = {
        {"1.5", 1.5},   {"-2.25e1", -22.5}, {".5", 0.5}, {"+3", 3.0},   {"1,5", 9.25},
        {" 1.5", 9.25}, {"1.5 ", 9.25},     {"", 9.25},  {"abc", 9.25}, {"1e", 9.25},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE("value \"" + c.value + "\"");
        TempDir dir;
        const auto ini = IniWith(dir, "[Main]\r\nRate=" + c.value + "\r\n");
        EXPECT_DOUBLE_EQ(ini->ReadFloat("Main", "Rate", 9.25), c.expected);
    }
    // A missing key gives the default back exactly, whatever its digits.
    TempDir dir;
    const auto ini = IniWith(dir, "[Main]\r\n");
    for (double def : {0.1, 1.0 / 3.0, -1e300, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(def);
        EXPECT_EQ(ini->ReadFloat("Main", "Rate", def), def);
    }
    EXPECT_TRUE(
        std::isnan(ini->ReadFloat("Main", "Rate", std::numeric_limits<double>::quiet_NaN())));

    std::setlocale(LC_NUMERIC, oldC.c_str());
    std::locale::global(oldLocale);
}

// ---------------------------------------------------------------- writing

struct Write {
    std::string section;
    std::string key;
    std::string value;
};

struct WriteCase {
    const char* what;
    std::string content;
    std::vector<Write> writes;
    std::vector<std::string> expectedLines;
};

const std::vector<WriteCase> kWriteCases = {
    {"new keys stand in reverse order of their first writes",
     "",
     {{"S", "A", "1"}, {"S", "B", "2"}, {"S", "C", "3"}},
     {"[S]", "C=3", "B=2", "A=1"}},
    {"an existing key is replaced in place, spelled as written now",
     "[Main]\r\nA=1\r\nB=2\r\n[Other]\r\nB=9\r\n",
     {{"Main", "b", "5"}},
     {"[Main]", "A=1", "b=5", "[Other]", "B=9"}},
    {"an existing key keeps its place when written again",
     "",
     {{"S", "A", "1"}, {"S", "B", "2"}, {"S", "A", "3"}},
     {"[S]", "B=2", "A=3"}},
    {"a new key becomes the first line of its section",
     "[Main]\r\nA=1\r\n[Other]\r\nB=2\r\n",
     {{"Other", "C", "3"}},
     {"[Main]", "A=1", "[Other]", "C=3", "B=2"}},
    {"a new section is appended at the end",
     "[Main]\r\nA=1\r\n\r\n",
     {{"Default", "A", "0"}},
     {"[Main]", "A=1", "", "[Default]", "A=0"}},
    {"the header is found case-insensitively and not added again",
     "[MAIN]\r\nA=1\r\n",
     {{"Main", "B", "2"}},
     {"[MAIN]", "B=2", "A=1"}},
    {"a key in another section is not replaced",
     "[A]\r\nX=1\r\n[B]\r\nY=2\r\n",
     {{"A", "Y", "3"}},
     {"[A]", "Y=3", "X=1", "[B]", "Y=2"}},
    {"a key below a value holding [ is replaced, not added twice",
     "[Main]\r\nOutput Path=/v [2020]\r\nProfile=4\r\n[Other]\r\nProfile=9\r\n",
     {{"Main", "Profile", "5"}},
     {"[Main]", "Output Path=/v [2020]", "Profile=5", "[Other]", "Profile=9"}},
    {"a value holding [ is replaced as a whole",
     "[Main]\r\nOutput Path=/v [2020]\r\nProfile=4\r\n",
     {{"Main", "Output Path", "/w [2021] [x]"}, {"Main", "Profile", "1"}},
     {"[Main]", "Output Path=/w [2021] [x]", "Profile=1"}},
    {"other lines are kept as they are",
     "junk\r\n[Main]\r\n; note\r\n\r\nA=1\r\n",
     {{"Main", "A", "2"}},
     {"junk", "[Main]", "; note", "", "A=2"}},
    {"substring match replaces the first line holding key=",
     "[Main]\r\nAuto Exit=1\r\nExit=0\r\n",
     {{"Main", "Exit", "5"}},
     {"[Main]", "Exit=5", "Exit=0"}},
};

TEST(NewInifileWrite, WriteStringPlacesLinesByTheInsertionRules) {
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto ini = IniWith(dir, c.content);
        for (const Write& w : c.writes)
            ini->WriteString(w.section, w.key, w.value);
        EXPECT_EQ(ini->Lines(), c.expectedLines);
    }
}

TEST(NewInifileWrite, WrittenValuesReadBack) {
    TempDir dir;
    const std::string path = dir.file("profile.apf");
    auto ini = std::make_unique<TNewInifile>(path);
    ini->WriteString("Main", "Output Path", "/home/zo\xC3\xAB/Videos [2020]");
    ini->WriteString("Main", "Comment", " padded ");
    ini->WriteInteger("Main", "Profile", -5);
    ini->WriteInteger("Main", "Big", std::numeric_limits<int32_t>::min());
    ini->WriteBool("Main", "Auto Exit", true);
    ini->WriteBool("Main", "Overwrite", false);
    SaveAndFree(ini);

    const TNewInifile back(path);
    EXPECT_EQ(back.ReadString("Main", "Output Path", ""), "/home/zo\xC3\xAB/Videos [2020]");
    EXPECT_EQ(back.ReadString("Main", "Comment", ""), " padded ");
    EXPECT_EQ(back.ReadString("Main", "Profile", ""), "-5");
    EXPECT_EQ(back.ReadInteger("Main", "Profile", 0), -5);
    EXPECT_EQ(back.ReadInteger("Main", "Big", 0), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(back.ReadString("Main", "Auto Exit", ""), "1");
    EXPECT_TRUE(back.ReadBool("Main", "Auto Exit", false));
    EXPECT_EQ(back.ReadString("Main", "Overwrite", ""), "0");
    EXPECT_FALSE(back.ReadBool("Main", "Overwrite", true));
}

// ---------------------------------------------------------------- saving

TEST(NewInifileSave, LineBreaksAreWrittenAsCrLf) {
    struct SaveCase {
        const char* what;
        std::string content;
        std::string saved;
    };
    const std::vector<SaveCase> cases = {
        {"lone LF", "[Main]\nA=1\nB=2\n", "[Main]\r\nA=1\r\nB=2\r\n"},
        {"lone CR", "[Main]\rA=1\r", "[Main]\r\nA=1\r\n"},
        {"mixed, blank lines kept", "[Main]\r\n\nA=1\r\r\n", "[Main]\r\n\r\nA=1\r\n\r\n"},
        {"last line without a break", "[Main]\r\nA=1", "[Main]\r\nA=1\r\n"},
        {"CR LF unchanged", "[Main]\r\nA=1\r\n", "[Main]\r\nA=1\r\n"},
        {"text after a NUL dropped", std::string("A=1\r\n\0B=2\r\n", 11), "A=1\r\n"},
        {"8-bit bytes kept", "[Main]\nP=\xE9\xFF\x80\n", "[Main]\r\nP=\xE9\xFF\x80\r\n"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto ini = IniWith(dir, c.content);
        SaveAndFree(ini);
        EXPECT_EQ(ReadTextFile(dir.file("test.ini")), c.saved);
    }
}

TEST(NewInifileSave, PreferencesWrittenInReverseOrderComeOutInOrder) {
    // Closing the program with the default settings writes the keys from
    // "Profile" up to "Overwrite"; each new key goes first in its section.
    TempDir dir;
    const std::string path = dir.file("Preferences.ini");
    const std::string outDir = dir.path() + "/";
    auto ini = std::make_unique<TNewInifile>(path);
    ini->WriteInteger("Main", "Profile", 0);
    ini->WriteString("Main", "Output Path", outDir);
    ini->WriteInteger("Main", "Syn Mode", 0);
    ini->WriteBool("Main", "Auto Open Dir", true);
    ini->WriteBool("Main", "Auto Exit", false);
    ini->WriteBool("Main", "Auto Turn Off", false);
    ini->WriteBool("Main", "Overwrite", true);
    SaveAndFree(ini);
    EXPECT_EQ(ReadTextFile(path),
              "[Main]\r\nOverwrite=1\r\nAuto Turn Off=0\r\nAuto Exit=0\r\nAuto Open Dir=1\r\n"
              "Syn Mode=0\r\nOutput Path=" +
                  outDir + "\r\nProfile=0\r\n");

    // Saving the same values again changes nothing.
    ini = std::make_unique<TNewInifile>(path);
    ini->WriteBool("Main", "Overwrite", true);
    ini->WriteInteger("Main", "Profile", 0);
    const std::string before = ReadTextFile(path);
    SaveAndFree(ini);
    EXPECT_EQ(ReadTextFile(path), before);
}

TEST(NewInifileSave, SaveAndFreeOnNullDoesNothing) {
    std::unique_ptr<TNewInifile> ini;
    EXPECT_NO_THROW(SaveAndFree(ini));
    EXPECT_EQ(ini, nullptr);
}

TEST(NewInifileSave, MissingFolderFailsNamingTheFileAndLeavesNothing) {
    TempDir dir;
    const std::string path = dir.path() + "/missing/Preferences.ini";
    auto ini = std::make_unique<TNewInifile>(path);
    ini->WriteString("Main", "A", "1");
    try {
        SaveAndFree(ini);
        ADD_FAILURE() << "the save should fail";
    } catch (const IniFileError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("Cannot create file \"" + path + "\". "), std::string::npos) << text;
        EXPECT_GT(text.size(), ("Cannot create file \"" + path + "\". ").size())
            << "the reason is missing: " << text;
    }
    EXPECT_EQ(ini, nullptr) << "the object is released even when the save fails";
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

TEST(NewInifileSave, FailedSaveKeepsTheOldFileIntact) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    TempDir dir;
    const std::string path = dir.file("Preferences.ini");
    const std::string old = "[Main]\r\nProfile=1\r\nOutput Path=/old\r\n";
    WriteTextFile(path, old);
    auto ini = std::make_unique<TNewInifile>(path);
    ini->WriteInteger("Main", "Profile", 2);
    ini->WriteString("Main", "Output Path", std::string(100000, 'x'));

    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    bool threw = false;
    try {
        SaveAndFree(ini);
    } catch (const IniFileError& e) {
        threw = true;
        EXPECT_NE(std::string(e.what()).find("Cannot create file \"" + path + "\". "),
                  std::string::npos)
            << e.what();
    }
    chmod(dir.path().c_str(), 0755);
    EXPECT_TRUE(threw);
    EXPECT_EQ(ini, nullptr);
    EXPECT_EQ(ReadTextFile(path), old);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"Preferences.ini"})
        << "no temporary file is left behind";
}

TEST(NewInifileOpen, UnreadableFileFailsNamingTheFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const std::string path = dir.file("locked.apf");
    WriteTextFile(path, "[Main]\r\nA=1\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0000), 0);
    try {
        TNewInifile ini(path);
        ADD_FAILURE() << "opening should fail";
    } catch (const IniFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot open file \"" + path + "\". "),
                  std::string::npos)
            << e.what();
    }
    chmod(path.c_str(), 0644);
}

TEST(NewInifileSave, SaveKeepsTheFilesPermissions) {
    TempDir dir;
    const std::string path = dir.file("profile.apf");
    WriteTextFile(path, "[Main]\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    auto ini = std::make_unique<TNewInifile>(path);
    ini->WriteString("Main", "A", "1");
    SaveAndFree(ini);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadTextFile(path), "[Main]\r\nA=1\r\n");
}

}  // namespace
