// The main window's shape (side-panel drag, least size, column widths, cut
// texts) and what keyboard and screen-reader users get: values read out with
// their captions, every control reached from the keyboard, Escape closing the
// dialogs, the task list's menu from the keyboard.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/desktop.h"
#include "support/app_dir.h"
#include "support/standin_script.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/adv_list_view.h"
#include "widgets/panel.h"
#include "widgets/value_list_editor.h"

namespace {

struct Window {
    TempDir tmp;
    RecordingDesktop desktop;
    std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    Program program{app};
    TMainForm& f = *program.main;
    Window() {
        f.show();
        QApplication::processEvents();
    }
};

QString Spoken(QObject* w, QAccessible::Text t = QAccessible::Name) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(t) : QString();
}

// ---- shape -------------------------------------------------------------------------

TEST(WindowShape, TheSidePanelDragNeverGrowsTheWindow) {
    Window w;
    TMainForm& f = w.f;
    const QSize size = f.size();
    // Far to the left: the panel widens only as far as the task area allows.
    f.panSplitterMouseMove(Qt::LeftButton, Qt::NoModifier, -3000);
    QApplication::processEvents();
    EXPECT_EQ(f.size(), size);
    EXPECT_GE(f.panMain->width(), TMainForm::kMainAreaMinWidth);
    const int widest = f.panProfile->width();
    EXPECT_GT(widest, 200);
    f.panSplitterMouseMove(Qt::LeftButton, Qt::NoModifier, -50);
    EXPECT_EQ(f.panProfile->width(), widest);
    // Every control of the bottom bar is still inside the window.
    for (QWidget* c : {static_cast<QWidget*>(f.bbtnSetting), static_cast<QWidget*>(f.bbtnOpen)})
        EXPECT_LE(c->mapTo(&f, QPoint(c->width(), 0)).x(), f.panMain->width());
    // Far to the right: it keeps room for the preview's buttons and time.
    f.panSplitterMouseMove(Qt::LeftButton, Qt::NoModifier, 3000);
    QApplication::processEvents();
    EXPECT_EQ(f.panProfile->width(), TMainForm::kSidePanelMinWidth);
    EXPECT_EQ(f.size(), size);
    EXPECT_LE(f.labPreviewTime->mapTo(f.panProfile, QPoint(f.labPreviewTime->width(), 0)).x(),
              f.panProfile->width());
}

bool Overlap(QWidget* a, QWidget* b) {
    return a->isVisibleTo(a->window()) && b->isVisibleTo(b->window()) &&
           a->geometry().intersects(b->geometry());
}

TEST(WindowShape, AtItsLeastSizeEveryControlStillFits) {
    Window w;
    TMainForm& f = w.f;
    f.resize(400, 150);
    QApplication::processEvents();
    EXPECT_GT(f.width(), 400);
    // The list keeps room for a few rows under its header.
    EXPECT_GE(f.ltvTask->viewport()->height(), 3 * 17);
    // The whole toolbar shows, no button hides behind an extension arrow.
    EXPECT_GE(f.Toolbar1->width(), f.Toolbar1->sizeHint().width());
    // Neither face of the bottom bar has controls over each other, and each
    // control lies within the face.
    const std::vector<std::vector<QWidget*>> faces = {
        {f.labProfile, f.cmbProfile, f.bbtnSetting, f.labOutputPath, f.edtOutputdir,
         f.bbtnBrowser, f.bbtnOpen},
        {f.labConverting, f.labTimeElapsed, f.labElapsed, f.labTimeRemaining, f.labRemaining,
         f.labCurrentProgress, f.pgbCurrent, f.labCurProgress, f.labTotalProgressCaption,
         f.pgbTotal, f.labTotalProgress},
    };
    for (const auto& face : faces) {
        for (size_t i = 0; i < face.size(); ++i) {
            const QRect r = face[i]->geometry();
            EXPECT_GE(r.left(), 0) << face[i]->objectName().toStdString();
            EXPECT_LE(r.right(), face[i]->parentWidget()->width())
                << face[i]->objectName().toStdString();
            for (size_t j = i + 1; j < face.size(); ++j)
                EXPECT_FALSE(face[i]->geometry().intersects(face[j]->geometry()))
                    << face[i]->objectName().toStdString() << " over "
                    << face[j]->objectName().toStdString();
        }
    }
    EXPECT_FALSE(Overlap(f.panSplitter, f.ltvTask));
}

TEST(WindowShape, TheColumnsStartAtTheirWidthsAndFollowTheList) {
    Window w;
    TMainForm& f = w.f;
    const int widths[] = {260, 90, 80, 100};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(f.ltvTask->ColumnWidthAt(c), widths[c]) << c;
    // A window 100 pixels wider spreads 100 pixels over the columns.
    f.resize(f.width() + 100, f.height());
    QApplication::processEvents();
    const int wider[] = {309, 107, 95, 119};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(f.ltvTask->ColumnWidthAt(c), wider[c]) << c;
}

TEST(WindowShape, CutTextsShowWholeAndValuesTakeThePanelsWidth) {
    Window w;
    TMainForm& f = w.f;
    TValueListEditor& vle = *f.vleVideo;
    vle.SetValues(QStringLiteral("Video Codec"), QStringLiteral("H.264 (libx264)"));
    vle.SetValues(QStringLiteral("Aspect"), QStringLiteral("4:3"));
    const int codec = 0, aspect = 4;
    EXPECT_TRUE(vle.CellTextCut(codec, 1));
    EXPECT_FALSE(vle.CellTextCut(aspect, 1));
    // The value column takes what a wider panel gives.
    const int before = vle.columnWidth(1);
    f.panSplitterMouseMove(Qt::LeftButton, Qt::NoModifier, -95);  // 100 pixels wider
    QApplication::processEvents();
    EXPECT_EQ(vle.columnWidth(1), before + 100);
    EXPECT_FALSE(vle.CellTextCut(codec, 1));
}

TEST(WindowShape, OpenDialogFiltersListEachPatternOnceAndAllFilesIsEverything) {
    const struct {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"AVI Files (*.avi)|*.avi|All Files (*.*)|*.*", {"AVI Files (*.avi)", "All Files (*)"}},
        {"All Support Files(*.avi;*.mpg;)|*.avi;*.mpg;", {"All Support Files (*.avi *.mpg)"}},
        {"Profiles|*.apf", {"Profiles (*.apf)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToQtNameFilters(QString::fromLatin1(c.filter)), c.expected) << c.filter;
}

// ---- screen readers ----------------------------------------------------------------

TEST(ScreenReader, EveryValueLabelIsReadWithItsValueAndAnnouncesChanges) {
    Window w;
    TMainForm& f = w.f;
    const struct {
        TValueLabel* label;
        const char* caption;
    } labels[] = {
        {f.labConvertingFile, "Converting"},
        {f.labElapsed, "Time Elapsed"},
        {f.labRemaining, "Time Remaining"},
        {f.labCurProgress, "Current Progress percent"},
        {f.labTotalProgress, "Total Progress percent"},
        {f.labPreviewTime, "Preview time"},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.caption);
        EXPECT_EQ(Spoken(l.label), QString::fromLatin1(l.caption) + ": " + l.label->text());
        l.label->setText(QStringLiteral("42"));
        EXPECT_EQ(Spoken(l.label), QString::fromLatin1(l.caption) + ": 42");
        EXPECT_EQ(Spoken(l.label, QAccessible::Value), "42");
    }
}

TEST(ScreenReader, TheElapsedTimeIsReadDuringARun) {
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    StandinScript s;
    s.Probe()
        .Chunk(0, "Input #0, avi, from '%INPUT%':\n  Duration: 00:00:03.00, start: 0.0\n")
        .Chunk(0, "  Stream #0:0: Video: mpeg4, yuv420p, 160x120, 25 fps\n")
        .Exit(1);
    s.Convert().Chunk(0, "Output #0\n");
    for (int i = 1; i <= 25; ++i)
        s.Chunk(100, "frame=" + std::to_string(i) + " time=00:00:0" + std::to_string(i / 10) +
                         ".00 bitrate=1\r");
    s.Exit(0);
    s.WriteTo(app + kStandinScriptName);
    const std::string input = tmp.file("a.avi");
    WriteTextFile(input, "x");
    const std::string out = tmp.file("out");
    std::filesystem::create_directories(out);
    Program program(app, {QString::fromStdString(input)});
    TMainForm& f = *program.main;
    f.edtOutputdir->setText(QString::fromStdString(out));
    f.OutputExtension = ".mp4";
    // What a screen reader reads, looked at as often as one might.
    QStringList elapsed, converting, percent;
    QTimer listen;
    QObject::connect(&listen, &QTimer::timeout, [&] {
        for (auto [label, heard] : {std::pair{static_cast<QWidget*>(f.labElapsed), &elapsed},
                                    std::pair{static_cast<QWidget*>(f.labConvertingFile), &converting},
                                    std::pair{static_cast<QWidget*>(f.labCurProgress), &percent}})
            if (heard->isEmpty() || heard->last() != Spoken(label))
                heard->append(Spoken(label));
    });
    listen.start(50);
    f.tbtnStartClick();
    WaitUntilIdle(f);
    EXPECT_TRUE(elapsed.contains(QStringLiteral("Time Elapsed: 00:00:01"))) << elapsed.join('|').toStdString();
    EXPECT_TRUE(converting.contains(QStringLiteral("Converting: a.avi")))
        << converting.join('|').toStdString();
    EXPECT_GE(percent.size(), 3) << percent.join('|').toStdString();
}

// ---- keyboard ----------------------------------------------------------------------

TEST(Keyboard, FoldButtonsHeadersAndTheSplitterBarAreReachedAndWork) {
    Window w;
    TMainForm& f = w.f;
    // In the Tab chain of the window.
    QWidget* start = f.ltvTask;
    std::vector<QWidget*> chain;
    for (QWidget* x = start->nextInFocusChain(); x && x != start; x = x->nextInFocusChain())
        if (x->focusPolicy() & Qt::TabFocus)
            chain.push_back(x);
    for (QWidget* c : {static_cast<QWidget*>(f.btnVideo), static_cast<QWidget*>(f.panVideo),
                       static_cast<QWidget*>(f.panSplitter)})
        EXPECT_NE(std::find(chain.begin(), chain.end(), c), chain.end())
            << c->objectName().toStdString();

    // Space on a header folds its group, Enter opens it again; Space on the
    // button does the same.
    QTest::keyClick(f.panVideo, Qt::Key_Space);
    EXPECT_EQ(f.btnVideo->text(), "+");
    EXPECT_EQ(f.vleVideo->height(), 1);
    QTest::keyClick(f.panVideo, Qt::Key_Return);
    EXPECT_EQ(f.btnVideo->text(), "-");
    QTest::keyClick(f.btnAudio, Qt::Key_Space);
    EXPECT_EQ(f.btnAudio->text(), "+");

    // Left widens the side panel, Right narrows it, within the drag's bounds.
    const int width = f.panProfile->width();
    QTest::keyClick(f.panSplitter, Qt::Key_Left);
    EXPECT_EQ(f.panProfile->width(), width + 10);
    QTest::keyClick(f.panSplitter, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(f.panProfile->width(), width - 40);
    const QSize size = f.size();
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(f.panSplitter, Qt::Key_Left, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(f.size(), size);
}

TEST(Keyboard, EscapeClosesAboutAndTheSettingsDialog) {
    Window w;
    TMainForm& f = w.f;
    f.tbtnAboutClick();
    ASSERT_TRUE(w.program.about->isVisible());
    QTest::keyClick(w.program.about.get(), Qt::Key_Escape);
    EXPECT_FALSE(w.program.about->isVisible());
    EXPECT_TRUE(f.isEnabled());

    f.tbtnSettingClick();
    ASSERT_TRUE(w.program.setting->isVisible());
    QWidget* focus = w.program.setting->focusWidget();
    QTest::keyClick(focus ? focus : w.program.setting.get(), Qt::Key_Escape);
    EXPECT_FALSE(w.program.setting->isVisible());
    EXPECT_TRUE(f.isEnabled());
}

TEST(Keyboard, ShiftF10AndTheMenuKeyOpenTheTaskListsMenu) {
    Window w;
    TMainForm& f = w.f;
    f.Tasks.Add(NewTask("/videos/a.avi", {}, ""));
    f.ltvTask->SetCurrentRow(0);
    f.ltvTask->setFocus();
    QTest::keyClick(f.ltvTask, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(f.ppmTask->isVisible());
    EXPECT_TRUE(f.mnuRemove->isEnabled());
    // It opens under the current row, not wherever the mouse happens to be.
    const QRect row = f.ltvTask->RowRect(0);
    EXPECT_EQ(f.ppmTask->pos().y(), f.ltvTask->viewport()->mapToGlobal(row.bottomLeft()).y());
    f.ppmTask->close();

    // The Menu key reaches the list as a context-menu request from the keyboard.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
    QApplication::sendEvent(f.ltvTask, &menuKey);
    EXPECT_TRUE(f.ppmTask->isVisible());
    f.ppmTask->close();
}

}  // namespace
