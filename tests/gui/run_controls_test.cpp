// Start, Stop and the window's locked state around a run, with the stand-in
// transcoder behind the real pipe.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QAbstractItemModel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <map>

#include "engine/task_record.h"
#include "support/app_dir.h"
#include "support/standin_script.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/adv_list_view.h"
#include "widgets/panel.h"
#include "app/main_form.h"
#include <chrono>

namespace {

// Members are built in declaration order, so tmp exists before app, record and out take paths from
// it, and program comes last, after the constructor has put the script and the inputs in place.
struct RunBench {
    TempDir tmp;
    RecordingDesktop desktop;
    std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    std::string record = tmp.file("record.txt");
    std::string out = tmp.file("out");
    std::unique_ptr<Program> program;

    // Writes script(record) into the app folder before the Program is built, makes the output
    // folder, and writes `tasks` inputs holding "video": with tasks = 3 they are clip0.avi,
    // clip1.avi and clip2.avi. Each is passed to the Program as an argument, and afterwards the
    // output folder and the ".mp4" extension are set on the main window.
    RunBench(StandinScript (*script)(const std::string& record), int tasks) {
        script(record).WriteTo(app + kStandinScriptName);
        std::filesystem::create_directories(out);
        QStringList inputs;
        for (int i = 0; i < tasks; ++i) {
            const std::string in = tmp.file("clip" + std::to_string(i) + ".avi");
            WriteTextFile(in, "video");
            inputs << QString::fromStdString(in);
        }
        program = std::make_unique<Program>(app, inputs);
        main().edtOutputdir->setText(QString::fromStdString(out));
        main().OutputExtension = ".mp4";
    }
    TMainForm& main() { return *program->main; }
    // Waits until the task's transcoder runs: the list shows it converting.
    bool WaitConverting(int row) {
        // Polls for up to 30000 ms; Valid(row) is checked first, so At(row) is read only once the
        // task is in the list.
        return QTest::qWaitFor(
            [&] { return main().Tasks.Valid(row) && main().Tasks.At(row).status == TaskStatus::Converting; },
            30000);
    }
    // Waits until the stand-in has started on its task (it records its call first).
    bool WaitTranscoderStarted() {
        return QTest::qWaitFor([&] { return !ReadStandinRecord(record).empty(); }, 30000);
    }
    // Reads field 2 of the row through ReadItemData and returns its StatusText, such as "OK"
    // before a run, "Converting", "Complete", "Stop" or "Failed".
    std::string Status(int row) {
        ltvItemData r;
        main().ReadItemData(row, 2, r);
        return r.StatusText;
    }
};

// The probe prints a 10-second duration and one video stream, then exits with 1. The convert step
// records its call, prints a banner, then "Output #0" after a delay of 30, followed by 40 progress
// lines, each delayed by 50, and exits with 0.
StandinScript SlowConversion(const std::string& record) {
    StandinScript s;
    s.Probe()
        .Chunk(0, "Input #0, avi, from '%INPUT%':\n  Duration: 00:00:10.00, start: 0.0\n")
        .Chunk(0, "  Stream #0:0: Video: mpeg4, yuv420p, 320x240, 25 fps\n")
        .Exit(1);
    s.Convert().Record(record).Chunk(0, "banner\n").Chunk(30, "Output #0\n");
    // The time is i / 5 in whole seconds: i = 4 gives 00:00:00.00, i = 5 gives 00:00:01.00, and i
    // = 40 gives 00:00:08.00. Each line ends with \r rather than \n.
    for (int i = 1; i <= 40; ++i)
        s.Chunk(50, "frame=" + std::to_string(i) + " time=00:00:0" + std::to_string(i / 5) +
                        ".00 bitrate=1\r");
    s.Exit(0);
    return s;
}

}  // namespace

TEST(RunControls, WindowIsLockedDuringARunAndUnlockedAfter) {
    RunBench b(SlowConversion, 1);
    TMainForm& f = b.main();
    f.show();
    ASSERT_TRUE(f.tbtnStart->isEnabled());
    // The state during the run is copied here and checked only after WaitUntilIdle, so a failing
    // check never leaves the run going. settingsFace starts true, so if nothing is captured, the
    // later EXPECT_FALSE fails.
    struct Seen {
        bool captured = false;
        std::map<std::string, bool> enabled;
        bool progressFace = false, settingsFace = true, timer = false;
        TRunState runState = TRunState::Idle;
    } seen;
    f.tbtnStartClick();
    ASSERT_TRUE(b.WaitConverting(0));
    {
        // Keyed by objectName. Comparing the whole map with `during` also fails if a widget is
        // missing from the list or has a different name.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 f.tbtnAddFile, f.tbtnAddDir, f.tbtnUp, f.tbtnDown, f.tbtnRemove, f.tbtnClear,
                 f.tbtnStart, f.tbtnStop, f.tbtnSetting, f.tbtnAbout, f.tbtnHelp, f.ltvTask,
                 f.panSplitter, f.gpbProfile})
            seen.enabled[w->objectName().toStdString()] = w->isEnabled();
        seen.progressFace = f.panBottomLeft->isVisible();
        seen.settingsFace = f.panBottomCenter->isVisible();
        seen.timer = f.timerTime->isActive();
        // RunState is expected to be Running while the transcoder converts; the timer must be
        // active then and stopped afterwards.
        seen.runState = f.RunState();
        seen.captured = true;
    }
    WaitUntilIdle(f);
    ASSERT_TRUE(seen.captured);
    const std::map<std::string, bool> during = {
        {"tbtnAddFile", false}, {"tbtnAddDir", false}, {"tbtnUp", false},    {"tbtnDown", false},
        {"tbtnRemove", false},  {"tbtnClear", false},  {"tbtnStart", false}, {"tbtnStop", true},
        {"tbtnSetting", false}, {"tbtnAbout", true},   {"tbtnHelp", true},   {"ltvTask", false},
        {"panSplitter", false}, {"gpbProfile", false},
    };
    EXPECT_EQ(seen.enabled, during);
    EXPECT_TRUE(seen.progressFace);
    EXPECT_FALSE(seen.settingsFace);
    EXPECT_TRUE(seen.timer);
    EXPECT_EQ(seen.runState, TRunState::Running);

    // After the run.
    EXPECT_EQ(b.Status(0), "Complete");
    EXPECT_FALSE(f.tbtnStop->isEnabled());
    EXPECT_TRUE(f.tbtnStart->isEnabled());
    EXPECT_TRUE(f.ltvTask->isEnabled());
    EXPECT_TRUE(f.gpbProfile->isEnabled());
    EXPECT_TRUE(f.panBottomCenter->isVisible());
    EXPECT_FALSE(f.panBottomLeft->isVisible());
    EXPECT_FALSE(f.timerTime->isActive());
    // After the run, the label still names the last file, and the current bar stays at 100.
    EXPECT_EQ(f.labConvertingFile->text(), "clip0.avi");
    EXPECT_EQ(f.pgbCurrent->value(), 100);
    // Exactly one message box, the completion one, with the Information icon.
    ASSERT_EQ(b.desktop.boxes.size(), 1u);
    EXPECT_EQ(b.desktop.boxes[0].caption, "Complete");
    EXPECT_EQ(b.desktop.boxes[0].icon, MsgIcon::Information);
}

// With three tasks, Stop during the first leaves it "Stop" and the other two "OK", meaning never
// started. The record holds one call, so no further transcoder was launched.
TEST(RunControls, StopButtonEndsTheRunWithTheCancelMessage) {
    RunBench b(SlowConversion, 3);
    TMainForm& f = b.main();
    f.show();
    f.tbtnStartClick();
    ASSERT_TRUE(b.WaitTranscoderStarted());
    f.tbtnStop->click();
    ASSERT_TRUE(WaitUntilIdle(f));
    EXPECT_EQ(b.Status(0), "Stop");
    EXPECT_EQ(b.Status(1), "OK");
    EXPECT_EQ(b.Status(2), "OK");
    ASSERT_EQ(b.desktop.boxes.size(), 1u);
    EXPECT_EQ(b.desktop.boxes[0].text, "The Coversion is canceled.");
    EXPECT_EQ(b.desktop.boxes[0].caption, "Cancel");
    EXPECT_EQ(f.RunState(), TRunState::Idle);
    EXPECT_EQ(ReadStandinRecord(b.record).size(), 1u);
    EXPECT_TRUE(f.tbtnStart->isEnabled());
}

TEST(RunControls, ClosingDuringARunStopsItFirst) {
    RunBench b(SlowConversion, 2);
    TMainForm& f = b.main();
    f.show();
    f.tbtnStartClick();
    ASSERT_TRUE(b.WaitTranscoderStarted());
    f.close();
    // Read right after close(): the window must still be visible here, because it stays open until
    // the run has ended.
    const bool closedWhileRunning = !f.isVisible();  // the window waits for the run to end
    WaitUntilIdle(f);
    // Handles the events posted as the run ends before isVisible is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closedWhileRunning);
    EXPECT_EQ(b.Status(0), "Stop");
    EXPECT_FALSE(f.isVisible());
    // Closing stops the run without the "Cancel" message box that Stop shows.
    EXPECT_TRUE(b.desktop.boxes.empty());  // no "Cancel" question while closing
    EXPECT_EQ(ReadStandinRecord(b.record).size(), 1u);
}

// No show() is needed here. The start is refused before any transcoder call: the record stays
// empty, and the task keeps "OK".
TEST(RunControls, StartRefusesAMissingOutputFolder) {
    RunBench b(SlowConversion, 1);
    TMainForm& f = b.main();
    f.edtOutputdir->setText(QString::fromStdString(b.tmp.file("no such folder")));
    f.tbtnStartClick();
    WaitUntilIdle(f);
    ASSERT_EQ(b.desktop.boxes.size(), 1u);
    EXPECT_EQ(b.desktop.boxes[0].text,
              "The output path does not exist. Please specify another one.");
    EXPECT_EQ(b.desktop.boxes[0].caption, "Output path does not exist");
    EXPECT_EQ(b.Status(0), "OK");
    EXPECT_TRUE(ReadStandinRecord(b.record).empty());
}

TEST(RunControls, CompletionActionsGoThroughTheDesktop) {
    // The first three fields set the preferences; the rest are the expected results. In the first
    // row, turning off gives one power-off and a closed window, with neither a message nor an
    // opened folder, even though openDir is set. In the third row, openDir alone keeps the window,
    // shows the "Complete" message and opens the output folder.
    const struct {
        bool turnOff, exit, openDir;
        int powerOffs;
        bool closed;
        bool message;
        bool opened;
    } cases[] = {
        {true, true, true, 1, true, false, false},
        {false, true, true, 0, true, false, false},
        {false, false, true, 0, false, true, true},
        {false, false, false, 0, false, true, false},
    };
    for (const auto& c : cases) {
        // A new bench for each case, with a script that converts at once and exits with 0 and
        // records nothing.
        RunBench b(
            [](const std::string&) {
                StandinScript s;
                s.Convert().Chunk(0, "banner\n").Exit(0);
                return s;
            },
            1);
        TMainForm& f = b.main();
        f.show();
        f.Preferences.autoTurnOff = c.turnOff;
        f.Preferences.autoExit = c.exit;
        f.Preferences.autoOpenDir = c.openDir;
        f.tbtnStartClick();
        WaitUntilIdle(f);
        QCoreApplication::processEvents();
        EXPECT_EQ(b.desktop.powerOffs, c.powerOffs);
        EXPECT_EQ(!f.isVisible(), c.closed);
        EXPECT_EQ(!b.desktop.boxes.empty(), c.message);
        if (c.message) {
            EXPECT_EQ(b.desktop.boxes[0].caption, "Complete");
        }
        // The folder opened through the desktop is exactly the text of the output-folder field.
        EXPECT_EQ(b.desktop.shellOpened,
                  c.opened ? QStringList{f.edtOutputdir->text()} : QStringList{});
    }
}

TEST(RunControls, ClockTicksWhileTheTranscoderIsSilent) {
    // Sleep(30000) keeps the transcoder silent after its banner, so only the window's timer can
    // move the clock.
    RunBench b(
        [](const std::string&) {
            StandinScript s;
            s.Convert().Chunk(0, "banner\n").Sleep(30000).Exit(0);
            return s;
        },
        1);
    TMainForm& f = b.main();
    f.show();
    f.tbtnStartClick();
    ASSERT_TRUE(b.WaitConverting(0));
    // The transcoder says nothing more, and the clock goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.ElapsedSeconds >= 2; }, 30000));
    // The label reads hours, minutes and seconds: 2 seconds gives "00:00:02". The expected text is
    // only right below 10 seconds.
    EXPECT_EQ(f.labElapsed->text().toStdString(), "00:00:0" + std::to_string(f.ElapsedSeconds));
    EXPECT_EQ(b.Status(0), "Converting");
    // Stop ends the sleeping transcoder; the row then reads "Stop".
    f.tbtnStop->click();
    ASSERT_TRUE(WaitUntilIdle(f));
    EXPECT_EQ(b.Status(0), "Stop");
}

// The window is there before the inputs: they are counted in while Start
// waits, closing gives up the rest, and nothing is left running.
TEST(RunControls, InputsAreAddedInTheBackgroundAndClosingGivesThemUp) {
    // The window is built directly from StartupInfo here, without Program, to check that nothing
    // is probed in its constructor.
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    StandinScript s;
    // The probe's first chunk waits 150, so counting in 40 inputs takes long enough to be seen
    // midway.
    s.Probe()
        .Chunk(150, "Input #0, avi, from '%INPUT%':\n  Duration: 00:00:10.00, start: 0.0\n")
        .Chunk(0, "  Stream #0:0: Video: mpeg4, yuv420p, 320x240, 25 fps\n")
        .Exit(1);
    s.WriteTo(app + kStandinScriptName);
    StartupInfo info;
    info.appDir = QString::fromStdString(app);
    for (int i = 0; i < 40; ++i) {
        const std::string in = tmp.file("clip" + std::to_string(i) + ".avi");
        WriteTextFile(in, "video");
        info.args << QString::fromStdString(in);
    }
    TMainForm f(info);
    EXPECT_EQ(f.ltvTask->RowCount(), 0);  // nothing probed before the window shows
    f.show();
    // Two rows show that adding has started but, with each probe delayed, has not finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.ltvTask->RowCount() >= 2; }, 10000));
    EXPECT_TRUE(f.AddingActive());
    EXPECT_TRUE(f.panAdding->isVisible());
    EXPECT_TRUE(f.labAdding->text().startsWith("Adding ")) << f.labAdding->text().toStdString();
    EXPECT_TRUE(f.labAdding->text().endsWith(" of 40"));
    EXPECT_FALSE(f.tbtnStart->isEnabled());
    f.tbtnStartClick();  // refused while adding
    EXPECT_FALSE(f.RunActive());

    // Closing gives up the inputs not yet added: adding stops, and fewer than 40 rows remain.
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.AddingActive());
    EXPECT_LT(f.ltvTask->RowCount(), 40);
}

// A failed task says why in its Status cell's tooltip and shows the
// transcoder's text from the list's menu.
TEST(RunControls, AFailedTaskShowsItsReasonAndLog) {
    // The convert step prints an input line and then an error line, and exits with 1, so the task
    // fails with that line as its reason.
    RunBench b(
        [](const std::string& record) {
            StandinScript s;
            s.Convert().Record(record).Chunk(0, "Input #0, avi\n");
            s.Chunk(30, "clip0.avi: Invalid data found when processing input\n").Exit(1);
            return s;
        },
        1);
    TMainForm& f = b.main();
    f.show();
    f.tbtnStartClick();
    WaitUntilIdle(f);
    EXPECT_EQ(b.Status(0), "Failed");
    QAbstractItemModel* m = f.ltvTask->model();
    // The reason is the tooltip of column 3 in the list's model, and it matches the transcoder's
    // error line in full.
    EXPECT_EQ(m->data(m->index(0, 3), Qt::ToolTipRole).toString().toStdString(),
              "clip0.avi: Invalid data found when processing input");
    ASSERT_EQ(b.desktop.boxes.size(), 1u);
    EXPECT_EQ(b.desktop.boxes[0].text, "The conversion is completed, but 1 of 1 tasks failed.");
    // The row is made current and the popup handler is run first, so the menu item's enabled state
    // is set for this task before it is triggered.
    f.ltvTask->SetCurrentRow(0);
    f.ppmTaskPopup();
    ASSERT_TRUE(f.mnuShowLog->isEnabled());
    f.mnuShowLog->trigger();
    // The log window is found by its object name, memLog, among the main window's children.
    auto* log = f.findChild<QPlainTextEdit*>("memLog");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isReadOnly());
    EXPECT_TRUE(log->toPlainText().contains("Invalid data found")) << log->toPlainText().toStdString();
}

// "Simultaneous Conversions=2": two transcoders at once, each row showing its
// own percentage; the settings dialog shows the value and keeps it, and the
// segment length beside it.
TEST(RunControls, TwoConversionsAtOnceEachShowItsPercentage) {
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    const std::string record = tmp.file("record.txt");
    SlowConversion(record).WriteTo(app + kStandinScriptName);
    // Written before the Program is built, so the value is loaded with the preferences.
    WriteTextFile(app + "Preferences.ini", "[Main]\r\nSimultaneous Conversions=2\r\n");
    const std::string out = tmp.file("out");
    std::filesystem::create_directories(out);
    QStringList inputs;
    for (int i = 0; i < 3; ++i) {
        const std::string in = tmp.file("clip" + std::to_string(i) + ".avi");
        WriteTextFile(in, "video");
        inputs << QString::fromStdString(in);
    }
    Program p(app, inputs);
    TMainForm& f = *p.main;
    f.edtOutputdir->setText(QString::fromStdString(out));
    f.OutputExtension = ".mp4";

    // Every change the list's model tells: how many rows show a percentage.
    int most = 0;
    QAbstractItemModel* m = f.ltvTask->model();
    const auto watch = QObject::connect(m, &QAbstractItemModel::dataChanged, [&] {
        int showing = 0;
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString s = m->index(r, 3).data().toString();
            showing += s.startsWith("Converting ") && s.endsWith('%') ? 1 : 0;
        }
        most = std::max(most, showing);
    });
    f.tbtnStartClick();
    WaitUntilIdle(f);
    // Disconnected before the settings dialog is used, so later model changes are not counted.
    QObject::disconnect(watch);
    EXPECT_EQ(most, 2);
    for (int r = 0; r < 3; ++r) {
        ltvItemData t;
        f.ReadItemData(r, kFieldStatus, t);
        EXPECT_EQ(t.StatusText, "Complete") << r;
        EXPECT_EQ(f.ltvTask->model()->index(r, 3).data().toString(), "Complete") << r;
    }
    // Three recorded calls: each task ran its own transcoder once.
    EXPECT_EQ(ReadStandinRecord(record).size(), 3u);

    f.tbtnSetting->click();
    EXPECT_EQ(p.setting->spnSimultaneous->value(), 2);
    // Beside it, how a long file is cut: Off for a file that does not say.
    EXPECT_EQ(p.setting->cmbSegment->currentText(), "Off");
    p.setting->spnSimultaneous->setValue(3);
    // "2 min" is stored as 120, so segmentLength is in seconds; the file gets "Segment
    // Length=120".
    p.setting->cmbSegment->setCurrentIndex(p.setting->cmbSegment->findText("2 min"));
    p.setting->btnOK->click();
    EXPECT_EQ(f.Preferences.simultaneous, 3);
    EXPECT_EQ(f.Preferences.segmentLength, 120);
    const std::string stored = ReadTextFile(app + "Preferences.ini");
    EXPECT_NE(stored.find("Simultaneous Conversions=3"), std::string::npos);
    EXPECT_NE(stored.find("Segment Length=120"), std::string::npos);
}

TEST(RunControls, AnEndBehindAnotherWindowIsNoticedOnTheDesktop) {
    // When mainActive is false, another window is active as the run ends: a desktop notice is
    // expected with the same text as the message box. When the main window is active, no notice is
    // expected.
    const struct {
        bool mainActive;
        bool stop;
        const char* text;  // of the notice; empty: none
        const char* caption;
    } cases[] = {
        {false, false, "The coversion is completed successfully.", "Complete"},
        {false, true, "The Coversion is canceled.", "Cancel"},
        {true, false, "", ""},
        {true, true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.mainActive << " stop " << c.stop);
        RunBench b(SlowConversion, 1);
        TMainForm& f = b.main();
        f.show();
        // A second top-level window that can take activation away from the main one.
        QWidget other;
        other.show();
        // the windows' own activation events first, then the one the case wants
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        QTest::qWait(50);
        // Activation is set after the windows' own activation events, so the assert below sees the
        // state this case asks for.
        QApplication::setActiveWindow(c.mainActive ? static_cast<QWidget*>(&f) : &other);
        QCoreApplication::processEvents();
        ASSERT_EQ(f.isActiveWindow(), c.mainActive);
        f.tbtnStartClick();
        if (c.stop) {
            ASSERT_TRUE(b.WaitConverting(0));
            f.tbtnStop->click();
        }
        WaitUntilIdle(f);
        QCoreApplication::processEvents();
        // An empty text means no notice is expected, so the notice checks are skipped.
        if (*c.text == 0) {
            EXPECT_TRUE(b.desktop.runEndNotices.empty());
            continue;
        }
        ASSERT_EQ(b.desktop.runEndNotices.size(), 1u);
        EXPECT_EQ(b.desktop.runEndNotices[0].text, c.text);
        EXPECT_EQ(b.desktop.runEndNotices[0].caption, c.caption);
        // the message box says the same
        ASSERT_EQ(b.desktop.boxes.size(), 1u);
        EXPECT_EQ(b.desktop.boxes[0].text, c.text);
    }
}

// A long task converted by segments, stopped while its third of five pieces
// is encoded: it reads "Stop", the two pieces done stay beside the output,
// and Start encodes only pieces 3 to 5, joins them and leaves the output
// alone in the folder.
TEST(RunControls, StopThenStartEncodesOnlyTheMissingSegments) {
    // With slowThird, the script is told "part3", and the test waits until that piece is being
    // encoded before pressing Stop; without it, the same script is built with an empty text.
    auto script = [](const std::string& record, bool slowThird) {
        return LongFilmScript(record, slowThird ? "part3" : "");
    };
    auto pieces = [](const std::string& record) { return PiecesEncoded(record); };
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    const std::string record = tmp.file("record.txt"), out = tmp.file("out");
    script(record, true).WriteTo(app + kStandinScriptName);
    std::filesystem::create_directories(out);
    const std::string in = tmp.file("film.mov");
    WriteTextFile(in, "video");
    Program program(app, {QString::fromStdString(in)});
    TMainForm& f = *program.main;
    f.edtOutputdir->setText(QString::fromStdString(out));
    f.OutputExtension = ".mp4";
    // In seconds, as shown by the settings test where "2 min" is stored as 120; one conversion at
    // a time.
    f.Preferences.segmentLength = 2;
    f.Preferences.simultaneous = 1;
    f.show();
    // Start is pressed only once the single input has been probed, when the task is no longer
    // pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Tasks.Count() == 1 && !f.Tasks.At(0).pending; },
                                30000));
    f.tbtnStartClick();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto done = pieces(record);
            return std::find(done.begin(), done.end(), "part3") != done.end();
        },
        30000));
    f.tbtnStop->click();
    ASSERT_TRUE(WaitUntilIdle(f));
    EXPECT_EQ(f.Tasks.At(0).status, TaskStatus::Stopped);
    // Two segment records have a file, the two pieces finished before the stop.
    EXPECT_EQ(std::count_if(f.Tasks.At(0).segments.begin(), f.Tasks.At(0).segments.end(),
                            [](const SegmentRecord& r) { return !r.file.empty(); }),
              2);

    // The second run uses the script without the slow piece. The record is removed, so
    // pieces(record) then lists only this run's pieces.
    script(record, false).WriteTo(app + kStandinScriptName);
    std::filesystem::remove(record);
    f.tbtnStartClick();
    ASSERT_TRUE(WaitUntilIdle(f));
    EXPECT_EQ(f.Tasks.At(0).status, TaskStatus::Complete) << f.Tasks.At(0).reason;
    EXPECT_EQ(pieces(record), (std::vector<std::string>{"part3", "part4", "part5"}));
    std::vector<std::string> left;
    // Only the joined output is left: the piece files are gone from the folder.
    for (const auto& e : std::filesystem::directory_iterator(out))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"film.mp4"});
}
