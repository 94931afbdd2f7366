// The user's configuration folder, for an application folder that cannot be
// written (the choice itself and the listing from both folders are seen
// through the windows in profile_files_test).
#include "prefs/config_location.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/paths.h"
#include "platform/config_folder.h"
#include "platform/file_system.h"
#include "prefs/program_setup.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// The C runtime of Windows sets and removes variables with _wputenv_s (an
// empty value removes it); values are UTF-8 here, wide there.
std::wstring Wide(const char* s) {
    // The bytes are read as UTF-8 through char8_t so std::filesystem turns them into UTF-16. A
    // plain std::string would go through the active code page and garble the non-ASCII cases
    // below.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s))).wstring();
}
// Keeps the POSIX setenv signature so EnvVar compiles unchanged on both platforms. The overwrite
// flag is ignored because _wputenv_s always replaces the value.
int setenv(const char* name, const char* value, int) {
    return _wputenv_s(Wide(name).c_str(), Wide(value).c_str());
}
int unsetenv(const char* name) {
    return _wputenv_s(Wide(name).c_str(), L"");
}
#endif

// Sets an environment variable for the scope (unset when `value` is null).
class EnvVar {
public:
    // The old value is copied into old_ before the change, because the pointer getenv returns may
    // not stay valid once the variable is set again.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name))
            old_ = old, had_ = true;
        // A null value removes the variable instead of setting it empty. This lets the cases below
        // test an unset variable apart from an empty one.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // A variable that existed gets its old text back and one that did not is removed, so later
    // cases and tests see the environment as it was.
    ~EnvVar() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    // Only the caller's pointer is kept, so the name must outlive the object; every use here
    // passes a string literal.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace

#ifdef _WIN32
// The cases show that a trailing backslash is added only when it is missing, that UTF-8 letters
// pass through, and that an unset APPDATA gives an empty base.
TEST(ConfigLocation, TheSystemsConfigurationFolder) {
    const struct {
        const char* appData;
        const char* base;
    } cases[] = {
        {"C:\\Users\\u\\AppData\\Roaming", "C:\\Users\\u\\AppData\\Roaming\\"},
        {"C:\\Users\\u\\AppData\\Roaming\\", "C:\\Users\\u\\AppData\\Roaming\\"},
        {"C:\\Users\\J\xC3\xBCrgen\\AppData\\Roaming",
         "C:\\Users\\J\xC3\xBCrgen\\AppData\\Roaming\\"},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        // A null value is labelled "(unset)" because a null pointer cannot be printed as the trace
        // text.
        SCOPED_TRACE(c.appData ? c.appData : "(unset)");
        // Declared inside the loop, so each case's setting is undone before the next case sets its
        // own.
        EnvVar appData("APPDATA", c.appData);
        EXPECT_EQ(UserConfigBase(), c.base);
    }
}

// LOCALAPPDATA follows the same rules: one trailing separator, UTF-8 kept, and an empty base when
// the variable is unset.
TEST(ConfigLocation, TheSystemsStateFolder) {
    const struct {
        const char* localAppData;
        const char* base;
    } cases[] = {
        {"C:\\Users\\u\\AppData\\Local", "C:\\Users\\u\\AppData\\Local\\"},
        {"C:\\Users\\J\xC3\xBCrgen\\AppData\\Local\\",
         "C:\\Users\\J\xC3\xBCrgen\\AppData\\Local\\"},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.localAppData ? c.localAppData : "(unset)");
        EnvVar local("LOCALAPPDATA", c.localAppData);
        EXPECT_EQ(UserStateBase(), c.base);
    }
}
#else
// An absolute XDG_CONFIG_HOME wins, with exactly one trailing slash. An unset, empty or relative
// value falls back to HOME plus ".config/", and a HOME that ends in a slash still gives a single
// separator.
TEST(ConfigLocation, TheSystemsConfigurationFolder) {
    const struct {
        const char* xdg;
        const char* home;
        const char* base;
    } cases[] = {
        {"/tmp/xdg", "/home/u", "/tmp/xdg/"},
        {"/tmp/xdg/", "/home/u", "/tmp/xdg/"},
        {nullptr, "/home/u", "/home/u/.config/"},
        {"", "/home/u", "/home/u/.config/"},
        {"relative/cfg", "/home/u/", "/home/u/.config/"},  // a relative value is ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        // HOME is set in every case, so the fallback results never depend on the home folder of
        // the machine running the tests.
        EnvVar xdg("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(UserConfigBase(), c.base);
    }
}

// The same fallback rules apply to XDG_STATE_HOME, which falls back to ".local/state/" under HOME.
TEST(ConfigLocation, TheSystemsStateFolder) {
    const struct {
        const char* xdg;
        const char* home;
        const char* base;
    } cases[] = {
        {"/tmp/state", "/home/u", "/tmp/state/"},
        {nullptr, "/home/u", "/home/u/.local/state/"},
        {"", "/home/u/", "/home/u/.local/state/"},
        {"relative/state", "/home/u", "/home/u/.local/state/"},  // a relative value is ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        EnvVar xdg("XDG_STATE_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(UserStateBase(), c.base);
    }
}
#endif

TEST(ConfigLocation, TheFirstStartCopiesTheShippedPreferencesAndLaterOnesKeepTheUsers) {
    TempDir tmp;
    const std::string app = tmp.file("app") + "/";
    // A folder that does not exist yet counts as not writable.
    EXPECT_FALSE(DirectoryWritable(app));  // not there
    fs::create_directories(app);
    EXPECT_TRUE(DirectoryWritable(app));
    // The writability check must leave no probe file behind. An empty folder makes the iterator
    // equal to the end iterator.
    EXPECT_EQ(fs::directory_iterator(app), fs::directory_iterator()) << "probe left behind";
    WriteTextFile(app + "Preferences.ini", "[Main]\r\nProfile=7\r\n[Default]\r\nOverwrite=1\r\n");
    // The shipped file is made read-only so the test can check that the user's copy does not
    // inherit that mode.
    chmod((app + "Preferences.ini").c_str(), 0444);  // installed read-only
    const ConfigLocation l = ChooseConfigLocation(app, false, tmp.file("config") + "/");
    std::string error;
    // The checks below show that preparing creates the folder and its Profiles subfolder and
    // copies the shipped preferences. ASSERT stops the test because the later lines read those
    // files.
    ASSERT_TRUE(PrepareConfigLocation(l, app, error)) << error;
    EXPECT_TRUE(DirectoryExists(l.configDir + "Profiles"));
    const std::string prefs = l.configDir + "Preferences.ini";
    EXPECT_EQ(ReadTextFile(prefs), ReadTextFile(app + "Preferences.ini"));
    struct stat st {};
    ASSERT_EQ(stat(prefs.c_str(), &st), 0);
    // S_IWUSR is the owner's write bit. It must be set on the copy even though its source is 0444.
    EXPECT_NE(st.st_mode & S_IWUSR, 0u) << "the user's copy must take the user's changes";

    // This puts the user's own text in place. The second prepare must keep it, which shows that an
    // existing user file is not replaced by the shipped one.
    WriteTextFile(prefs, "[Main]\r\nProfile=2\r\n");
    ASSERT_TRUE(PrepareConfigLocation(l, app, error)) << error;
    EXPECT_EQ(ReadTextFile(prefs), "[Main]\r\nProfile=2\r\n");

    // A configuration folder that cannot be made is named with the reason.
    WriteTextFile(tmp.file("blocked"), "a file, not a folder");
    // A regular file at the configuration path makes creating the folder fail.
    const ConfigLocation blocked = ChooseConfigLocation(app, false, tmp.file("blocked") + "/");
    EXPECT_FALSE(PrepareConfigLocation(blocked, app, error));
    // The error must name the path, so a user can see which folder could not be made.
    EXPECT_NE(error.find(tmp.file("blocked")), std::string::npos) << error;
    // Write permission is given back so that removing the temporary folder is not blocked by a
    // read-only file, which Windows refuses to delete.
    chmod((app + "Preferences.ini").c_str(), 0644);
}

// What both programs read at their start, and what they are told when a
// part cannot be read.
TEST(ProgramSetup, BothProgramsReadOneStartUp) {
#ifdef _WIN32
    // On Windows the configuration base comes from APPDATA and the home from USERPROFILE.
    // Elsewhere they come from XDG_CONFIG_HOME and HOME.
    const char *configVar = "APPDATA", *homeVar = "USERPROFILE";
#else
    const char *configVar = "XDG_CONFIG_HOME", *homeVar = "HOME";
#endif
    // Location marks the one case that must report a location problem; every other problem text is
    // expected to be empty.
    enum class Problem { None, Location };
    struct Case {
        const char* name;
        // When set, the application folder gets the kInstalledMarker file.
        bool marked;
        bool readOnlyOption;
        bool readPreferences;
        const char* appPreferences;
        const char* userPreferences;  // null: the user has none yet
        bool configBlocked;           // the configuration folder cannot be made
        // The expected answer to whether the configuration lives in the application folder.
        bool inAppDir;
        const char* outputPath;  // "@app/", "@home/" or "@tmp/" followed by the rest
        int simultaneous;
        Problem problem;
    };
    // Cases that end up reading these values expect 3 simultaneous conversions. Cases that read a
    // file without the key, hit a blocked location or skip the preferences expect 1.
    const char* shipped = "[Main]\r\nVersion=3.1\r\nSimultaneous Conversions=3\r\n";
    // Only the first case, unmarked and without the read-only option, keeps its configuration in
    // the application folder. The read-only case is sent to the user folder like an installed one.
    const Case cases[] = {
        {"portable, a relative output folder inside the application folder", false, false, true,
         "[Main]\r\nVersion=3.1\r\nOutput Path=converted\r\n", nullptr, false, true,
         "@app/converted", 1, Problem::None},
        {"installed, first start: the shipped preferences copied, outputs home", true, false, true,
         shipped, nullptr, false, false, "@home/", 3, Problem::None},
        {"read-only by choice", false, true, true, shipped, nullptr, false, false, "@home/", 3,
         Problem::None},
        {"installed, the user's own preferences", true, false, true, shipped,
         "[Main]\r\nOutput Path=@tmp/mine\r\n", false, false, "@tmp/mine", 1, Problem::None},
        {"installed, the configuration folder cannot be made", true, false, true, shipped, nullptr,
         true, false, "@home/", 1, Problem::Location},
        {"preferences left for the first showing", true, false, false, shipped, nullptr, false,
         false, "@home/", 1, Problem::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const std::string app = AddBackslash(tmp.file("app"));
        const std::string home = tmp.file("home");
        // A blocked case uses a different name, so the file blocking that path is created only
        // when the case asks for it.
        const std::string config = tmp.file(c.configBlocked ? "blocked" : "config");
        // Replaces the first occurrence of each marker with this run's real path, so the table can
        // name folders that exist only at run time. A text without a marker comes back unchanged.
        auto expand = [&](std::string text) {
            for (const auto& [mark, path] : {std::pair{std::string("@app/"), app},
                                             {std::string("@home/"), AddBackslash(home)},
                                             {std::string("@tmp/"), AddBackslash(tmp.path())}})
                if (const size_t at = text.find(mark); at != std::string::npos)
                    text.replace(at, mark.size(), path);
            return text;
        };
        // The application folder holds one profile, Film, so every case expects exactly that
        // catalogue.
        fs::create_directories(app + "Profiles");
        fs::create_directories(home);
        WriteTextFile(app + "Profiles/Film.apf", "[Main]\r\nType=avi\r\nPara=0\r\n");
        WriteTextFile(app + "Preferences.ini", c.appPreferences);
        if (c.marked)
            WriteTextFile(app + kInstalledMarker, "installed\n");
        if (c.configBlocked)
            WriteTextFile(config, "a file, not a folder");
        // The user's folder is the configuration base plus "Quillon", with a trailing separator.
        // It is made beforehand only when the case supplies user preferences.
        const std::string user = AddBackslash(AddBackslash(config) + "Quillon");
        if (c.userPreferences) {
            fs::create_directories(user);
            WriteTextFile(user + "Preferences.ini", expand(c.userPreferences));
        }
        // Set after the files are written and restored at the end of each pass, so
        // ReadProgramSetup sees this case's folders and never the real ones.
        EnvVar configBase(configVar, config.c_str()), userHome(homeVar, home.c_str());

        SetupOptions options;
        options.appDirReadOnly = c.readOnlyOption;
        options.readPreferences = c.readPreferences;
        // The application folder is passed without a trailing separator, and the check below
        // expects appDir to come back with one.
        const ProgramSetup s = ReadProgramSetup(tmp.file("app"), options);
        EXPECT_EQ(s.appDir, app);
        EXPECT_EQ(s.transcoderPath, app + "wmaspi.dll");
        EXPECT_EQ(s.location.inAppDir, c.inAppDir);
        // Installed, read-only and blocked cases all expect the user's folder, even when it could
        // not be made.
        EXPECT_EQ(s.location.configDir, c.inAppDir ? app : user);
        EXPECT_EQ(s.prefs.outputPath, expand(c.outputPath));
        EXPECT_EQ(s.prefs.simultaneous, c.simultaneous);
        EXPECT_EQ(s.versionText, "3.1");
        ASSERT_EQ(ProfileNames(s.catalogue), std::vector<std::string>{"Film"});
        EXPECT_EQ(s.versionProblem, "");
        EXPECT_EQ(s.preferencesProblem, "");
        // In the blocked case the message must contain the configuration path; in every other case
        // it must be empty.
        if (c.problem == Problem::Location)
            EXPECT_NE(s.locationProblem.find(config), std::string::npos) << s.locationProblem;
        else
            EXPECT_EQ(s.locationProblem, "");
    }
}
