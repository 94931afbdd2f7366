// A program that holds one child process as the programs hold their
// transcoders, for the tests of what becomes of the child when its program is
// ended from outside. It starts `program` with the words of `commandLine`
// through ChildProcess on a PollLoop, writes "child <pid>\n" and then what
// the child writes to its standard output, and lives until the child has
// ended (then exits with 0).
//
//   child_holder [--orderly] <program> <commandLine>
//
// With --orderly a request to end (SIGINT, SIGTERM, SIGHUP; the console's
// events on Windows) lets the child go as the programs do, its process group
// or job ended with it, and the holder exits with 3; without, such a request
// ends the holder by the system's default.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/child_process.h"
#include "platform/interrupt_watch.h"
#include "platform/poll_loop.h"

int main(int argc, char** argv) {
    int first = 1;
    const bool orderly = argc > 1 && std::string(argv[1]) == "--orderly";
    if (orderly)
        ++first;
    if (argc - first != 2) {
        std::fputs("usage: child_holder [--orderly] <program> <commandLine>\n", stderr);
        return 2;
    }
    PollLoop loop;
    auto child = std::make_unique<ChildProcess>(loop);
    bool ended = false, interrupted = false;
    std::unique_ptr<InterruptWatch> watch;
    if (orderly)
        watch = std::make_unique<InterruptWatch>(loop, [&](int) { interrupted = true; });
    ChildProcess::Events events;
    events.output = [](std::string_view bytes) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
    };
    events.ended = [&](const ChildExit&) { ended = true; };
    std::string error;
    if (!child->Start(argv[first], argv[first + 1], std::move(events), error)) {
        std::fprintf(stderr, "child_holder: %s\n", error.c_str());
        return 1;
    }
    std::printf("child %ld\n", child->Pid());
    std::fflush(stdout);
    loop.RunUntil([&] { return ended || interrupted; }, 24 * 3600 * 1000);
    if (interrupted) {
        child.reset();  // killed with its group (its job), as a run that goes
        return 3;
    }
    return 0;
}
