// A program that keeps a task list's journal, for the tests that kill it at
// random moments (SIGKILL: no handler runs, nothing is flushed).
//
//   journal_child rewrite JOURNAL
//       rewrites the journal for ever; generation g holds 300 + g % 5
//       tasks, each with the reason "generation g", so a journal read back
//       is whole only when every task tells the same generation and their
//       number fits it. Prints "written" after the first write.
//   journal_child batch TRANSCODER OUTDIR JOURNAL INPUT...
//       converts the inputs two at a time with the transcoder (renaming,
//       never overwriting), keeping the journal as the window keeps it.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/batch_run.h"
#include "engine/task_journal.h"
#include "platform/poll_loop.h"

namespace {

Task Listed(const std::string& input) {
    return NewTask(input, FactsOf("00:00:10.00", "320x240"), ".mp4");
}

int Rewrite(const std::string& journalPath) {
    PollLoop loop;
    TaskList tasks;
    TaskJournal journal(loop, tasks, journalPath, [] { return PlanSettings{}; });
    // Long names make a journal of some 100 KB: a write takes a while.
    const std::string stem = "/videos/" + std::string(200, 'n') + " ";
    for (int i = 0; i < 300; ++i)
        tasks.Add(Listed(stem + std::to_string(i) + ".avi"));
    for (long g = 1;; ++g) {
        const size_t want = 300 + static_cast<size_t>(g % 5);
        while (static_cast<size_t>(tasks.Count()) < want)
            tasks.Add(Listed(stem + "extra " + std::to_string(tasks.Count()) + ".avi"));
        while (static_cast<size_t>(tasks.Count()) > want)
            tasks.Remove(tasks.Count() - 1);
        const std::string reason = "generation " + std::to_string(g);
        for (int row = 0; row < tasks.Count(); ++row)
            tasks.Edit(row, [&](Task& t) { t.reason = reason; });
        if (!journal.Flush()) {
            std::fprintf(stderr, "%s\n", journal.LastError().c_str());
            return 1;
        }
        if (g == 1) {
            std::printf("written\n");
            std::fflush(stdout);
        }
    }
}

int Batch(const std::string& transcoder, const std::string& outDir, const std::string& journalPath,
          const std::vector<std::string>& inputs) {
    PollLoop loop;
    TaskList tasks;
    RunSettings settings;
    settings.transcoderPath = transcoder;
    settings.outputDir = outDir;
    settings.outputExtension = ".mp4";
    settings.rename = true;
    settings.simultaneous = 2;
    settings.skipComplete = true;
    TaskJournal journal(loop, tasks, journalPath, [&] {
        return PlanSettings{"Film", {}, "", outDir, ".mp4", true};
    });
    for (const std::string& input : inputs)
        tasks.Add(Listed(input));
    struct End : RunListener {
        bool ended = false;
        void BatchEnded(const BatchSummary&) override { ended = true; }
    } end;
    BatchRun run(loop, tasks, settings);
    run.AddListener(&end);
    run.Start();
    loop.RunUntil([&] { return end.ended; });
    journal.Flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "rewrite")
        return Rewrite(args[1]);
    if (args.size() >= 4 && args[0] == "batch")
        return Batch(args[1], args[2], args[3], {args.begin() + 4, args.end()});
    std::fprintf(stderr, "usage: journal_child rewrite JOURNAL | batch TRANSCODER OUTDIR JOURNAL INPUT...\n");
    return 2;
}
