/*
 * Tests TNewInifile, which loads an INI file's lines when it is built, answers ReadString,
 * ReadInteger, ReadBool and ReadFloat from them, and changes them in memory through WriteString
 * and WriteInteger. Lines() exposes the held lines and Modified() reports whether a write changed
 * any. SaveAndFree writes the lines back with CRLF breaks and releases the object, and it throws
 * IniFileError naming the file when the save cannot be done. Each case builds its own file in a
 * TempDir, then checks the bytes on disk and the folder listing, so that nothing extra is left
 * behind.
 */
#include "prefs/newinifile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// An INI object over a file holding `content`.
std::unique_ptr<TNewInifile> IniWith(const TempDir& dir, const std::string& content) {
    // Every call writes test.ini in the given folder, so each case gets its own TempDir to keep
    // contents apart.
    const std::string path = dir.file("test.ini");
    WriteTextFile(path, content);
    return std::make_unique<TNewInifile>(path);
}

// Every caller compares this with an empty or one-name list, so the unspecified directory order
// does not matter; it shows that no temporary file was left.
std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

// ---------------------------------------------------------------- reading

struct ReadCase {
    // Shown by SCOPED_TRACE when a case fails.
    const char* what;
    std::string content;
    std::string section;
    std::string key;
    std::string expected;  // the default passed is "<default>"
};

// A key matches wherever "key=" occurs in a line, so "Exit" first meets "Auto Exit=1" and gives
// "1". "Profile =3" holds no "Profile=", so the default comes back. The NUL case has length 16,
// which keeps "B=2" after the NUL, yet that key is not seen. A "[" inside a value does not end the
// section, while an indented header does.
const std::vector<ReadCase> kReadCases = {
    {"section letter case ignored", "[MAIN]\r\nProfile=3\r\n", "Main", "Profile", "3"},
    {"key letter case ignored", "[Main]\r\nOUTPUT PATH=x\r\n", "Main", "Output Path", "x"},
    {"blank after = kept", "[Main]\r\nProfile= 3\r\n", "Main", "Profile", " 3"},
    {"trailing blank kept", "[Main]\r\nProfile=3 \r\n", "Main", "Profile", "3 "},
    {"empty value is empty, not the default", "[Main]\r\nProfile=\r\n", "Main", "Profile", ""},
    {"missing key", "[Main]\r\nProfile=3\r\n", "Main", "Syn Mode", "<default>"},
    {"missing section", "[Main]\r\nProfile=3\r\n", "Default", "Profile", "<default>"},
    {"key names are not trimmed", "[Main]\r\nProfile =3\r\n", "Main", "Profile", "<default>"},
    {"value holding =", "[Main]\r\nArgs=-b=1\r\n", "Main", "Args", "-b=1"},
    {"key matched as a substring, first line wins", "[Main]\r\nAuto Exit=1\r\nExit=0\r\n", "Main",
     "Exit", "1"},
    {"key of the next section not seen", "[A]\r\nX=1\r\n[B]\r\nY=2\r\n", "A", "Y", "<default>"},
    {"indented header ends the section", "[A]\r\nX=1\r\n  [B]\r\nY=2\r\n", "A", "Y", "<default>"},
    {"first of two equal headers wins", "[A]\r\nX=1\r\n[A]\r\nX=2\r\n", "A", "X", "1"},
    {"value holding [ read whole", "[Main]\r\nOutput Path=/home/u/Videos [2020]\r\nProfile=4\r\n",
     "Main", "Output Path", "/home/u/Videos [2020]"},
    {"key below a value holding [ still found",
     "[Main]\r\nOutput Path=/home/u/Videos [2020]\r\nProfile=4\r\n[Other]\r\nProfile=9\r\n", "Main",
     "Profile", "4"},
    {"lone LF breaks", "[Main]\nA=1\nB=2", "Main", "B", "2"},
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
        // "11=value11" also holds "1=", but "1=value1" stands above it, so the first line holding
        // the searched text is always the right key.
        EXPECT_EQ(ini->ReadString("Main", std::to_string(i), ""), "value" + std::to_string(i));
    }
}

// Reads on an absent file give each default. SaveAndFree with nothing written makes no file and
// leaves the pointer null.
TEST(NewInifileRead, MissingFileGivesDefaultsAndIsNotCreated) {
    TempDir dir;
    const std::string path = dir.file("Preferences.ini");
    auto ini = std::make_unique<TNewInifile>(path);
    EXPECT_EQ(ini->ReadString("Main", "Output Path", "/out"), "/out");
    EXPECT_EQ(ini->ReadInteger("Main", "Profile", 2), 2);
    EXPECT_TRUE(ini->ReadBool("Main", "Overwrite", true));
    SaveAndFree(ini);
    EXPECT_EQ(ini, nullptr);
    EXPECT_FALSE(fs::exists(path)) << "reading alone creates nothing";
    EXPECT_NO_THROW(SaveAndFree(ini));  // a released object: nothing to do
}

// Reads, and writes that leave every line as it was, never touch the file:
// not its line breaks, not a damaged tail, not a file the user locked.
TEST(NewInifileSave, ReadingNeverWrites) {
    // Rewriting any of these would change them: LF breaks would become CRLF, the bytes after the
    // NUL would be lost, and the read-only file would make the save throw.
    const struct {
        const char* what;
        std::string content;
        mode_t mode;
    } cases[] = {
        {"hand-written LF breaks", "[Main]\nA=1\nB=2", 0644},
        {"damaged: bytes, a NUL, then the sections", std::string("x\0[Main]\r\nA=1\r\n", 15), 0644},
        {"read-only", "[Main]\r\nA=1\r\n", 0444},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("test.ini");
        WriteTextFile(path, c.content);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        auto ini = std::make_unique<TNewInifile>(path);
        ini->ReadString("Main", "A", "");
        ini->ReadInteger("Other", "B", 0);
        // In the damaged file the text ends at the NUL before [Main], so the read gives "" and no
        // write happens; in the other two cases the value already held is written back, which
        // leaves Modified false.
        if (ini->ReadString("Main", "A", "") == "1")
            ini->WriteString("Main", "A", "1");  // the value it has already
        EXPECT_FALSE(ini->Modified());
        EXPECT_NO_THROW(SaveAndFree(ini));
        EXPECT_EQ(ReadTextFile(path), c.content);
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"test.ini"});
        chmod(path.c_str(), 0644);
    }
}

// A leading blank is accepted and a trailing one is not. "$10", "0x10" and "x10" are read as
// hexadecimal, giving 16. 2147483648, which is INT32_MAX plus one, gives the default 7, while
// -2147483648 is accepted as INT32_MIN.
TEST(NewInifileRead, ReadIntegerConvertsOrGivesTheDefault) {
    const struct {
        std::string value;
        int32_t expected;  // the default passed is 7
    } cases[] = {{"3", 3},
                 {" 3", 3},
                 {"3 ", 7},
                 {"-5", -5},
                 {"+5", 5},
                 {"$10", 16},
                 {"0x10", 16},
                 {"x10", 16},
                 {"2147483647", 2147483647},
                 {"2147483648", 7},
                 {"-2147483648", INT32_MIN},
                 {"-2147483649", 7},
                 {"99999999999", 7},
                 {"", 7},
                 {"abc", 7},
                 {"1.5", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE("value \"" + c.value + "\"");
        TempDir dir;
        const auto ini = IniWith(dir, "[Main]\r\nProfile=" + c.value + "\r\n");
        EXPECT_EQ(ini->ReadInteger("Main", "Profile", 7), c.expected);
    }
}

// Any nonzero number, -1 and 2 included, is true, 0 is false, and "true" and "false" are read in
// any letter case. Anything else, such as "yes", "" or "1 ", gives the default, which is the only
// place where the two columns differ.
TEST(NewInifileRead, ReadBoolReadsNumbersAndWords) {
    const struct {
        std::string value;
        bool withFalseDefault, withTrueDefault;
    } cases[] = {
        {"1", true, true},    {"-1", true, true},  {"2", true, true},       {"true", true, true},
        {"True", true, true}, {"0", false, false}, {"FALSE", false, false}, {"false", false, false},
        {"yes", false, true}, {"", false, true},   {"no", false, true},     {"1 ", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("value \"" + c.value + "\"");
        TempDir dir;
        const auto ini = IniWith(dir, "[Main]\r\nAuto Exit=" + c.value + "\r\n");
        EXPECT_EQ(ini->ReadBool("Main", "Auto Exit", false), c.withFalseDefault);
        EXPECT_EQ(ini->ReadBool("Main", "Auto Exit", true), c.withTrueDefault);
    }
}

// A C++ locale whose decimal separator is a comma, as in many user locales.
struct CommaDecimal : std::numpunct<char> {
    // The decimal point that iostreams use for parsing and formatting under a locale holding this
    // facet.
    char do_decimal_point() const override { return ','; }
};

TEST(NewInifileRead, ReadFloatAlwaysUsesDotWhateverTheLocale) {
    // A locale built by adding a facet has no name, so std::locale::global leaves the C library's
    // locale unchanged; that is why setlocale is called separately below.
    const std::locale oldLocale = std::locale::global(std::locale(std::locale(), new CommaDecimal));
    // Copied into a string because the pointer that setlocale returns may be overwritten by the
    // next setlocale call.
    const std::string oldC = std::setlocale(LC_NUMERIC, nullptr);
    // Use a comma locale for the C library too when the machine has one.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name))
            break;

    struct FloatCase {
        std::string value;
        double expected;  // the default passed is 9.25
    };
    // "1,5" gives the default even under the comma locale, and, unlike ReadInteger, a leading
    // blank is refused as well. "1e" has no exponent digits and is refused.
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
    // The EXPECTs above do not stop the test, so these restores run even when a case fails; they
    // undo the changes in reverse order.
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
    // The lines held in memory as Lines() returns them, without line breaks.
    std::vector<std::string> expectedLines;
};

// A new key goes straight below its section header, so two new keys end up in the reverse order of
// their writes. A replaced line takes the key as it is spelled now ("b=5"). A new section is
// appended after the last line, a blank one included. A write to "Exit" replaces the whole "Auto
// Exit=1" line.
const std::vector<WriteCase> kWriteCases = {
    {"an existing key is replaced in place, spelled as written now",
     "[Main]\r\nA=1\r\nB=2\r\n[Other]\r\nB=9\r\n",
     {{"Main", "b", "5"}},
     {"[Main]", "A=1", "b=5", "[Other]", "B=9"}},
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

// New keys standing in reverse order of their first writes: the preferences
// file's order in preferences_test.
TEST(NewInifileWrite, WriteStringPlacesLinesByTheInsertionRules) {
    // Only the lines in memory are compared; nothing is saved here.
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto ini = IniWith(dir, c.content);
        for (const Write& w : c.writes)
            ini->WriteString(w.section, w.key, w.value);
        EXPECT_EQ(ini->Lines(), c.expectedLines);
    }
}

// ---------------------------------------------------------------- saving

TEST(NewInifileSave, LineBreaksAreWrittenAsCrLf) {
    struct SaveCase {
        const char* what;
        std::string content;
        std::string saved;  // after writing Z=1 into a new section [S]
    };
    // CRLF, a lone LF and a lone CR each end one line, so "A=1\r\r\n" is "A=1" then an empty line,
    // and it is saved as "A=1\r\n\r\n". A last line without a break gains one.
    const std::vector<SaveCase> cases = {
        {"lone LF", "[Main]\nA=1\nB=2\n", "[Main]\r\nA=1\r\nB=2\r\n"},
        {"lone CR", "[Main]\rA=1\r", "[Main]\r\nA=1\r\n"},
        {"mixed, blank lines kept", "[Main]\r\n\nA=1\r\r\n", "[Main]\r\n\r\nA=1\r\n\r\n"},
        {"last line without a break", "[Main]\r\nA=1", "[Main]\r\nA=1\r\n"},
        {"8-bit bytes kept", "[Main]\nP=\xE9\xFF\x80\n", "[Main]\r\nP=\xE9\xFF\x80\r\n"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto ini = IniWith(dir, c.content);
        ini->WriteString("S", "Z", "1");
        SaveAndFree(ini);
        EXPECT_EQ(ReadTextFile(dir.file("test.ini")), c.saved + "[S]\r\nZ=1\r\n");
    }
}

// A failed save names the file and the reason, releases the object and
// leaves the old file (or no file) as it was, with no temporary file behind.
void ExpectSaveFails(std::unique_ptr<TNewInifile>& ini, const std::string& path) {
    // The object must be null after the throw, so SaveAndFree releases it even when the save
    // fails.
    try {
        SaveAndFree(ini);
        ADD_FAILURE() << "the save should fail";
    } catch (const IniFileError& e) {
        const std::string start = "Cannot create file \"" + path + "\". ";
        // rfind with start position 0 looks only at position 0, so this is a prefix test.
        EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
        EXPECT_GT(std::string(e.what()).size(), start.size()) << "the reason is missing";
    }
    EXPECT_EQ(ini, nullptr);
}

// Not even the missing folder is created.
TEST(NewInifileSave, MissingFolderFailsAndLeavesNothing) {
    TempDir dir;
    const std::string path = dir.path() + "/missing/Preferences.ini";
    auto ini = std::make_unique<TNewInifile>(path);
    ini->WriteString("Main", "A", "1");
    ExpectSaveFails(ini, path);
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

// A change that cannot be stored without losing something is refused, and
// the file stays exactly as it was: a file the user made read-only (root
// included), a damaged file whose text after a NUL byte was never read.
TEST(NewInifileSave, FilesThatMustNotBeReplacedStayAsTheyWere) {
    const struct {
        const char* what;
        std::string content;
        mode_t mode;
        const char* reason;
    } cases[] = {
        {"read-only", "[Main]\r\nA=1\r\n", 0444, "Permission denied"},
        {"damaged", std::string("[Main]\r\nA=1\r\n\0[Two]\r\nB=2\r\n", 26), 0644, "NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("test.ini");
        WriteTextFile(path, c.content);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        auto ini = std::make_unique<TNewInifile>(path);
        // Changing 1 to 2 sets Modified, so the save is attempted and must refuse.
        ini->WriteString("Main", "A", "2");
        try {
            SaveAndFree(ini);
            ADD_FAILURE() << "the save should fail";
        } catch (const IniFileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + path + "\". ", 0), 0u)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadTextFile(path), c.content);
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"test.ini"});
        chmod(path.c_str(), 0644);
    }
}

// The disk fills up halfway through the new content (a file size limit
// stands in for it, and works for root too): the old file stays whole.
TEST(NewInifileSave, FailedSaveKeepsTheOldFileIntact) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit to stand in for a full disk";
#else
    TempDir dir;
    const std::string path = dir.file("Preferences.ini");
    const std::string old = "[Main]\r\nProfile=1\r\nOutput Path=/old\r\n";
    WriteTextFile(path, old);
    auto ini = std::make_unique<TNewInifile>(path);
    ini->WriteInteger("Main", "Profile", 2);
    // 100000 bytes makes the new content larger than the 4096-byte limit set below, so the write
    // stops part way.
    ini->WriteString("Main", "Output Path", std::string(100000, 'x'));

    // Only the soft limit is lowered and the hard limit stays, so restoring kept afterwards is
    // allowed without privileges.
    rlimit limit{}, kept{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
    limit = kept;
    limit.rlim_cur = 4096;
    // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; with the
    // signal ignored, the write returns an error instead.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    ExpectSaveFails(ini, path);
    setrlimit(RLIMIT_FSIZE, &kept);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadTextFile(path), old);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"Preferences.ini"});
#endif
}

TEST(NewInifileOpen, UnreadableFileFailsNamingTheFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no read permission bit (chmod sets only read-only)";
#else
    // Root is not held back by permission bits, so mode 0000 would not make opening fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const std::string path = dir.file("locked.apf");
    WriteTextFile(path, "[Main]\r\nA=1\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0000), 0);
    try {
        // Unlike a missing file, which gives defaults, an unreadable file makes the constructor
        // throw, and its message says "open" where a failed save says "create".
        TNewInifile ini(path);
        ADD_FAILURE() << "opening should fail";
    } catch (const IniFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot open file \"" + path + "\". "),
                  std::string::npos)
            << e.what();
    }
    chmod(path.c_str(), 0644);
#endif
}

TEST(NewInifileSave, SaveKeepsTheFilesPermissions) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test body, so the lines below do not run on Windows.
    GTEST_SKIP() << "Windows keeps no group and other permission bits";
#endif
    TempDir dir;
    const std::string path = dir.file("profile.apf");
    WriteTextFile(path, "[Main]\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    auto ini = std::make_unique<TNewInifile>(path);
    ini->WriteString("Main", "A", "1");
    SaveAndFree(ini);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits and keeps only the permissions, which must still
    // be 0640 after the save.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadTextFile(path), "[Main]\r\nA=1\r\n");
}

}  // namespace
