// The files behind the windows: an installed program whose folder cannot be
// written keeps everything the user changes in the user's configuration
// folder, and a profile that is gone or unreadable at Start stops the run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/file_system.h"
#include "prefs/config_location.h"
#include "support/app_dir.h"
#include "support/standin_script.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/value_list_editor.h"

namespace fs = std::filesystem;

namespace {

// A profile with one parameter and CRLF line ends; Video Codec has two captions matched by two
// values, so choosing H.264 stores Index=1, the position counted from 0.
const char kFilm[] =
    "[Main]\r\nType=avi\r\nPara=1\r\n0=Video Codec\r\n"
    "[Video Codec]\r\nSort=1\r\nCaption=MPEG-4,H.264,\r\nValue=mpeg4,libx264,\r\ncmd=-c:v\r\n";

// Every file below a folder with its content.
std::map<std::string, std::string> Contents(const std::string& dir) {
    // Keys are full path strings, so comparing two snapshots catches a file that was added,
    // removed or changed anywhere below the folder.
    std::map<std::string, std::string> files;
    // Symbolic links are skipped, so a link pointing outside the folder neither adds nor reads a
    // file.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && !e.is_symlink())
            files[e.path().string()] = ReadTextFile(e.path().string());
    return files;
}

// Adds or removes the write bits for owner, group and others on every entry below the folder and
// on the folder itself; read and execute bits stay, so Contents can still walk and read it.
void SetWritable(const std::string& dir, bool writable) {
    const auto bits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const auto how = writable ? fs::perm_options::add : fs::perm_options::remove;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_symlink())
            fs::permissions(e.path(), bits, how);
    fs::permissions(dir, bits, how);
}

}  // namespace

// The restoring steps at the end undo the environment variable and the write bits, so later tests
// see the process and the temporary folder as before.
TEST(ProfileFiles, AReadOnlyInstallKeepsTheUsersFilesInTheConfigurationFolder) {
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    WriteTextFile(app + "Profiles/Film.apf", kFilm);
    WriteTextFile(app + "Profiles/Other.apf", "[Main]\r\nType=mkv\r\n");
    WriteTextFile(app + "Preferences.ini",
                  "[Main]\r\nVersion=2.5\r\nProfile=0\r\nProfile Name=Other\r\n"
                  "[Default]\r\nAuto Open Dir=0\r\n");
    // The snapshot is taken after the write bits are gone, so the final comparison covers every
    // installed file, including Preferences.ini and both profiles.
    SetWritable(app, false);
    const auto installed = Contents(app);
    const std::string config = tmp.file("config");
    // The previous value is copied into a string because the pointer from getenv may not stay
    // valid after setenv.
    const char* oldXdg = getenv("XDG_CONFIG_HOME");
    const std::string keptXdg = oldXdg ? oldXdg : "";
    // With XDG_CONFIG_HOME pointing at tmp/config, the configuration folder expected below is
    // config + "/Quillon/".
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string user = config + "/Quillon/";

    {
        Program p(app, {}, /*appDirReadOnly=*/true);
        TMainForm& f = *p.main;
        f.show();
        // Streaming boxes[0] is safe here because gtest evaluates the message only when the
        // expectation fails, and that happens only when boxes is non-empty; the same holds for the
        // check after close.
        EXPECT_TRUE(desktop.boxes.empty()) << desktop.boxes[0].text.toStdString();
        EXPECT_EQ(f.ConfigDir, user);
        EXPECT_EQ(f.windowTitle(), "Quillon V2.5");
        EXPECT_EQ(f.cmbProfile->currentText(), "Other");  // the shipped choice, copied
        // Byte-for-byte equal to the installed file, so the first start copies the shipped
        // preferences rather than writing defaults.
        EXPECT_EQ(ReadTextFile(user + "Preferences.ini"), installed.at(app + "Preferences.ini"));

        // Save as starts in the user's profile folder; the user's copy of
        // Film wins over the installed one at once.
        f.bbtnSetting->click();
        TSettingForm& s = *p.setting;
        // The change handler is called explicitly after the index is set; Film's rows are then in
        // the form's editor before its codec is set to H.264.
        s.cmbProfile->setCurrentIndex(s.cmbProfile->findText("Film"));
        s.cmbProfileChange();
        s.vleVideo->SetValues("Video Codec", "H.264");
        // The recording desktop answers the next save dialog with this path and records the folder
        // the dialog was asked to start in.
        desktop.saveAnswers = {QString::fromStdString(user + "Profiles/Film.apf")};
        s.btnSaveAs->click();
        EXPECT_EQ(desktop.saveFolders.back().toStdString(), user + "Profiles/");
        // Two profiles, Film and Other; after the save, Film's entry points at the user's copy
        // rather than the installed file.
        ASSERT_EQ(f.Catalogue.size(), 2u);
        EXPECT_EQ(f.Catalogue[0].path, user + "Profiles/Film.apf");
        s.btnOK->click();  // stores into the user's copy
        // Index 0 is Film, as the catalogue check above shows.
        f.cmbProfile->setCurrentIndex(0);
        EXPECT_EQ(f.vleVideo->Values("Video Codec"), "H.264");
        // A known output folder, so closing the window has an Output Path to store and check
        // below.
        f.edtOutputdir->setText(QString::fromStdString(tmp.path() + "/"));
        f.close();
        EXPECT_TRUE(desktop.boxes.empty()) << desktop.boxes[0].text.toStdString();
    }
    const std::string prefs = ReadTextFile(user + "Preferences.ini");
    // The choice of Film made in the window reached the user's preferences, not the installed
    // ones.
    EXPECT_NE(prefs.find("Profile Name=Film\r\n"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("Output Path=" + tmp.path() + "/\r\n"), std::string::npos) << prefs;
    EXPECT_NE(ReadTextFile(user + "Profiles/Film.apf").find("Index=1"), std::string::npos);
    // With write bits removed, any write to the installed folder would also show up here as a
    // changed or added file.
    EXPECT_EQ(Contents(app), installed) << "the installed files were changed";

    // Restores the variable as it was: set to the kept text, or removed if it was unset before.
    oldXdg ? setenv("XDG_CONFIG_HOME", keptXdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    // The write bits come back so the temporary folder can be deleted.
    SetWritable(app, true);
}

// Each case builds a fresh program folder, home and environment, so the two cases share no files.
TEST(ProfileFiles, AnInstalledFolderIsNeverWrittenAndOutputsGoHome) {
    // The package marks its folder; even a user who may write there (root)
    // gets the configuration folder, and the first output folder is the
    // user's home, not the program's folder. A build folder stays portable.
    const struct {
        bool marked;
        bool inAppDir;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marked ? "installed" : "portable");
        TempDir tmp;
        RecordingDesktop desktop;
        const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
        WriteTextFile(app + "Preferences.ini", "[Main]\r\nVersion=2.0\r\n");
        if (c.marked)
            WriteTextFile(app + kInstalledMarker, "installed\n");
        const auto installed = Contents(app);
        const std::string home = tmp.file("home");
        fs::create_directories(home);
        const char* oldHome = getenv("HOME");
        const std::string keptHome = oldHome ? oldHome : "";
        const char* oldXdg = getenv("XDG_CONFIG_HOME");
        const std::string keptXdg = oldXdg ? oldXdg : "";
        // XDG_CONFIG_HOME is removed, so the configuration folder is derived from HOME, here
        // tmp/home + "/.config/Quillon/".
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        {
            Program p(app);
            TMainForm& f = *p.main;
            f.show();
            EXPECT_TRUE(desktop.boxes.empty());
            EXPECT_EQ(f.ConfigDir, c.inAppDir ? app : home + "/.config/Quillon/");
            EXPECT_EQ(f.edtOutputdir->text().toStdString(), c.inAppDir ? app : home + "/");
            f.close();
        }
        // Only the marked case requires the folder to stay untouched; a portable folder is where
        // its preferences are kept.
        if (c.marked) {
            EXPECT_EQ(Contents(app), installed) << "the installed files were changed";
            EXPECT_TRUE(FileExists(home + "/.config/Quillon/Preferences.ini"));
        }
        oldHome ? setenv("HOME", keptHome.c_str(), 1) : unsetenv("HOME");
        oldXdg ? setenv("XDG_CONFIG_HOME", keptXdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    }
}

// Each case spoils the profile after it was loaded and shown, so the fault has to be noticed at
// Start.
TEST(ProfileFiles, StartRefusesAProfileThatIsGoneOrUnreadable) {
    const struct {
        const char* what;
        void (*spoil)(const std::string& path);
        const char* reason;  // part of the message
    } cases[] = {
        {"gone", [](const std::string& path) { fs::remove(path); }, "is missing"},
        {"damaged",
         [](const std::string& path) {
             // The explicit length of 20 keeps the NUL byte: 1 + 1 + 6 for "[Main]" + 2 + 8 for
             // "Type=avi" + 2; built from the literal alone the string would end at the NUL after
             // one byte.
             WriteTextFile(path, std::string("\x7f\x00[Main]\r\nType=avi\r\n", 20));
         },
         "NUL"},
        {"unreadable", [](const std::string& path) { chmod(path.c_str(), 0); }, "Cannot open file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A process running as root can read a file with mode 0, so the unreadable case would not
        // fail there.
        if (std::string(c.what) == "unreadable" && geteuid() == 0)
            continue;  // root reads every file
        TempDir tmp;
        RecordingDesktop desktop;
        const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
        const std::string record = tmp.file("record.txt");
        StandinScript script;
        script.Probe().Chunk(0, "  Duration: 00:00:03.00, start: 0.0\n").Exit(1);
        script.Convert().Record(record).Exit(0);
        script.WriteTo(app + kStandinScriptName);
        const std::string profile = app + "Profiles/Film.apf";
        WriteTextFile(profile, kFilm);
        const std::string in = tmp.file("clip.avi");
        WriteTextFile(in, "video");
        Program p(app, {QString::fromStdString(in)});
        TMainForm& f = *p.main;
        f.show();
        // Film is the only profile, so it is chosen at start-up before being spoiled.
        ASSERT_EQ(f.cmbProfile->currentText(), "Film");
        f.edtOutputdir->setText(QString::fromStdString(tmp.path()));
        c.spoil(profile);

        f.tbtnStart->click();
        WaitUntilIdle(f);
        ASSERT_EQ(desktop.boxes.size(), 1u);
        const std::string text = desktop.boxes[0].text.toStdString();
        EXPECT_NE(text.find("The profile \"Film\" cannot be used."), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_TRUE(ReadStandinRecord(record).empty()) << "a conversion was started";
        EXPECT_TRUE(f.tbtnStart->isEnabled());
        // Gives the file read and write bits back so the temporary folder can be removed; for the
        // removed file the call only fails.
        chmod(profile.c_str(), 0644);
    }
}

// Start with no profile chosen converts nothing: an output would have no
// type and the transcoder no switches.
TEST(ProfileFiles, StartWithNoProfileIsRefusedWithAMessage) {
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    const std::string record = tmp.file("record.txt");
    StandinScript script;
    script.Probe().Chunk(0, "  Duration: 00:00:03.00, start: 0.0\n").Exit(1);
    script.Convert().Record(record).Exit(0);
    script.WriteTo(app + kStandinScriptName);
    const std::string in = tmp.file("clip.avi");
    WriteTextFile(in, "video");
    Program p(app, {QString::fromStdString(in)});
    TMainForm& f = *p.main;
    f.show();
    f.edtOutputdir->setText(QString::fromStdString(tmp.path()));
    // No profile file was written, so the combo box has no entry and no current index.
    ASSERT_EQ(f.cmbProfile->currentIndex(), -1);  // the folder holds no profile
    f.tbtnStart->click();
    WaitUntilIdle(f);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text.toStdString(),
              "No profile is chosen: choose one in the profile list before Start.");
    EXPECT_TRUE(ReadStandinRecord(record).empty()) << "a conversion was started";
    EXPECT_TRUE(f.tbtnStart->isEnabled());
}

// "900k extra.mkv" typed into a free value is one argument of the transcoder,
// which therefore writes only the task's own output.
TEST(ProfileFiles, ATypedFreeValueReachesTheTranscoderAsOneWord) {
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    const std::string record = tmp.file("record.txt");
    StandinScript script;
    script.Probe().Chunk(0, "  Duration: 00:00:03.00, start: 0.0\n").Exit(1);
    script.Convert().Record(record).Exit(0);
    script.WriteTo(app + kStandinScriptName);
    WriteTextFile(app + "Profiles/Film.apf",
                  "[Main]\r\nType=avi\r\nPara=1\r\n0=Audio Bitrate\r\n"
                  "[Audio Bitrate]\r\nSort=2\r\nList=0\r\nCaption=128k\r\ncmd=-b:a\r\n");
    const std::string in = tmp.file("clip.avi");
    WriteTextFile(in, "video");
    Program p(app, {QString::fromStdString(in)});
    TMainForm& f = *p.main;
    f.show();
    fs::create_directories(tmp.file("out"));
    f.edtOutputdir->setText(QString::fromStdString(tmp.file("out")));
    // A value with a space inside, which must arrive as one argument after -b:a.
    f.vleAudio->SetValues("Audio Bitrate", "900k extra.mkv");
    f.tbtnStart->click();
    WaitUntilIdle(f);
    const auto calls = ReadStandinRecord(record);
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<std::string>& args = calls[0].args;
    const auto at = std::find(args.begin(), args.end(), "-b:a");
    ASSERT_NE(at, args.end());
    // Checked before dereferencing, since -b:a could be the last argument.
    ASSERT_NE(at + 1, args.end());
    EXPECT_EQ(*(at + 1), "900k extra.mkv");
    // The last argument is the task's own temporary output, clip.converting.avi from Type=avi, so
    // nothing else names an output file.
    EXPECT_EQ(args.back(), tmp.file("out") + "/clip.converting.avi");
}

// A profile whose switch would turn the user's own file into a video is
// refused at Start, naming the profile and the parameter; the file stays as
// it was and no transcoder runs.
TEST(ProfileFiles, AProfileThatWouldWriteAnotherFileIsRefusedAtStart) {
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    const std::string record = tmp.file("record.txt");
    StandinScript script;
    script.Probe().Chunk(0, "  Duration: 00:00:03.00, start: 0.0\n").Exit(1);
    script.Convert().Record(record).Exit(0);
    script.WriteTo(app + kStandinScriptName);
    const std::string victim = tmp.file("victim.mp4");
    WriteTextFile(victim, "the user's own film");
    // The cmd line carries "-y", a path to the user's file and "-c:v", so the switch text alone
    // would name another output file.
    WriteTextFile(app + "Profiles/Film.apf",
                  "[Main]\r\nType=avi\r\nPara=1\r\n0=Video Codec\r\n"
                  "[Video Codec]\r\nSort=1\r\nCaption=H.264,\r\nValue=libx264,\r\ncmd=-y " +
                      victim + " -c:v\r\n");
    const std::string in = tmp.file("clip.avi");
    WriteTextFile(in, "video");
    Program p(app, {QString::fromStdString(in)});
    TMainForm& f = *p.main;
    f.show();
    ASSERT_EQ(f.cmbProfile->currentText(), "Film");
    fs::create_directories(tmp.file("out"));
    f.edtOutputdir->setText(QString::fromStdString(tmp.file("out")));
    f.tbtnStart->click();
    WaitUntilIdle(f);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    const std::string text = desktop.boxes[0].text.toStdString();
    EXPECT_NE(text.find("The profile \"Film\" cannot be used. The parameter \"Video Codec\" uses "
                        "-y, which decides whether files are overwritten"),
              std::string::npos)
        << text;
    EXPECT_TRUE(ReadStandinRecord(record).empty()) << "a conversion was started";
    // The user's file keeps its text, showing nothing was written to it.
    EXPECT_EQ(ReadTextFile(victim), "the user's own film");
}
