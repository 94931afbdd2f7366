// The child process against the stand-in transcoder, through the real pipe.
// (The real ffmpeg behind it, odd names included, is met in ffmpeg_run_test.)
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/poll_loop.h"
#include "support/app_dir.h"
#include "support/driven_child.h"
#include "support/standin_script.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// True while some child of this process has ended and not been collected.
// Looks without collecting it.
bool HasZombieChild() {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;  // no child
    return info.si_pid != 0;
}

size_t OpenFdCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

bool IsOurUncollectedChild(long pid) {
    int status = 0;
    return waitpid(static_cast<pid_t>(pid), &status, WNOHANG | WNOWAIT) != -1;
}

class ChildProcessStandin : public StandinChildTest {};

// Standard output and standard error share the pipe; every write arrives
// as its own read with its exact bytes.
TEST_F(ChildProcessStandin, ChunksArriveAsSeparateReadsWithTheirExactBytes) {
    const std::vector<std::string> sent = {"Input #0, avi, from 'x':\n", "to stdout\n",
                                           "frame=1 time=1.50 \r", "tab\there\\ and ü\n", "\r\n"};
    StandinScript script;
    script.Probe();
    for (const auto& s : sent)
        s == "to stdout\n" ? script.Stdout(100, s) : script.Chunk(100, s);
    UseScript(script);

    Driven d;
    StartOrFail(d, " -i \"x\"");
    d.RunToEnd();
    EXPECT_EQ(d.chunks, sent);
    EXPECT_EQ(d.exit.kind, ChildExit::Kind::Exited);
}

TEST_F(ChildProcessStandin, ReportsHowTheChildEnded) {
    const struct {
        const char* scriptLine;
        ChildExit::Kind kind;
        int code;
    } cases[] = {{"exit 0", ChildExit::Kind::Exited, 0},
                 {"exit 3", ChildExit::Kind::Exited, 3},
                 {"sleep 0", ChildExit::Kind::Exited, 0},  // the end of the script
                 {"signal 9", ChildExit::Kind::Signaled, SIGKILL},
                 {"signal 11", ChildExit::Kind::Signaled, SIGSEGV}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scriptLine);
        UseScript(StandinScript().Convert().Chunk(0, "working\n").Line(c.scriptLine));
        Driven d;
        StartOrFail(d, " -y -i \"in.avi\" \"" + tmp_.file("out.avi") + "\"");
        d.RunToEnd();
        EXPECT_EQ(d.all, "working\n");
        EXPECT_EQ(d.exit.kind, c.kind);
        EXPECT_EQ(d.exit.code, c.code);
        EXPECT_EQ(d.child.Exit().kind, c.kind);
        EXPECT_FALSE(d.child.Running());
        EXPECT_FALSE(IsOurUncollectedChild(d.child.Pid()));
    }
}

// The transcoder must not see the program's own standard input, even when
// that holds something (ffmpeg reads keys from it), nor any other descriptor
// the program holds without close-on-exec (a pipe of ours would stay open as
// long as the child runs).
TEST_F(ChildProcessStandin, ChildGetsAnEmptyStandardInputAndNoOtherDescriptor) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);  // deliberately without O_CLOEXEC
    ASSERT_EQ(write(p[1], "secret", 6), 6);
    const int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    dup2(p[0], 0);
    UseScript(StandinScript().Probe().ReadStdin().Sleep(60000));
    Driven d;
    std::string error;
    const bool started = d.Start(program_, " -i \"x\"", error);
    dup2(savedStdin, 0);
    close(savedStdin);
    ASSERT_TRUE(started) << error;
    ASSERT_TRUE(d.loop.RunUntil([&] { return d.all.find('\n') != std::string::npos; }, 20000));
    EXPECT_EQ(d.all, "stdin: devnull eof\n");
    char buf[64];

    close(p[1]);
    EXPECT_EQ(read(p[0], buf, sizeof buf), 6);  // what we wrote, unread by the child
    pollfd pf{p[0], POLLIN, 0};
    ASSERT_EQ(poll(&pf, 1, 5000), 1) << "the child holds our write end";
    EXPECT_EQ(read(p[0], buf, 1), 0);
    close(p[0]);
}

// The program quotes every path; whatever the name holds, the transcoder
// must receive it as one argument, and the output lands where it was named.
TEST_F(ChildProcessStandin, PathReachesTheTranscoderAsOneIntactArgument) {
    const std::string record = tmp_.file("record.txt");
    UseScript(StandinScript().Record(record));  // every call, default behaviour after
    for (const std::string name :
         {"clip", "my  holiday clip", "say \"cheese\"", "a\\b\\\\c", "x\\\"y", "ends with\\",
          "tab\there", "Füße – été ½", " \"Vidéo\\\" 'x' \\"}) {
        SCOPED_TRACE(name);
        const std::string input = tmp_.file("in " + name + ".avi");
        const std::string output = tmp_.file("out " + name + ".mp4");
        Driven convert;
        StartOrFail(convert, " -y -i " + QuoteArgument(input) + " -vcodec mpeg4 -ss 00:00:01.5 " +
                                 QuoteArgument(output));
        convert.RunToEnd();
        EXPECT_EQ(convert.exit.kind, ChildExit::Kind::Exited);
        const auto calls = ReadStandinRecord(record);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().program, program_);
        EXPECT_EQ(calls.back().args,
                  (std::vector<std::string>{"-y", "-i", input, "-vcodec", "mpeg4", "-ss",
                                            "00:00:01.5", output}));
        EXPECT_TRUE(fs::exists(output));
    }
}

// The loop is free while the child is silent: nothing arrives, nothing
// blocks, and the end comes with the code after the last output.
TEST_F(ChildProcessStandin, ASilentChildHoldsNothingUp) {
    UseScript(StandinScript().Probe().Chunk(500, "0123456789").Exit(5));
    Driven d;
    StartOrFail(d, " -i \"x\"");
    EXPECT_TRUE(d.child.Running());
    int ticks = 0;
    for (int i = 0; i < 5; ++i)
        d.loop.After(20, [&] { ++ticks; });
    d.loop.RunUntil([&] { return ticks == 5; }, 5000);
    EXPECT_EQ(ticks, 5);
    EXPECT_TRUE(d.all.empty());
    EXPECT_FALSE(d.ended);
    d.RunToEnd();
    EXPECT_EQ(d.all, "0123456789");
    EXPECT_EQ(d.exit.kind, ChildExit::Kind::Exited);
    EXPECT_EQ(d.exit.code, 5);
    EXPECT_EQ(d.child.Exit().code, 5);  // stays known after the end
}

// Stop ends the child and collects it: SIGTERM is enough, even while the
// program itself ignores that signal (the child must not inherit it); a
// child that ignores the request is killed after the grace time.
TEST_F(ChildProcessStandin, StopEndsTheChildAndCollectsIt) {
    const struct {
        const char* name;
        bool programIgnores, childIgnores;
        int signal;
    } cases[] = {{"plain", false, false, SIGTERM},
                 {"program ignores SIGTERM", true, false, SIGTERM},
                 {"child ignores SIGTERM", false, true, SIGKILL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandinScript script;
        script.Probe();
        if (c.childIgnores)
            script.Ignore(SIGTERM);
        UseScript(script.Chunk(0, "started\n").Sleep(60000));
        struct sigaction ignore {
        }, old{};
        ignore.sa_handler = c.programIgnores ? SIG_IGN : SIG_DFL;
        sigaction(SIGTERM, &ignore, &old);
        Driven d;
        std::string error;
        const bool started = d.Start(program_, " -i \"x\"", error);
        sigaction(SIGTERM, &old, nullptr);
        ASSERT_TRUE(started) << error;
        d.RunUntilOutput();
        d.child.Stop(c.childIgnores ? 200 : 5000);
        EXPECT_TRUE(d.child.Stopping());
        d.RunToEnd();
        EXPECT_EQ(d.exit.kind, ChildExit::Kind::Signaled);
        EXPECT_EQ(d.exit.code, c.signal);
        EXPECT_FALSE(IsOurUncollectedChild(d.child.Pid()));
    }
}

TEST_F(ChildProcessStandin, ProgramThatCannotStartFailsWithoutLeavingAChild) {
    const std::string notExecutable = tmp_.file("not executable");
    WriteTextFile(notExecutable, "just text\n");
    chmod(notExecutable.c_str(), 0644);
    for (const std::string& program :
         {tmp_.file("missing/wmaspi.dll"), notExecutable, tmp_.path()}) {
        Driven d;
        std::string error;
        EXPECT_FALSE(d.Start(program, " -i \"x\"", error)) << program;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(d.child.PipeFailed());
        EXPECT_FALSE(d.child.Running());
        EXPECT_EQ(d.child.Exit().kind, ChildExit::Kind::NotStarted);
        // No event follows a failed start.
        d.loop.RunUntil([] { return false; }, 100);
        EXPECT_FALSE(d.ended);
        EXPECT_FALSE(HasZombieChild());
    }
}

// A long batch starts the transcoder again and again: nothing may pile up,
// whether the child ran to its end or was still running when its object
// went away.
TEST_F(ChildProcessStandin, ManyStartsLeaveNoZombiesAndNoOpenDescriptors) {
    UseScript(
        StandinScript().Probe("slow").Chunk(0, "slow\n").Sleep(60000).Probe().Chunk(0, "quick\n"));
    const size_t fdsBefore = OpenFdCount();
    for (int i = 0; i < 30; ++i) {
        Driven d;
        const bool slow = i % 3 == 2;
        StartOrFail(d, slow ? " -i \"slow.avi\"" : " -i \"quick.avi\"");
        if (slow) {
            d.RunUntilOutput();
        } else {
            d.RunToEnd();
            EXPECT_EQ(d.all, "quick\n");
        }
    }
    EXPECT_FALSE(HasZombieChild());
    EXPECT_EQ(OpenFdCount(), fdsBefore);
}

}  // namespace
