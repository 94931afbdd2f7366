// quillon-cli starts as the window starts: an installed application folder
// sends preferences and outputs to the user's folders. And the names it
// plans: one file named in several ways is one task, and an input whose name
// is near the longest a file may have still converts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "cli/cli_fixture.h"
#include "prefs/config_location.h"
#include "support/standin_script.h"

namespace fs = std::filesystem;

namespace {

// An environment variable set (or removed) for the life of the object.
class ScopedEnv {
public:
    // The old value is saved before anything changes, so the destructor can put the environment
    // back as it was; a variable that was unset leaves kept_ empty.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = getenv(name))
            kept_ = old;
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    // A variable that existed before gets its old value back; one that did not is removed again,
    // even though the constructor gave it a value.
    ~ScopedEnv() { kept_ ? setenv(name_, kept_->c_str(), 1) : unsetenv(name_); }

private:
    // Only the pointer is kept, so the caller's string must outlive the object; the tests pass
    // string literals.
    const char* name_;
    std::optional<std::string> kept_;
};

// Every file below `dir` with its content.
std::map<std::string, std::string> Contents(const std::string& dir) {
    // Keys are full path strings, so two snapshots of the same folder compare path by path.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[e.path().string()] = ReadTextFile(e.path().string());
    return files;
}

// The files that came, went or changed between two Contents.
std::set<std::string> Changed(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after) {
    std::set<std::string> changed;
    // The first pass finds files that are new or whose text differs; the second finds files that
    // are gone.
    for (const auto& [path, content] : after)
        if (!before.count(path) || before.at(path) != content)
            changed.insert(path);
    for (const auto& [path, content] : before)
        if (!after.count(path))
            changed.insert(path);
    return changed;
}

// Lists only the names directly in `dir`, not below it; a folder that does not exist gives an
// empty set instead of the exception that directory_iterator would throw, so a missing output
// folder fails the comparison rather than the whole test.
std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
    return names;
}

}  // namespace

TEST(CliStart, AnInstalledFolderKeepsTheUsersPreferencesAndOutputsOutOfIt) {
    struct Case {
        const char* name;
        std::string userPreferences;  // empty: the user has none yet (first start)
        std::string outputFolder;     // below the test's folder
        std::set<std::string> outputs;
    };
    const Case cases[] = {
        // The shipped preferences are copied; the first output folder is home.
        {"first start", "", "home", {"clip.mp4"}},
        {"the user's own preferences",
         "[Main]\r\nProfile Name=AVI - MPEG-4 MP3\r\nOutput Path=@/chosen\r\nOverwrite=0\r\n",
         "chosen",
         {"clip.avi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both profiles are listed so the user's chosen "AVI - MPEG-4 MP3" exists next to the
        // shipped default.
        CliApp app(StandinTranscoderPath(), {"MP4 - H.264 AAC", "AVI - MPEG-4 MP3"});
        StandinScript s;
        s.Convert().Exit(0);
        s.WriteTo(app.app + kStandinScriptName);
        // The shipped preferences carry Version=7.1, which the --version run below must print as
        // "V7.1".
        WriteTextFile(app.app + "Preferences.ini",
                      "[Main]\r\nVersion=7.1\r\nProfile Name=MP4 - H.264 AAC\r\n");
        // The marker makes the folder count as installed, so preferences and outputs must go to
        // the user's folders named by HOME and XDG_CONFIG_HOME.
        WriteTextFile(app.app + kInstalledMarker, "installed\n");
        const std::string in = app.Input("in/clip.avi");
        const std::string home = app.tmp.file("home"), config = app.tmp.file("config");
        fs::create_directories(home);
        const std::string user = config + "/Quillon/";
        if (!c.userPreferences.empty()) {
            std::string text = c.userPreferences;
            // '@' stands for the test's folder: "Output Path=@/chosen" becomes "<tmp>/chosen",
            // which is where the case's outputFolder "chosen" looks.
            const size_t at = text.find('@');
            if (at != std::string::npos)
                text.replace(at, 1, app.tmp.path());
            fs::create_directories(user);
            WriteTextFile(user + "Preferences.ini", text);
        }
        // The snapshot is taken before either run, so anything the program writes into the
        // application folder shows up in Changed.
        const auto installed = Contents(app.app);
        // Both variables point inside the temporary folder and are restored when this loop pass
        // ends.
        const ScopedEnv homeVar("HOME", home), xdgVar("XDG_CONFIG_HOME", config);

        int code = -1;
        std::string printed = app.Run({"--version"}, &code);
        EXPECT_EQ(code, 0) << printed;
        EXPECT_NE(printed.find("V7.1"), std::string::npos) << printed;
        printed = app.Run({in}, &code);
        EXPECT_EQ(code, 0) << printed;

        // On first start the shipped MP4 profile writes clip.mp4 to home; with the user's file the
        // AVI profile writes clip.avi to "chosen".
        EXPECT_EQ(Names(app.tmp.file(c.outputFolder)), c.outputs) << printed;
        EXPECT_EQ(Changed(installed, Contents(app.app)), std::set<std::string>{})
            << "the application folder was written";
        // On first start the user's preferences must be a byte-for-byte copy of the shipped file.
        if (c.userPreferences.empty())
            EXPECT_EQ(ReadTextFile(user + "Preferences.ini"),
                      installed.at(app.app + "Preferences.ini"));
    }
}

TEST(CliNames, OneFileNamedSeveralWaysIsConvertedOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> named;  // below the test's folder
    };
    const Case cases[] = {
        {"a spelling through ..", {"in/clip.avi", "in/../in/clip.avi"}},
        {"a spelling through .", {"in/./clip.avi", "in/clip.avi"}},
        {"a link to it", {"in/clip.avi", "links/other.avi"}},
        {"its folder and the file again", {"in", "in/../in/clip.avi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliApp app(StandinTranscoderPath());
        const std::string record = app.tmp.file("record.txt");
        StandinScript s;
        // Record logs each transcoder call, so the number of entries is the number of conversions.
        s.Convert().Record(record).Exit(0);
        s.WriteTo(app.app + kStandinScriptName);
        app.Input("in/clip.avi");
        fs::create_directories(app.tmp.file("links"));
        // The link gives a second name with a different file name that resolves to the same input.
        fs::create_symlink(app.tmp.file("in/clip.avi"), app.tmp.file("links/other.avi"));
        const std::string out = app.tmp.file("out");

        std::vector<std::string> args = {"--output", out};
        for (const std::string& n : c.named)
            args.push_back(app.tmp.file(n));
        int code = -1;
        const std::string printed = app.Run(args, &code);
        EXPECT_EQ(code, 0) << printed;
        // Exactly one recorded call means all the names were reduced to one task.
        EXPECT_EQ(ReadStandinRecord(record).size(), 1u) << printed;
        EXPECT_EQ(Names(out), std::set<std::string>{"clip.mp4"}) << printed;
    }
}

// A stem of 251 characters plus ".avi" gives a 255-character name; the output stem + ".mp4" is
// just as long, so any temporary name built beside it has no room for extra characters.
TEST(CliNames, AnInputNamedNearTheLongestNameConverts) {
    // The output is written under a temporary name beside its own, which
    // must fit as well.
    for (const size_t length : {240u, 245u, 251u}) {
        SCOPED_TRACE(length);
        CliApp app(StandinTranscoderPath());
        StandinScript s;
        s.Convert().Exit(0);
        s.WriteTo(app.app + kStandinScriptName);
        const std::string stem(length, 'n');
        const std::string out = app.tmp.file("out");
        int code = -1;
        const std::string printed =
            app.Run({"--output", out, app.Input("in/" + stem + ".avi")}, &code);
        EXPECT_EQ(code, 0) << printed;
        EXPECT_EQ(Names(out), std::set<std::string>{stem + ".mp4"}) << printed;
    }
}
