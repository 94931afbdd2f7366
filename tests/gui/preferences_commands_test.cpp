// Preferences kept between runs, and the main window's own commands.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include "platform/file_system.h"
#include "support/app_dir.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/panel.h"
#include "widgets/value_list_editor.h"

namespace {

// Fixture for one run: a temporary app directory with the standin transcoder and a
// RecordingDesktop whose queued answers (boxAnswers, folderAnswers) the tests set and whose
// records (boxes, folderCaptions, shellOpened) they read. The Program is built only by Open, so a
// test can first write files into the directory, and can reopen after program.reset().
struct Start {
    TempDir tmp;
    RecordingDesktop desktop;
    // Members are built in declaration order, so tmp already exists when MakeAppDir uses it;
    // declaring app above tmp would pass an unconstructed TempDir.
    std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    std::unique_ptr<Program> program;

    // A second Open replaces the Program; ValuesSurviveARestart resets the old one first so its
    // windows have closed and stored before the new one reads.
    void Open() { program = std::make_unique<Program>(app); }
    TMainForm& main() { return *program->main; }
    TSettingForm& setting() { return *program->setting; }
};

}  // namespace

TEST(Preferences, FirstStartWithoutAFileTakesTheDefaults) {
    Start s;
    s.Open();
    s.main().show();
    // With no preferences file the output folder defaults to the app directory itself.
    EXPECT_EQ(s.main().edtOutputdir->text().toStdString(), s.app);
    s.setting().show();
    EXPECT_EQ(s.setting().cmbSyn->currentText(), "Auto");
    EXPECT_TRUE(s.setting().chkOpenDir->isChecked());
    EXPECT_FALSE(s.setting().chkExit->isChecked());
    EXPECT_FALSE(s.setting().chkTurnoff->isChecked());
    EXPECT_FALSE(s.setting().chkKeepList->isChecked());
    EXPECT_TRUE(s.setting().rdbOverWrite->isChecked());
    EXPECT_FALSE(s.setting().rdbRename->isChecked());
    s.setting().close();
    // Only showing and closing the settings dialog must not create the file; it first appears when
    // the main window closes.
    EXPECT_FALSE(FileExists(s.app + "Preferences.ini")) << "reading created the file";

    s.main().close();
    // The close writes every [Main] key with CRLF line ends in this exact order; with no profile
    // files, Profile is -1 and Profile Name is empty.
    EXPECT_EQ(ReadTextFile(s.app + "Preferences.ini"),
              "[Main]\r\nSegment Length=0\r\nKeep Task List=0\r\nSimultaneous "
              "Conversions=1\r\nOverwrite=1\r\nAuto Turn Off=0\r\nAuto "
              "Exit=0\r\nAuto Open Dir=1\r\n"
              "Syn Mode=0\r\nOutput Path=" +
                  s.app + "\r\nProfile=-1\r\nProfile Name=\r\n");
    // A clean first start raises no message box.
    EXPECT_TRUE(s.desktop.boxes.empty());
}

// Set in the settings dialog and the main window, stored at the close,
// in force again at the next start; the chosen profile is found by its name
// even when a profile added meanwhile moved it down the list.
TEST(Preferences, ValuesSurviveARestart) {
    Start s;
    // Two profiles, so the combo box lists a at index 0 and b at index 1.
    WriteTextFile(s.app + "Profiles/a.apf", "[Main]\r\nType=avi\r\n");
    WriteTextFile(s.app + "Profiles/b.apf", "[Main]\r\nType=mkv\r\n");
    s.Open();
    s.main().show();
    EXPECT_EQ(s.main().cmbProfile->currentIndex(), 0);  // the first profile on a first start
    s.main().cmbProfile->setCurrentIndex(1);
    // A folder name with a space and brackets checks that the path is stored and read back
    // unaltered.
    s.main().edtOutputdir->setText(QString::fromStdString(s.tmp.path() + "/Videos [2020]/"));
    s.main().tbtnSetting->click();
    s.setting().chkExit->setChecked(true);
    s.setting().chkKeepList->setChecked(true);
    s.setting().rdbRename->setChecked(true);
    s.setting().cmbSyn->setCurrentIndex(2);
    s.setting().btnOK->click();
    s.main().close();
    s.program.reset();
    // Added after the first run stored its preferences; a2 lands between a and b, so b is expected
    // at index 2, not the stored 1.
    WriteTextFile(s.app + "Profiles/a2.apf", "[Main]\r\nType=mp4\r\n");

    s.Open();
    s.main().show();
    EXPECT_EQ(s.main().cmbProfile->currentText(), "b");
    EXPECT_EQ(s.main().edtOutputdir->text().toStdString(), s.tmp.path() + "/Videos [2020]/");
    const PreferencesInForce& p = s.main().Preferences;
    EXPECT_EQ(p.outputPath, s.tmp.path() + "/Videos [2020]/");
    EXPECT_EQ(p.profileName, "b");
    // The profile is found again by its name; the index is the new place in the list.
    EXPECT_EQ(p.profileIndex, 2);
    EXPECT_TRUE(p.autoExit);
    EXPECT_TRUE(p.keepTaskList);
    EXPECT_FALSE(p.overwrite);
    EXPECT_EQ(p.synMode, 2);
    s.main().tbtnSetting->click();
    EXPECT_TRUE(s.setting().chkExit->isChecked());
    EXPECT_TRUE(s.setting().chkKeepList->isChecked());
    EXPECT_TRUE(s.setting().rdbRename->isChecked());
    EXPECT_FALSE(s.setting().rdbOverWrite->isChecked());
    EXPECT_EQ(s.setting().cmbSyn->currentIndex(), 2);
}

TEST(Preferences, SettingsDialogOkCancelAndLoadDefault) {
    Start s;
    // [Main] sets Auto Open Dir; the [Default] section has no keys, and the test expects loading
    // it to uncheck that box.
    WriteTextFile(s.app + "Preferences.ini", "[Main]\r\nAuto Open Dir=1\r\n[Default]\r\n");
    s.Open();
    s.main().show();
    TSettingForm& d = s.setting();
    d.show();
    // While the settings dialog shows, the main window is disabled.
    EXPECT_FALSE(s.main().isEnabled());

    // Load Default answered No changes nothing; Yes reads "Default" into the
    // page only.
    s.desktop.boxAnswers = {MsgResult::No, MsgResult::Yes};
    // Answers are taken in queue order: this click gets No, the next one Yes.
    d.btnDefault->click();
    EXPECT_TRUE(d.chkOpenDir->isChecked());
    d.btnDefault->click();
    EXPECT_FALSE(d.chkOpenDir->isChecked());
    ASSERT_EQ(s.desktop.boxes.size(), 2u);
    EXPECT_EQ(s.desktop.boxes[0].text, "Are you sure to load the default preferences?");
    EXPECT_EQ(s.desktop.boxes[0].caption, "Load Default");
    EXPECT_EQ(s.desktop.boxes[0].buttons, MsgButtons::YesNo);
    // Load Default changed the page only; the value in force is still the one [Main] set.
    EXPECT_TRUE(s.main().Preferences.autoOpenDir);

    // Cancel: nothing is in force, nothing written, the page shows the
    // preferences in force again at the next opening.
    d.edtOutputDir->setText("/elsewhere/");
    d.btnCancel->click();
    EXPECT_TRUE(s.main().isEnabled());
    EXPECT_TRUE(s.main().Preferences.autoOpenDir);
    EXPECT_EQ(s.main().Preferences.outputPath, s.app);
    // Reopening refills the page from the preferences in force, dropping both the loaded default
    // and the unsaved /elsewhere/.
    d.show();
    EXPECT_TRUE(d.chkOpenDir->isChecked());
    EXPECT_EQ(d.edtOutputDir->text().toStdString(), s.app);
    // Cancel leaves the file byte for byte as it was written above.
    EXPECT_EQ(ReadTextFile(s.app + "Preferences.ini"),
              "[Main]\r\nAuto Open Dir=1\r\n[Default]\r\n");

    // OK puts the page in force, shows the path in the main window, stores it.
    s.desktop.boxAnswers = {MsgResult::Yes};
    // Yes again, so Auto Open Dir is unchecked on the page before OK.
    d.btnDefault->click();
    d.edtOutputDir->setText(QString::fromStdString(s.tmp.path() + "/"));
    d.btnOK->click();
    EXPECT_FALSE(s.main().Preferences.autoOpenDir);
    EXPECT_EQ(s.main().edtOutputdir->text().toStdString(), s.tmp.path() + "/");
    EXPECT_EQ(s.main().Preferences.outputPath, s.tmp.path() + "/");
    const std::string file = ReadTextFile(s.app + "Preferences.ini");
    // Searched for rather than compared whole, so the order and the other keys do not matter here.
    EXPECT_NE(file.find("Auto Open Dir=0"), std::string::npos) << file;
    EXPECT_NE(file.find("Output Path=" + s.tmp.path() + "/"), std::string::npos) << file;
}

TEST(WindowCommands, FoldingGroupsAndDraggingTheSidePanel) {
    Start s;
    s.Open();
    TMainForm& f = s.main();
    f.btnOutput->click();
    // Folding shows "+" and shrinks the output editor to one pixel high; the second click unfolds
    // it.
    EXPECT_EQ(f.btnOutput->text(), "+");
    EXPECT_EQ(f.vleOutput->height(), 1);
    f.btnOutput->click();
    EXPECT_EQ(f.btnOutput->text(), "-");
    EXPECT_EQ(f.vleOutput->height(), 91);  // 5 x 17 + 5 + 1

    // Each drag is a splitter move with its x offset and the expected change in panel width;
    // expected accumulates, so each row starts from the width the previous one left. Only
    // left-button drags without a modifier move it: the right button or Shift change nothing,
    // offsets 5 and 0 change nothing, -30 widens the panel by 35 and 25 narrows it by 20.
    const int width = f.panProfile->width();
    const struct {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        int x;
        int change;
    } drags[] = {
        {Qt::LeftButton, Qt::NoModifier, -30, 35},   {Qt::LeftButton, Qt::NoModifier, 5, 0},
        {Qt::LeftButton, Qt::NoModifier, 0, 0},      {Qt::RightButton, Qt::NoModifier, -30, 0},
        {Qt::LeftButton, Qt::ShiftModifier, -30, 0}, {Qt::LeftButton, Qt::NoModifier, 25, -20},
    };
    int expected = width;
    for (const auto& d : drags) {
        f.panSplitterMouseMove(d.buttons, d.modifiers, d.x);
        expected += d.change;
        EXPECT_EQ(f.panProfile->width(), expected) << d.x;
    }
}

TEST(WindowCommands, OutputFolderHelpAboutAndSettings) {
    Start s;
    s.Open();
    TMainForm& f = s.main();
    // Three queued answers for three clicks: a folder given without a trailing slash, the root,
    // and an empty answer, which the third click treats as cancelled.
    s.desktop.folderAnswers = {QString::fromStdString(s.tmp.path() + "/Video"), "/", ""};
    f.bbtnBrowser->click();
    // A trailing slash is added to the chosen folder; "/" already ends with one and stays as it
    // is.
    EXPECT_EQ(f.edtOutputdir->text().toStdString(), s.tmp.path() + "/Video/");
    f.bbtnBrowser->click();
    EXPECT_EQ(f.edtOutputdir->text(), "/");
    f.bbtnBrowser->click();  // cancelled: unchanged
    EXPECT_EQ(f.edtOutputdir->text(), "/");
    EXPECT_EQ(s.desktop.folderCaptions.first(), "Select the output directory.");

    f.edtOutputdir->setText(QString::fromStdString(s.tmp.file("missing")));
    f.bbtnOpen->click();
    // Opening a folder that does not exist sends nothing to the shell.
    EXPECT_TRUE(s.desktop.shellOpened.isEmpty());
    f.edtOutputdir->setText(QString::fromStdString(s.tmp.path()));
    f.bbtnOpen->click();
    f.tbtnHelp->click();
    // Both the existing folder and the help file were sent to the shell, in click order.
    EXPECT_EQ(s.desktop.shellOpened, QStringList({QString::fromStdString(s.tmp.path()),
                                                  QString::fromStdString(f.HelpFile)}));

    f.tbtnAbout->click();
    // The About box disables the main window like the settings dialog does; closing it enables the
    // window again.
    EXPECT_TRUE(s.program->about->isVisible());
    EXPECT_FALSE(f.isEnabled());
    s.program->about->close();
    EXPECT_TRUE(f.isEnabled());

    f.tbtnSetting->click();
    EXPECT_TRUE(s.setting().isVisible());
    // The settings dialog opens on its first page.
    EXPECT_EQ(s.setting().pgcSetting->currentIndex(), 0);
    s.setting().close();
    EXPECT_TRUE(f.isEnabled());
}

// A damaged preferences file is said at start, with what is used instead; the
// close keeps it aside and writes a sound one, never onto the damage.
TEST(Preferences, ADamagedFileIsSaidAtStartAndKeptAside) {
    // The first two contents hold NUL bytes, so their lengths are given explicitly to keep every
    // byte; the third is readable text without a [Main] section.
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"UTF-16", std::string("\xFF\xFE[\0M\0a\0i\0n\0]\0", 14)},
        {"no Main", "[Other]\r\nOverwrite=0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start s;
        WriteTextFile(s.app + "Preferences.ini", c.content);
        s.Open();
        s.main().show();
        // Exactly one box at start, a warning that says the file is damaged.
        ASSERT_EQ(s.desktop.boxes.size(), 1u);
        EXPECT_NE(s.desktop.boxes[0].text.indexOf("is damaged"), -1)
            << s.desktop.boxes[0].text.toStdString();
        EXPECT_EQ(s.desktop.boxes[0].icon, MsgIcon::Warning);
        EXPECT_EQ(s.main().edtOutputdir->text().toStdString(), s.app);  // the defaults
        s.main().close();
        // The damaged content is kept byte for byte under the .damaged name.
        EXPECT_EQ(ReadTextFile(s.app + "Preferences.ini.damaged"), c.content);
        const std::string now = ReadTextFile(s.app + "Preferences.ini");
        // rfind from position 0 checks that the new file begins with [Main], so it was written
        // afresh and not onto the damaged bytes.
        EXPECT_EQ(now.rfind("[Main]\r\n", 0), 0u) << now;
    }
}

// Two windows on one preferences file: each writes at its close only what it
// changed, so the one that closes last does not undo the other's choice.
TEST(Preferences, TwoWindowsKeepEachOthersChanges) {
    Start s;
    WriteTextFile(
        s.app + "Preferences.ini",
        "[Main]\r\nOverwrite=1\r\nSimultaneous Conversions=1\r\nOutput Path=" + s.app + "\r\n");
    // Both programs read the same file before either writes; each close is expected to write only
    // the keys its own window changed.
    Program first(s.app), second(s.app);
    first.main->show();
    second.main->show();
    // The first changes a setting in its dialog; the second its output folder.
    first.main->tbtnSetting->click();
    first.setting->rdbRename->setChecked(true);
    first.setting->btnOK->click();
    second.main->edtOutputdir->setText(QString::fromStdString(s.tmp.path()));
    // Besides the edit box, the path is put into the preferences in force directly, so the second
    // window closes with a changed output path.
    second.main->Preferences.outputPath = s.tmp.path();
    first.main->close();
    // The second window closes last; if it wrote every key, its Overwrite=1 read at start would
    // replace the first window's 0.
    second.main->close();
    const std::string now = ReadTextFile(s.app + "Preferences.ini");
    EXPECT_NE(now.find("Overwrite=0"), std::string::npos) << now;
    EXPECT_NE(now.find("Output Path=" + s.tmp.path()), std::string::npos) << now;
}
