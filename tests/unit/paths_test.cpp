/*
 * Tests path helpers, input matching and small text conversions through tables of cases, each
 * checked in a loop. Folder tests build real files in a temporary folder, while help-file choice
 * goes through an injected existence check and touches no disk. Paths that are compared go through
 * NativePath, so one table serves each platform's separators.
 */
#include "engine/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/text_util.h"
#include "profiles/catalogue.h"
#include "support/test_support.h"
#include "tasks/input_listing.h"

// The extension is what follows the last dot of the name only: a dot in a folder name gives none,
// and a name that is only .avi strips to empty. AddBackslash appends a separator only when one is
// missing.
TEST(Paths, NamesAndExtensions) {
    const struct {
        const char* path;
        const char* name;
        const char* ext;
        const char* stripped;  // StripExtension of the name
    } cases[] = {
        {"/v/movie.final.avi", "movie.final.avi", ".avi", "movie.final"},
        {"/v/clip", "clip", "", "clip"},
        {"/v/.avi", ".avi", ".avi", ""},
        {"/v.d/clip", "clip", "", "clip"},
        {"/v/clip.AVI", "clip.AVI", ".AVI", "clip"},
        {"/v/Übung 1.mp4", "Übung 1.mp4", ".mp4", "Übung 1"},
    };
    for (const auto& c : cases) {
        const std::string path = NativePath(c.path);
        EXPECT_EQ(ExtractFileName(path), c.name) << path;
        EXPECT_EQ(ExtractFileExt(path), c.ext) << path;
        EXPECT_EQ(StripExtension(ExtractFileName(path)), c.stripped) << path;
    }
    EXPECT_EQ(AddBackslash(NativePath("/v")), NativePath("/v/"));
    EXPECT_EQ(AddBackslash(NativePath("/v/")), NativePath("/v/"));
    EXPECT_EQ(AddBackslash(NativePath("/")), NativePath("/"));
}

// Only the last extension counts and only letter case is forgiven, so clip.avi.bak and a folder
// named .avi are refused.
TEST(Paths, InputExtensionIgnoresLetterCaseOnly) {
    const std::vector<std::string> exts = {".avi", ".mpg", ".mp4"};
    const struct {
        const char* path;
        bool accepted;
    } cases[] = {
        {"/v/clip.AVI", true}, {"/v/clip.avi", true},  {"/v/clip.avi.bak", false},
        {"/v/clip", false},    {"/v.avi/clip", false}, {"/v/x.flv", false},
        {"/v/x.Mp4", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasInputExtension(NativePath(c.path), exts), c.accepted) << c.path;
}

// Leading blanks are accepted but trailing ones are not; $, 0x and x all mark hex. Values are
// 32-bit: 2147483648 fails, while $FFFFFFFF wraps to -1.
TEST(TextUtil, IntegerConversionOfTheIniClass) {
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"3", true, 3},           {" 3", true, 3},
        {"3 ", false, 0},         {"-12", true, -12},
        {"+7", true, 7},          {"$10", true, 16},
        {"0x10", true, 16},       {"x1F", true, 31},
        {"", false, 0},           {"-", false, 0},
        {"1.5", false, 0},        {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN},
        {"$FFFFFFFF", true, -1},  {"12a", false, 0},
    };
    for (const auto& c : cases) {
        const auto v = TryStrToInt(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        // The value is read only when one came back, so a failed first check does not dereference
        // an empty optional.
        if (c.ok && v) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
}

// Exact halves go to the even neighbour, so 12.5 gives 12 and 13.5 gives 14; 0.49 is no half and
// rounds down.
TEST(TextUtil, RoundsHalvesToEven) {
    const struct {
        double x, r;
    } cases[] = {{0.5, 0},     {1.5, 2},   {2.5, 2},   {-0.5, 0},    {12.5, 12}, {13.5, 14},
                 {284.5, 284}, {98.5, 98}, {87.5, 88}, {109.5, 110}, {0.49, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.x), c.r) << c.x;
}

TEST(InputListing, WildcardsIgnoreLetterCase) {
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.avi", "a.avi", true},   {"*.avi", "B.AVI", true},   {"*.avi", "a.avi.txt", false},
        {"*.mpg", "x.mpeg", false}, {"*.mpeg", "x.mpeg", true}, {"?.avi", "ab.avi", false},
        {"*", "anything", true},    {"*.avi", ".avi", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// The pattern list ends in a semicolon. The hidden file, the file in the subfolder and the folder
// named sub.avi are left out, and names sort ignoring case: a, B, Z.
TEST(InputListing, FolderScanTakesMatchingFilesInNameOrder) {
    TempDir dir;
    for (const char* f : {"c.txt", "B.mpg", "a.avi", ".hidden.avi", "Z.MP4"})
        WriteTextFile(dir.file(f), "x");
    std::filesystem::create_directory(dir.file("d"));
    WriteTextFile(dir.file("d/e.avi"), "x");
    std::filesystem::create_directory(dir.file("sub.avi"));
    std::vector<std::string> names;
    std::string error;
    ASSERT_TRUE(ListInputFolder(dir.path(), "*.avi;*.mpg;*.mp4;", names, error));
    EXPECT_EQ(names, (std::vector<std::string>{"a.avi", "B.mpg", "Z.MP4"}));

    EXPECT_FALSE(ListInputFolder(dir.file("missing"), "*.avi;", names, error));
    EXPECT_FALSE(error.empty());
}

// Both LF and CR LF end a line; blank lines give no entry, trailing blanks and tabs go, leading
// ones stay, and bytes that are not UTF-8 are kept.
TEST(InputListing, ListFileEntriesLoseByteOrderMarkAndTrailingBlanks) {
    const struct {
        const char* name;
        std::string content;
        std::vector<std::string> entries;
    } cases[] = {
        {"plain", "/v/a.avi\n/v/b.avi\n", {"/v/a.avi", "/v/b.avi"}},
        {"byte-order mark", "\xEF\xBB\xBF/v/a.avi\r\n/v/b.avi", {"/v/a.avi", "/v/b.avi"}},
        {"trailing blanks and tabs", "/v/a.avi \t\n/v/b.avi  \r\n", {"/v/a.avi", "/v/b.avi"}},
        {"empty lines are no entries", "\n  \n/v/a b.avi\n\n", {"/v/a b.avi"}},
        {"leading blanks belong to the name", " /v/a.avi", {" /v/a.avi"}},
        {"not UTF-8 stays as bytes", "/v/caf\xE9.avi\n", {"/v/caf\xE9.avi"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListFileEntries(c.content), c.entries) << c.name;
}

// A relative folder is joined to the application folder as typed, with a leading ./ dropped and ..
// left in; . gives the folder itself, absolute paths pass unchanged and empty stays empty.
TEST(Paths, RelativeOutputFolderIsTakenInsideTheApplicationFolder) {
    const struct {
        const char *typed, *whole;
    } cases[] = {
        {"relout", "/opt/q/relout"},
        {"./relout/", "/opt/q/relout/"},
        {"a/../b", "/opt/q/a/../b"},
        {".", "/opt/q/"},
        {"/srv/out/", "/srv/out/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveOutputPath(NativePath(c.typed), NativePath("/opt/q/")),
                  NativePath(c.whole))
            << c.typed;
}

// The .chm wins when present; the shipped .html is chosen only when the .chm is missing and the
// .html exists.
TEST(Paths, HelpOpensTheShippedPageWhenTheSystemsHelpFileIsMissing) {
    const struct {
        std::vector<std::string> present;
        const char* opened;
    } cases[] = {
        {{"/q/Quillon.chm", "/q/Quillon.html"}, "/q/Quillon.chm"},
        {{"/q/Quillon.html"}, "/q/Quillon.html"},
        {{}, "/q/Quillon.chm"},  // nothing to fall back on: the shell says so
    };
    for (const auto& c : cases) {
        auto exists = [&](const std::string& f) {
            return std::find(c.present.begin(), c.present.end(), f) != c.present.end();
        };
        EXPECT_EQ(ChooseHelpFile("/q/", "Quillon.chm", exists), c.opened) << c.opened;
    }
}

// Unlike the input listing, a hidden file is listed here; the extension match ignores case, a bare
// apf and a folder are left out, and a missing folder gives an empty list.
TEST(Catalogue, ListsProfilesByExtensionInNameOrder) {
    TempDir dir;
    for (const char* f :
         {"zeta.apf", "My.Best.apf", "alpha.APF", ".hidden.apf", "notes.txt", "apf"})
        WriteTextFile(dir.file(f), "");
    std::filesystem::create_directory(dir.file("folder.apf"));
    EXPECT_EQ(ListFilesByExt(dir.path(), ".apf"),
              (std::vector<std::string>{".hidden.apf", "alpha.APF", "My.Best.apf", "zeta.apf"}));
    EXPECT_TRUE(ListFilesByExt(dir.file("none"), ".apf").empty());
}
