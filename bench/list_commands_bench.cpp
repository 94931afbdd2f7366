// The task list's commands on a list of 5,000 tasks in the real main window
// (offscreen). Target: each command under 100 ms.
//   MoveUp/MoveDown/Remove with every row but one end selected, or every
//   other row; Clear; Select all with the per-task editor following.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>

#include "app/main_form.h"
#include "bench_app.h"
#include "engine/task_record.h"
#include "support/app_dir.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/adv_list_view.h"

namespace {

constexpr int kRows = 5000;

enum class Pick { AllButFirst, AllButLast, EveryOther, All };

// Clears first, so every round starts from the same kRows tasks whatever the previous command
// removed or reordered.
void Fill(TMainForm& f) {
    f.Tasks.Clear();
    for (int i = 0; i < kRows; ++i) {
        const std::string path = "/videos/holiday/clip " + std::to_string(i) + ".avi";
        f.Tasks.Add(NewTask(path, FactsOf("00:00:10", "320x240"), ".mp4"));
    }
}

// Builds one mark per row and hands the whole selection to the view at once; for example,
// EveryOther marks rows 1, 3, …, 4999, which is 2,500 rows.
void Select(TMainForm& f, Pick pick) {
    std::vector<bool> marks(kRows);
    for (int i = 0; i < kRows; ++i)
        marks[i] = pick == Pick::All || (pick == Pick::AllButFirst && i > 0) ||
                   (pick == Pick::AllButLast && i < kRows - 1) ||
                   (pick == Pick::EveryOther && i % 2 == 1);
    f.ltvTask->SetSelectedRows(marks);
}

// BenchApp runs before the Program is built, so the application object and its offscreen platform
// exist before any widget. The window is shown and given one pass of the event loop before any
// benchmark times it.
struct Window {
    TempDir tmp;
    RecordingDesktop desktop;
    std::unique_ptr<Program> program;
    Window() {
        BenchApp();
        program = std::make_unique<Program>(MakeAppDir(tmp, StandinTranscoderPath()));
        program->main->show();
        QApplication::processEvents();
    }
};

// Built on first use and never deleted, so every benchmark in this file works on the same window.
Window& SharedWindow() {
    static Window* w = new Window();
    return *w;
}

template <typename Command>
void Measure(benchmark::State& state, Pick pick, Command command) {
    TMainForm& f = *SharedWindow().program->main;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Fill(f);
        Select(f, pick);
        QApplication::processEvents();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        command(f);
        QApplication::processEvents();  // the view's update is part of it
        worst = std::max(worst, std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - t0)
                                    .count());
    }
    state.counters["worst_ms"] = worst;
}

void MoveUp(benchmark::State& s, Pick pick) {
    Measure(s, pick, [](TMainForm& f) { f.tbtnUpClick(); });
}
void MoveDown(benchmark::State& s, Pick pick) {
    Measure(s, pick, [](TMainForm& f) { f.tbtnDownClick(); });
}
void Remove(benchmark::State& s, Pick pick) {
    Measure(s, pick, [](TMainForm& f) { f.tbtnRemoveClick(); });
}
void Clear(benchmark::State& s) {
    Measure(s, Pick::All, [](TMainForm& f) { f.tbtnClearClick(); });
}
void SelectAll(benchmark::State& s) {
    // Starts with the first row unselected, so selectAll really changes the selection.
    // ltvTaskClick then makes the per-task editor follow all 5,000 rows.
    Measure(s, Pick::AllButFirst, [](TMainForm& f) {
        f.ltvTask->selectAll();
        f.ltvTaskClick();
    });
}

// Registers fn once for the given pick and names the run after it, for example
// "MoveUp/AllButFirst".
#define LIST_BENCH(fn, pick) \
    BENCHMARK_CAPTURE(fn, pick, Pick::pick)->Unit(benchmark::kMillisecond)->Iterations(5)
LIST_BENCH(MoveUp, AllButFirst);
LIST_BENCH(MoveUp, EveryOther);
LIST_BENCH(MoveDown, AllButLast);
LIST_BENCH(MoveDown, EveryOther);
LIST_BENCH(Remove, EveryOther);
LIST_BENCH(Remove, All);
BENCHMARK(Clear)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SelectAll)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
