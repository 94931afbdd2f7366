// The task list's journal (engine/task_journal.h).
//   JournalWrite/<tasks>: one write of a journal of that many tasks (the
//       plan's text, a temporary file flushed to the disk, the rename).
//   JournalDuringARun: a run of 24 tasks, 2 at once, against the stand-in
//       transcoder converting each in about 0.4 s, with the journal kept:
//       "writes_per_s" over the run, and "writes_per_task" (each task is
//       written when its transcoder is about to start and when its file is
//       named; the rest is coalesced).
// The time to add 5,000 inputs to the window with and without the journal
// is AddingAListFile in adding_bench.cpp (target: under 5 % more with it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "engine/batch_run.h"
#include "engine/task_journal.h"
#include "platform/poll_loop.h"
#include "support/app_dir.h"
#include "support/standin_script.h"
#include "support/test_support.h"

namespace {

Task Listed(const std::string& input) {
    return NewTask(input, FactsOf("00:00:10.00", "320x240"), ".mp4");
}

void JournalWrite(benchmark::State& state) {
    TempDir tmp;
    PollLoop loop;
    TaskList tasks;
    for (int i = 0; i < state.range(0); ++i)
        tasks.Add(Listed("/home/u/Videos/holiday/clip " + std::to_string(i) + ".avi"));
    TaskJournal journal(loop, tasks, tmp.file("tasks.qplan"), [] {
        return PlanSettings{"MP4 - H.264 AAC", {{"Video Size", "1280x720"}}, "-c:v libx264",
                            "/home/u/out", ".mp4", false};
    });
    int n = 0;
    for (auto _ : state) {
        tasks.Edit(0, [&](Task& t) { t.reason = std::to_string(++n); });
        if (!journal.Flush())
            state.SkipWithError(journal.LastError().c_str());
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(tmp.file("tasks.qplan")));
}
BENCHMARK(JournalWrite)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void JournalDuringARun(benchmark::State& state) {
    TempDir tmp;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    StandinScript script;
    script.Convert();
    for (int i = 1; i <= 4; ++i)
        script.Chunk(100, "frame=" + std::to_string(i) + " time=00:00:0" + std::to_string(2 * i) +
                              ".00 x\r");
    script.Exit(0);
    script.WriteTo(app + kStandinScriptName);
    std::filesystem::create_directories(tmp.file("out"));
    constexpr int kTasks = 24;
    double seconds = 0;
    int writes = 0;
    for (auto _ : state) {
        PollLoop loop;
        TaskList tasks;
        for (int i = 0; i < kTasks; ++i) {
            WriteTextFile(tmp.file("c" + std::to_string(i) + ".avi"), "video");
            tasks.Add(Listed(tmp.file("c" + std::to_string(i) + ".avi")));
        }
        TaskJournal journal(loop, tasks, tmp.file("tasks.qplan"), [] { return PlanSettings{}; });
        RunSettings settings;
        settings.transcoderPath = app + "wmaspi.dll";
        settings.outputDir = tmp.file("out");
        settings.outputExtension = ".mp4";
        settings.simultaneous = 2;
        struct End : RunListener {
            bool ended = false;
            void BatchEnded(const BatchSummary&) override { ended = true; }
        } end;
        BatchRun run(loop, tasks, settings);
        run.AddListener(&end);
        const auto t0 = std::chrono::steady_clock::now();
        run.Start();
        loop.RunUntil([&] { return end.ended; });
        journal.Flush();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        writes += journal.Writes();
    }
    state.counters["writes_per_s"] = writes / seconds;
    state.counters["writes_per_task"] =
        static_cast<double>(writes) / (kTasks * static_cast<double>(state.iterations()));
    state.counters["run_s"] = seconds / static_cast<double>(state.iterations());
}
BENCHMARK(JournalDuringARun)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
