// How long quillon-cli takes to plan a long list: `--dry-run` names every
// output of the whole list, as a plan names them, and prints a command line
// a task (a dry run probes nothing).
//   DryRunLinks: N links to one clip in one folder. They are one file, so
//                they make one task; what is measured is listing them and
//                telling that they are one.
//   DryRunFiles: N small files, N/100 folders each holding clip00.avi to
//                clip99.avi, into an output folder that holds clip00.mp4 to
//                clip99.mp4, renaming: every name is taken by an older file
//                or an earlier task, so every output gets an indexed name.
// Target: 10,000 inputs plan in under 2 s on 2 cores, and the time per input
// ("us_per_input") stays flat from 1,000 to 10,000.
//
// The program itself is timed, started as a user starts it, rather than its
// planning functions: what the user waits for includes the start-up, the
// listing of the inputs and the printing, and quillon-cli keeps its flow
// private. Set QUILLON_BENCH_CLI to another build's quillon-cli to time
// that one on the same lists.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string Numbered(const char* prefix, int n, int width, const char* ext) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%0*d%s", prefix, width, n, ext);
    return text;
}

// An application folder with quillon-cli, and a list of `count` inputs.
struct PlanningList {
    std::unique_ptr<CliApp> app;
    std::vector<std::string> args;

    PlanningList(bool links, int count) : app(std::make_unique<CliApp>(StandinTranscoderPath())) {
        if (const char* other = std::getenv("QUILLON_BENCH_CLI"))
            fs::copy_file(other, app->cli, fs::copy_options::overwrite_existing);
        const std::string out = app->tmp.file("out");
        fs::create_directories(out);
        args = {"--dry-run", "--output", out};
        if (links) {
            const std::string clip = app->Input("clip.avi");
            const std::string in = app->tmp.file("in");
            fs::create_directories(in);
            for (int i = 0; i < count; ++i)
                fs::create_symlink(clip, in + "/" + Numbered("link", i, 5, ".avi"));
            args.push_back(in);
            return;
        }
        args.push_back("--rename");
        for (int k = 0; k < 100; ++k)
            WriteTextFile(out + "/" + Numbered("clip", k, 2, ".mp4"), "old");
        for (int f = 0; f < count / 100; ++f) {
            const std::string folder = app->tmp.file(Numbered("f", f, 3, ""));
            fs::create_directories(folder);
            for (int k = 0; k < 100; ++k)
                WriteTextFile(folder + "/" + Numbered("clip", k, 2, ".avi"), "video");
            args.push_back(folder);
        }
    }
};

PlanningList& SharedList(bool links, int count) {
    static std::map<std::pair<bool, int>, std::unique_ptr<PlanningList>> lists;
    auto& list = lists[{links, count}];
    if (!list)
        list = std::make_unique<PlanningList>(links, count);
    return *list;
}

void DryRun(benchmark::State& state, bool links) {
    const int count = static_cast<int>(state.range(0));
    const PlanningList& list = SharedList(links, count);
    // One line a task (links are one task; a build that takes them for N
    // tasks prints N lines, which is fine for comparing).
    const size_t lines = static_cast<size_t>(count);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        int code = -1;
        const std::string printed = list.app->Run(list.args, &code);
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(took);
        seconds += took;
        size_t printedLines = 0;
        for (const char c : printed)
            printedLines += c == '\n' ? 1 : 0;
        if (code != 0 || (printedLines != lines && !(links && printedLines == 1))) {
            state.SkipWithError(
                ("quillon-cli did not plan the list: " + printed.substr(0, 300)).c_str());
            return;
        }
    }
    state.counters["us_per_input"] =
        benchmark::Counter(seconds * 1e6 / count, benchmark::Counter::kAvgIterations);
}

void DryRunLinks(benchmark::State& state) {
    DryRun(state, true);
}

void DryRunFiles(benchmark::State& state) {
    DryRun(state, false);
}

}  // namespace

BENCHMARK(DryRunLinks)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DryRunFiles)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
