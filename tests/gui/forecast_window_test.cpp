// The forecasts in the window: each task's size and time after its Status
// and the batch's total under the list, made without holding up the window,
// made anew for another profile, and the reason shown where there can be
// none.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/main_form.h"
#include "engine/forecast_board.h"
#include "platform/file_system.h"
#include "support/app_dir.h"
#include "support/standin_script.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "tasks/task_model_ui.h"
#include "widgets/adv_list_view.h"
#include "widgets/value_label.h"

namespace {

struct Bench {
    TempDir tmp;
    // Members are set up in declaration order, so `tmp` must come before `app` and `record`, which
    // are both paths inside it.
    std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    std::string record = tmp.file("record.txt");
    explicit Bench(int sampleMs) {
        StandinScript s;
        s.Probe()
            .Chunk(0, "Input #0, avi, from '%INPUT%':\n  Duration: 00:01:00.00, start: 0.0\n")
            .Chunk(0, "  Stream #0:0: Video: mpeg4, yuv420p, 320x240, 25 fps\n")
            .Exit(1);
        // The sleep is the time each sample encode takes: 150 ms lets the first test see the
        // window's loop turn while samples run, and 0 makes samples end at once.
        s.Convert().Record(record).Sleep(sampleMs).Exit(0);
        s.WriteTo(app + kStandinScriptName);
        WriteTextFile(app + "Profiles/a.apf", "[Main]\r\nType=mp4\r\n");
        WriteTextFile(app + "Profiles/b.apf", "[Main]\r\nType=mkv\r\n");
    }
    // Writes `inputs` files named "clip N.avi", with a space in each name, and passes them as
    // start-up arguments; profile checks and the journal are turned off.
    std::unique_ptr<Program> Open(int inputs) {
        StartupInfo info;
        info.appDir = QString::fromStdString(app);
        info.profileChecks = false;
        info.journal = false;
        for (int i = 0; i < inputs; ++i) {
            const std::string name = tmp.file("clip " + std::to_string(i) + ".avi");
            WriteTextFile(name, "video");
            info.argBytes.push_back(name);
        }
        auto p = std::make_unique<Program>(info);
        p->main->show();
        return p;
    }
};

// Reads the display text of one cell of the task list's model.
QString Cell(TMainForm& f, int row, int column) {
    return f.ltvTask->model()->index(row, column).data().toString();
}

bool AllEstimated(TMainForm& f) {
    // With no forecast board yet, a default-made BatchEstimate is checked instead.
    const BatchEstimate t = f.Forecasts() ? f.Forecasts()->Total() : BatchEstimate{};
    return t.tasks > 0 && t.waiting == 0;
}

}  // namespace

TEST(ForecastWindow, EveryTaskGetsAForecastWhileTheWindowGoesOn) {
    Bench b(150);
    auto p = b.Open(3);
    TMainForm& f = *p->main;
    ASSERT_TRUE(WaitForAdding(f));
    // Choosing a profile is what gives the board an output type to sample into.
    f.cmbProfile->setCurrentIndex(f.cmbProfile->findText("a"));
    // The window's loop turns while the samples encode.
    int ticks = 0;
    // Counts turns of the event loop: a 10 ms timer only fires while the loop runs, so more than
    // 20 ticks means the window was not blocked while waiting for the samples.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllEstimated(f); }, 30000));
    EXPECT_GT(ticks, 20) << "the window stood still while samples encoded";
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(Cell(f, row, TTaskModel::kEstSizeColumn).endsWith("KB")) << row;
        EXPECT_FALSE(Cell(f, row, TTaskModel::kEstTimeColumn).isEmpty()) << row;
        EXPECT_EQ(f.ltvTask->model()
                      ->index(row, TTaskModel::kEstSizeColumn)
                      .data(Qt::ToolTipRole)
                      .toString(),
                  "3 samples of 2 s");
    }
    EXPECT_TRUE(f.labEstimate->isVisible());
    EXPECT_TRUE(f.labEstimate->text().startsWith("Estimate for 3 tasks: ")) << f.labEstimate->text().toStdString();
    EXPECT_FALSE(f.ltvTask->isColumnHidden(TTaskModel::kEstSizeColumn));

    // Another profile, another output type: each task is sampled anew, into
    // that type.
    const size_t before = ReadStandinRecord(b.record).size();
    f.cmbProfile->setCurrentIndex(f.cmbProfile->findText("b"));
    // Waits out the board's settle delay first; checking at once could still see the finished
    // estimates from profile a.
    QTest::qWait(ForecastBoard::kSettleMs + 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllEstimated(f); }, 30000));
    const auto calls = ReadStandinRecord(b.record);
    // Three tasks with three samples each gives 3 × 3 = 9 new encode calls.
    ASSERT_EQ(calls.size(), before + 9);
    // The last argument of the last call is the sample's output path, whose extension comes from
    // profile b.
    EXPECT_EQ(std::filesystem::path(calls.back().args.back()).extension(), ".mkv");
}

TEST(ForecastWindow, WithoutAProfileTheTooltipSaysWhy) {
    Bench b(0);
    auto p = b.Open(1);
    TMainForm& f = *p->main;
    ASSERT_TRUE(WaitForAdding(f));
    // With no profile and no output extension, the settings are pushed to the board by hand so
    // that it sees there is nothing to sample into.
    f.cmbProfile->setCurrentIndex(-1);
    f.OutputExtension.clear();
    f.UpdateForecastSettings();
    QTest::qWait(ForecastBoard::kSettleMs + 50);
    EXPECT_EQ(Cell(f, 0, TTaskModel::kEstSizeColumn), "");
    EXPECT_EQ(f.ltvTask->model()->index(0, TTaskModel::kEstSizeColumn).data(Qt::ToolTipRole).toString(),
              "no estimate: No profile is chosen: choose one in the profile list before Start.");
    // No encode call is recorded at all: without a profile, no sample is made.
    EXPECT_EQ(ReadStandinRecord(b.record).size(), 0u);
}
