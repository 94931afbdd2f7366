// The preview with the whole program around it: tasks added from the command
// line and probed by the real ffmpeg, played by a double click on the list,
// and a batch run (the stand-in transcoder) that stops the preview at its
// start while the Play button stays usable during the run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "engine/task_record.h"
#include "preview/ds_track_bar.h"
#include "preview/filter_graph.h"
#include "support/app_dir.h"
#include "support/run_program.h"
#include "support/standin_script.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/adv_list_view.h"

namespace {

constexpr int kWaitMs = 20000;

double Seconds(TFilterGraph& g) {
    int64_t pos = -1;
    return g.GetCurrentPosition(pos) ? pos / 1e7 : -1.0;
}

TEST(PreviewPlayback, DoubleClickOnAProbedTaskPlaysItsFile) {
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string clip = tmp.file("clip.avi");
    ASSERT_EQ(MakeTestClip(clip, 3, true, "160x120"), "");
    const std::string app = MakeAppDir(tmp, SystemFfmpegPath());
    Program program(app, {QString::fromStdString(clip)});
    TMainForm& f = *program.main;
    f.show();
    ASSERT_EQ(f.ltvTask->RowCount(), 1);
    ltvItemData task;
    f.ReadItemData(0, kFieldAll, task);
    EXPECT_EQ(task.LengthText.substr(0, 8), "00:00:03");  // the real probe

    // A double click on the row selects it and plays it.
    QWidget* rows = f.ltvTask->viewport();
    const QPoint at = f.ltvTask->RowRect(0).center();
    QTest::mouseDClick(rows, Qt::LeftButton, {}, at);
    EXPECT_TRUE(f.FilterGraph->Active());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Seconds(*f.FilterGraph) >= 1.0; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.TrackBar->maximum() == 3; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return f.labPreviewTime->text() != QLatin1String("00:00:00"); }, kWaitMs));
    EXPECT_TRUE(desktop.boxes.empty());

    // The clip's end changes nothing: the graph stays in its playing state
    // and the bar stands at the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.TrackBar->value() == 3; }, kWaitMs));
    QTest::qWait(300);
    EXPECT_EQ(f.FilterGraph->GraphState(), TGraphState::Playing);
    EXPECT_TRUE(desktop.boxes.empty());
    // The preview never changes the task.
    ltvItemData after;
    f.ReadItemData(0, kFieldAll, after);
    EXPECT_EQ(after.StatusText, task.StatusText);
}

TEST(PreviewPlayback, BatchStartStopsThePreviewAndPlayStillWorksDuringTheRun) {
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string clip = tmp.file("clip.avi");
    ASSERT_EQ(MakeTestClip(clip, 3, true, "160x120"), "");
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    StandinScript s;
    s.Probe()
        .Chunk(0, "Input #0, avi, from '%INPUT%':\n  Duration: 00:00:03.00, start: 0.0\n")
        .Chunk(0, "  Stream #0:0: Video: mpeg4, yuv420p, 160x120, 25 fps\n")
        .Exit(1);
    s.Convert().Chunk(0, "banner\n").Chunk(30, "Output #0\n");
    for (int i = 1; i <= 30; ++i)
        s.Chunk(50, "frame=" + std::to_string(i) + " time=00:00:0" + std::to_string(i / 10) +
                        ".00 bitrate=1\r");
    s.Exit(0);
    s.WriteTo(app + kStandinScriptName);
    const std::string out = tmp.file("out");
    std::filesystem::create_directories(out);

    Program program(app, {QString::fromStdString(clip)});
    TMainForm& f = *program.main;
    f.edtOutputdir->setText(QString::fromStdString(out));
    f.OutputExtension = ".mp4";
    f.show();
    f.sbtnPlay->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Seconds(*f.FilterGraph) >= 0.3; }, kWaitMs));

    struct {
        bool captured = false;
        TGraphState atStart = TGraphState::Uninitialised;
        bool playEnabled = false;
        TGraphState afterPlay = TGraphState::Uninitialised;
    } seen;
    // Start returns with the run going: the preview has stopped by then.
    f.tbtnStartClick();
    ASSERT_TRUE(f.RunActive());
    seen.atStart = f.FilterGraph->GraphState();
    seen.playEnabled = f.sbtnPlay->isEnabled();
    f.sbtnPlay->click();  // the list is locked, the Play button is not
    seen.afterPlay = f.FilterGraph->GraphState();
    seen.captured = true;
    WaitUntilIdle(f);
    ASSERT_TRUE(seen.captured);
    EXPECT_EQ(seen.atStart, TGraphState::Stopped);
    EXPECT_TRUE(seen.playEnabled);
    EXPECT_EQ(seen.afterPlay, TGraphState::Playing);
    ltvItemData task;
    f.ReadItemData(0, kFieldAll, task);
    EXPECT_EQ(task.StatusText, "Complete");
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].caption, "Complete");
}

}  // namespace
