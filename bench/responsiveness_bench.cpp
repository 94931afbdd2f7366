// How quickly the window's event loop answers while long work goes on: a
// 10 ms timer in the real main window (offscreen), its worst lateness
// reported while 300 files are added and while a batch converts. Target:
// the loop answers within 100 ms throughout ("worst_ms" < 100).
//   AddingResponsiveness: 300 generated clips added on the command line,
//                         probed by the real ffmpeg
//   RunResponsiveness:    4 clips of 3 s converted by the real ffmpeg
//   ForecastResponsiveness: 100 clips of 3 s forecast by the real ffmpeg
//                         (samples encoded one at a time; "forecast_s" is
//                         how long all forecasts took)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include <QComboBox>

#include "app/main_form.h"
#include "engine/forecast_board.h"
#include "platform/file_system.h"
#include "bench_app.h"
#include "support/app_dir.h"
#include "support/run_program.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/adv_list_view.h"

namespace {

// The worst gap between ticks of a 10 ms timer beyond its interval, in ms.
struct Lateness {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    Lateness() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last - 10);
            last = now;
        });
        clock.start();
        timer.start();
    }
};

// `count` copies of one clip of `seconds` (links to one clip would be one
// file, added once).
std::vector<std::string> ClipCopies(const TempDir& tmp, int count, int seconds, bool audio) {
    const std::string clip = tmp.file("clip.avi");
    MakeTestClip(clip, seconds, audio);
    std::vector<std::string> copies;
    for (int i = 0; i < count; ++i) {
        copies.push_back(tmp.file("c" + std::to_string(i) + ".avi"));
        std::filesystem::copy_file(clip, copies.back());
    }
    return copies;
}

void AddingResponsiveness(benchmark::State& state) {
    BenchApp();
    if (SystemFfmpegPath().empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    TempDir tmp;
    QStringList inputs;
    for (const std::string& p : ClipCopies(tmp, 300, 1, false))
        inputs << QString::fromStdString(p);
    const std::string app = MakeAppDir(tmp, SystemFfmpegPath());
    qint64 worst = 0;
    for (auto _ : state) {
        RecordingDesktop desktop;
        StartupInfo info;
        info.appDir = QString::fromStdString(app);
        info.args = inputs;
        TMainForm f(info);
        Lateness late;
        f.show();
        WaitForAdding(f, 600000);
        worst = std::max(worst, late.worst);
        benchmark::DoNotOptimize(f.ltvTask->RowCount());
    }
    state.counters["worst_ms"] = static_cast<double>(worst);
}

void RunResponsiveness(benchmark::State& state) {
    BenchApp();
    if (SystemFfmpegPath().empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    TempDir tmp;
    QStringList inputs;
    for (int i = 0; i < 4; ++i) {
        const std::string p = tmp.file("c" + std::to_string(i) + ".avi");
        MakeTestClip(p, 3, true);
        inputs << QString::fromStdString(p);
    }
    const std::string app = MakeAppDir(tmp, SystemFfmpegPath());
    std::filesystem::create_directories(tmp.file("out"));
    qint64 worst = 0;
    for (auto _ : state) {
        RecordingDesktop desktop;
        Program p(app, inputs);
        p.main->edtOutputdir->setText(QString::fromStdString(tmp.file("out")));
        p.main->OutputExtension = ".avi";
        Lateness late;
        p.main->tbtnStartClick();
        WaitUntilIdle(*p.main, 600000);
        worst = std::max(worst, late.worst);
    }
    state.counters["worst_ms"] = static_cast<double>(worst);
}

void ForecastResponsiveness(benchmark::State& state) {
    BenchApp();
    if (SystemFfmpegPath().empty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    TempDir tmp;
    const std::vector<std::string> inputs = ClipCopies(tmp, 100, 3, true);
    const std::string app = MakeAppDir(tmp, SystemFfmpegPath());
    WriteTextFile(app + "Profiles/avi.apf", "[Main]\r\nType=avi\r\n");
    qint64 worst = 0;
    double seconds = 0;
    for (auto _ : state) {
        RecordingDesktop desktop;
        StartupInfo info;
        info.appDir = QString::fromStdString(app);
        info.argBytes = inputs;
        info.journal = false;
        info.profileChecks = false;
        TMainForm f(info);
        f.show();
        WaitForAdding(f, 600000);
        f.cmbProfile->setCurrentIndex(0);
        QElapsedTimer clock;
        clock.start();
        Lateness late;
        QTest::qWaitFor(
            [&] {
                const ForecastBoard* b = f.Forecasts();
                return b && b->Total().tasks == 100 && b->Total().waiting == 0;
            },
            600000);
        worst = std::max(worst, late.worst);
        seconds += clock.elapsed() / 1000.0;
    }
    state.counters["worst_ms"] = static_cast<double>(worst);
    state.counters["forecast_s"] = seconds / static_cast<double>(state.iterations());
}

BENCHMARK(AddingResponsiveness)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(RunResponsiveness)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ForecastResponsiveness)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
