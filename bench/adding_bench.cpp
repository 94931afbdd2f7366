// Adding a long list to the real main window (offscreen): a ".tmp" list file
// of 10,000 inputs, each probed by the stand-in transcoder, which answers at
// once. Targets: under 1 ms of the program's own work per file ("own_ms" is
// this process's CPU time per file; the probes' own processes are not
// counted) and the event loop answering within 100 ms throughout
// ("worst_ms", the worst lateness of a 10 ms timer). The second argument
// keeps the task list's journal (1, as the program runs) or not (0): 5,000
// inputs with it take under 5 % more wall time than without.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>

#include "app/main_form.h"
#include "bench_app.h"
#include "support/app_dir.h"
#include "support/standin_script.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/adv_list_view.h"

namespace {

double OwnCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The worst gap between ticks of a 10 ms timer beyond its interval, in ms.
struct LoopLateness {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    qint64 worstAt = 0;  // ms after the start
    LoopLateness() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            if (now - last - 10 > worst) {
                worst = now - last - 10;
                worstAt = now;
            }
            last = now;
        });
        clock.start();
        timer.start();
    }
};

void AddingAListFile(benchmark::State& state) {
    BenchApp();
    const int count = static_cast<int>(state.range(0));
    const bool journal = state.range(1) != 0;
    TempDir tmp;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    StandinScript script;
    script.Probe()
        .Chunk(0,
               "Input #0, avi, from '%INPUT%':\n  Duration: 00:00:10.00, start: 0.0\n"
               "  Stream #0:0: Video: mpeg4, yuv420p, 320x240, 25 fps\n")
        .Exit(1);
    script.WriteTo(app + kStandinScriptName);
    std::filesystem::create_directories(tmp.file("in"));
    std::string list;
    for (int i = 0; i < count; ++i) {
        const std::string p = tmp.file("in/clip " + std::to_string(i) + ".avi");
        WriteTextFile(p, "");
        list += p + "\n";
    }
    WriteTextFile(tmp.file("inputs.tmp"), list);
    double own = 0, wall = 0;
    qint64 worst = 0;
    double worstAt = 0;
    int rows = 0;
    for (auto _ : state) {
        RecordingDesktop desktop;
        StartupInfo info;
        info.appDir = QString::fromStdString(app);
        info.args = QStringList{QString::fromStdString(tmp.file("inputs.tmp"))};
        info.journal = journal;
        TMainForm f(info);
        LoopLateness late;
        const double cpu0 = OwnCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        f.show();
        WaitForAdding(f, 3600000);
        wall += static_cast<double>(clock.elapsed()) / 1000.0;
        own += OwnCpuSeconds() - cpu0;
        if (late.worst > worst) {
            worst = late.worst;
            worstAt = static_cast<double>(late.worstAt) / 1000.0;
        }
        rows = f.ltvTask->RowCount();
    }
    if (rows != count)
        state.SkipWithError("not every input became a task");
    const double n = static_cast<double>(state.iterations()) * count;
    state.counters["own_ms"] = own / n * 1000.0;
    state.counters["wall_ms"] = wall / n * 1000.0;
    state.counters["worst_ms"] = static_cast<double>(worst);
    state.counters["worst_at_s"] = worstAt;
}

BENCHMARK(AddingAListFile)
    ->Args({1000, 1})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
