// The main window as start-up leaves it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "platform/path_delim.h"
#include "support/app_dir.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/adv_list_view.h"
#include "widgets/panel.h"
#include "widgets/value_list_editor.h"

namespace {

// Searches every descendant in turn and returns the first whose accessible name matches, or null
// when none does.
QWidget* ByAccessibleName(QWidget* root, const QString& name) {
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->accessibleName() == name)
            return w;
    return nullptr;
}

}  // namespace

// Runs four start-ups: with no preferences file, with a version, with the section and key in other
// letter cases and with bare "\n" line ends, and with a file that has no Version key.
TEST(MainWindow, CaptionFollowsTheStoredVersion) {
    const struct {
        const char* prefs;  // null: no file at all
        const char* caption;
    } cases[] = {
        {nullptr, "Quillon V2.0"},
        {"[Main]\r\nVersion=3.1\r\n", "Quillon V3.1"},
        {"[main]\nVERSION=4.0 beta\n", "Quillon V4.0 beta"},
        {"[Default]\r\nOverwrite=1\r\n", "Quillon V2.0"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        RecordingDesktop desktop;
        const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
        if (c.prefs)
            WriteTextFile(app + "Preferences.ini", c.prefs);
        Program p(app);
        EXPECT_EQ(p.main->windowTitle().toStdString(), c.caption);
        // substr(9) drops "Quillon V", which is nine characters, so "Quillon V3.1" leaves "3.1" as
        // the version text.
        EXPECT_EQ(p.main->VersionText, std::string(c.caption).substr(9));
        EXPECT_EQ(p.about->labVersion->text().toStdString(), "Version " + p.main->VersionText);
        // No message box is shown at start-up in any case.
        EXPECT_TRUE(desktop.boxes.empty());
    }
}

TEST(MainWindow, StartupFixesPathsListsAndFilter) {
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    // Only the .apf files turn into profile entries, without their extension, listed as A then b;
    // note.txt is left out.
    for (const char* f : {"b.apf", "A.apf", "note.txt"})
        WriteTextFile(app + "Profiles/" + f, "");
    Program p(app);
    TMainForm& f = *p.main;
    EXPECT_EQ(f.AppDir, app);
    EXPECT_EQ(f.TranscoderPath, app + "wmaspi.dll");
    EXPECT_EQ(f.HelpFile, app + kHelpFileName);
    // With no stored output folder, the output path starts as the app directory.
    EXPECT_EQ(f.edtOutputdir->text().toStdString(), app);
    EXPECT_EQ(f.InputMask, "*.avi;*.mpg;*.mpeg;*.mp4;*.wmv;*.mov;*.vob;*.asf;");
    // The filter begins with one entry covering the whole mask, then one entry per extension, and
    // ends with All Files.
    EXPECT_EQ(f.OpenDialogFilter.toStdString(),
              "All Support Files(*.avi;*.mpg;*.mpeg;*.mp4;*.wmv;*.mov;*.vob;*.asf;)|"
              "*.avi;*.mpg;*.mpeg;*.mp4;*.wmv;*.mov;*.vob;*.asf;|"
              "AVI Files (*.avi)|*.avi|MPG Files (*.mpg)|*.mpg|MPEG Files (*.mpeg)|*.mpeg|"
              "MP4 Files (*.mp4)|*.mp4|WMV Files (*.wmv)|*.wmv|MOV Files (*.mov)|*.mov|"
              "VOB Files (*.vob)|*.vob|ASF Files (*.asf)|*.asf|All Files (*.*)|*.*");
    EXPECT_FALSE(f.Memo1->isVisibleTo(&f));
    ASSERT_EQ(f.cmbProfile->count(), 2);
    EXPECT_EQ(f.cmbProfile->itemText(0), "A");
    EXPECT_EQ(f.cmbProfile->itemText(1), "b");
    // No profile is chosen at start, so no output extension is known yet.
    EXPECT_EQ(f.cmbProfile->currentIndex(), -1);
    EXPECT_TRUE(f.OutputExtension.empty());
    EXPECT_TRUE(f.acceptDrops());
    EXPECT_FALSE(f.panBottomLeft->isVisibleTo(&f));
    EXPECT_TRUE(f.panBottomCenter->isVisibleTo(&f));
    EXPECT_EQ(f.size(), QSize(798, 539));
}

TEST(MainWindow, ControlsStartInTheirStates) {
    TempDir tmp;
    RecordingDesktop desktop;
    Program p(MakeAppDir(tmp, StandinTranscoderPath()));
    TMainForm& f = *p.main;
    const struct {
        QToolButton* button;
        const char* hint;
        bool enabled;
    } toolbar[] = {
        {f.tbtnAddFile, "Add Video Files", true},
        {f.tbtnAddDir, "Add Directory", true},
        {f.tbtnUp, "Move Up", false},
        {f.tbtnDown, "Move Down", false},
        {f.tbtnRemove, "Remove", false},
        {f.tbtnClear, "Clear", false},
        {f.tbtnStart, "Start", false},
        {f.tbtnStop, "Stop", false},
        {f.tbtnSetting, "Settings", true},
        {f.tbtnAbout, "About", true},
        {f.tbtnHelp, "Help", true},
    };
    // Each toolbar button's tooltip doubles as its accessible name; with an empty list, only the
    // adding, settings, about and help buttons are enabled.
    for (const auto& b : toolbar) {
        EXPECT_EQ(b.button->toolTip().toStdString(), b.hint);
        EXPECT_EQ(b.button->accessibleName().toStdString(), b.hint);
        EXPECT_EQ(b.button->isEnabled(), b.enabled) << b.hint;
        // Stop has room for the arrow of its menu.
        EXPECT_EQ(b.button->size(), QSize(b.button == f.tbtnStop ? 70 : 56, 54)) << b.hint;
    }
    // Eleven buttons and four separators, in this order.
    QStringList order;
    // Separators are written as "|" and every other action as the object name of its button, so
    // the expected string fixes both the buttons and the places of the separators.
    for (QAction* a : f.Toolbar1->actions())
        order << (a->isSeparator() ? QStringLiteral("|")
                                   : f.Toolbar1->widgetForAction(a)->objectName());
    EXPECT_EQ(order.join(' ').toStdString(),
              "tbtnAddFile tbtnAddDir | tbtnUp tbtnDown tbtnRemove tbtnClear | tbtnStart "
              "tbtnStop | tbtnSetting | tbtnAbout tbtnHelp");

    EXPECT_EQ(f.labConvertingFile->text(), "No File");
    EXPECT_EQ(f.labElapsed->text(), "00:00:00");
    EXPECT_EQ(f.labRemaining->text(), "00:00:00");
    EXPECT_EQ(f.labCurProgress->text(), "0%");
    EXPECT_EQ(f.labTotalProgress->text(), "0%");
    EXPECT_EQ(f.pgbCurrent->value(), 0);
    EXPECT_EQ(f.bbtnSetting->text(), "&Setting");
    EXPECT_EQ(f.bbtnBrowser->text(), "&Browse");
    EXPECT_EQ(f.bbtnOpen->text(), "&Open");
    // The clock timer is set to tick once a second but stays stopped until a run starts.
    EXPECT_FALSE(f.timerTime->isActive());
    EXPECT_EQ(f.timerTime->interval(), 1000);
    EXPECT_EQ(f.RunState(), TRunState::Idle);

    QStringList menu;
    // Separators are written as "-"; the texts are compared exactly as the menu shows them.
    for (QAction* a : f.ppmTask->actions())
        menu << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(menu.join('|').toStdString(),
              "Open|-|Add Files...|Add Directorys...|-|Remove|Clear|-|Convert Again|Retry "
              "Failed|-|Show log|-|Open Task List...|Save Task List...");
    QStringList stop;
    for (QAction* a : f.tbtnStop->menu()->actions())
        stop << a->text() + " " + a->shortcut().toString();
    EXPECT_EQ(stop.join('|').toStdString(), "Stop Now |Stop After Current Tasks Ctrl+Shift+F");

    // The list and the editors before any task or profile.
    EXPECT_EQ(f.ltvTask->RowCount(), 0);
    const int widths[] = {260, 90, 80, 100};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(f.ltvTask->ColumnWidthAt(c), widths[c]);
    // The value editors start with their fixed keys filled in before any profile is loaded.
    EXPECT_EQ(f.vleOutput->Key(0), "New Filename");
    EXPECT_EQ(f.vleVideo->RowCount(), 6);
    EXPECT_EQ(f.vleAudio->Key(4), "Volumn");
    EXPECT_EQ(f.vleAdvanced->Key(1), "Deinterlace");
    // All four groups start unfolded, which each fold button shows as "-".
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(f.btnOutput), static_cast<QAbstractButton*>(f.btnVideo),
          static_cast<QAbstractButton*>(f.btnAudio), static_cast<QAbstractButton*>(f.btnAdvanced)})
        EXPECT_EQ(b->text(), "-");
}

TEST(MainWindow, EveryControlHasAnAccessibleName) {
    TempDir tmp;
    RecordingDesktop desktop;
    Program p(MakeAppDir(tmp, StandinTranscoderPath()));
    for (const char* name : {"Add Video Files",
                             "Add Directory",
                             "Move Up",
                             "Move Down",
                             "Remove",
                             "Clear",
                             "Start",
                             "Stop",
                             "Settings",
                             "About",
                             "Help",
                             "Task List",
                             "Profile",
                             "Setting",
                             "Output Path",
                             "Browse",
                             "Open",
                             "Profile Detail",
                             "Output",
                             "Video",
                             "Audio",
                             "Advanced",
                             "Play",
                             "Pause / Resume",
                             "Converting",
                             "Time Elapsed",
                             "Time Remaining",
                             "Current Progress",
                             "Total Progress"})
        EXPECT_NE(ByAccessibleName(p.main.get(), QString::fromLatin1(name)), nullptr) << name;
    for (QWidget* w : p.main->findChildren<QWidget*>()) {
        // Widgets with no object name and Qt's own "qt_" children are skipped; every other named
        // widget must carry an accessible name.
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            continue;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
}

TEST(MainWindow, ClockShowsElapsedAndRemainingTime) {
    TempDir tmp;
    RecordingDesktop desktop;
    Program p(MakeAppDir(tmp, StandinTranscoderPath()));
    TMainForm& f = *p.main;
    // Each tick adds one second to the elapsed time; the remaining time stays zero while the total
    // progress is 0, because nothing can be scaled up from zero.
    f.timerTimeTimer();
    EXPECT_EQ(f.labElapsed->text(), "00:00:01");
    EXPECT_EQ(f.labRemaining->text(), "00:00:00");  // the total bar is still at 0
    for (int i = 1; i < 30; ++i)
        f.timerTimeTimer();
    f.RunTotalPercent = 25;  // as the run told it
    f.ElapsedSeconds = 29;
    // 29 ticks in the loop plus the first make 30; setting ElapsedSeconds to 29 and ticking once
    // more gives 30 s for 25 %, so the remaining time is 30 × 75 / 25 = 90 s, which is 00:01:30.
    f.timerTimeTimer();
    EXPECT_EQ(f.labElapsed->text(), "00:00:30");
    EXPECT_EQ(f.labRemaining->text(), "00:01:30");
    f.RunTotalPercent = 100;
    // At 100 % nothing is left, so the remaining time goes back to zero.
    f.timerTimeTimer();
    EXPECT_EQ(f.labRemaining->text(), "00:00:00");
}
