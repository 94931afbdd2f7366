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
#include "support/app_dir.h"
#include "support/standin_script.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Everything the child writes until its output ends. A child that stays
// silent for 20 s fails the test instead of hanging it.
std::string ReadAll(ChildProcess& child, std::vector<std::string>* chunks = nullptr) {
    std::string all;
    char buf[4095];
    while (true) {
        size_t got = 0;
        auto r = child.Read(buf, sizeof buf, got, 20000);
        if (r == ChildProcess::ReadResult::End)
            break;
        if (r == ChildProcess::ReadResult::Timeout) {
            ADD_FAILURE() << "the child stayed silent; output so far: " << all;
            break;
        }
        all.append(buf, got);
        if (chunks)
            chunks->emplace_back(buf, got);
    }
    return all;
}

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

class ChildProcessStandin : public ::testing::Test {
protected:
    void SetUp() override {
        appDir_ = MakeAppDir(tmp_, StandinTranscoderPath());
        program_ = appDir_ + "wmaspi.dll";
    }
    void UseScript(const StandinScript& script) { script.WriteTo(appDir_ + kStandinScriptName); }
    void StartOrFail(ChildProcess& child, const std::string& commandLine) {
        std::string error;
        ASSERT_TRUE(child.Start(program_, commandLine, error)) << error;
    }

    TempDir tmp_;
    std::string appDir_;
    std::string program_;
};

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

    ChildProcess child;
    StartOrFail(child, " -i \"x\"");
    std::vector<std::string> chunks;
    ReadAll(child, &chunks);
    EXPECT_EQ(chunks, sent);
    EXPECT_EQ(child.Wait(-1).kind, ChildExit::Kind::Exited);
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
        ChildProcess child;
        StartOrFail(child, " -y -i \"in.avi\" \"" + tmp_.file("out.avi") + "\"");
        EXPECT_EQ(ReadAll(child), "working\n");
        const ChildExit e = child.Wait(-1);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(child.Status().kind, c.kind);
        EXPECT_FALSE(IsOurUncollectedChild(child.Pid()));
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
    ChildProcess child;
    std::string error;
    const bool started = child.Start(program_, " -i \"x\"", error);
    dup2(savedStdin, 0);
    close(savedStdin);
    ASSERT_TRUE(started) << error;
    std::string report;
    char buf[64];
    size_t got = 0;
    while (report.find('\n') == std::string::npos &&
           child.Read(buf, sizeof buf, got, 20000) == ChildProcess::ReadResult::Data)
        report.append(buf, got);
    EXPECT_EQ(report, "stdin: devnull eof\n");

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
        ChildProcess convert;
        StartOrFail(convert, " -y -i " + QuoteArgument(input) + " -vcodec mpeg4 -ss 00:00:01.5 " +
                                 QuoteArgument(output));
        ReadAll(convert);
        EXPECT_EQ(convert.Wait(-1).kind, ChildExit::Kind::Exited);
        const auto calls = ReadStandinRecord(record);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().program, program_);
        EXPECT_EQ(calls.back().args,
                  (std::vector<std::string>{"-y", "-i", input, "-vcodec", "mpeg4", "-ss",
                                            "00:00:01.5", output}));
        EXPECT_TRUE(fs::exists(output));
    }
}

TEST_F(ChildProcessStandin, ReadAndWaitTimeOutWhileTheChildIsSilent) {
    UseScript(StandinScript().Probe().Chunk(500, "0123456789").Exit(5));
    ChildProcess child;
    StartOrFail(child, " -i \"x\"");
    EXPECT_EQ(child.Status().kind, ChildExit::Kind::Running);
    EXPECT_EQ(child.Wait(0).kind, ChildExit::Kind::Running);
    char buf[4];
    size_t got = 99;
    EXPECT_EQ(child.Read(buf, sizeof buf, got, 0), ChildProcess::ReadResult::Timeout);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(child.Read(buf, sizeof buf, got, 50), ChildProcess::ReadResult::Timeout);
    // Then the data, never more than asked at a time.
    std::string all;
    while (child.Read(buf, sizeof buf, got, 20000) == ChildProcess::ReadResult::Data) {
        EXPECT_LE(got, sizeof buf);
        all.append(buf, got);
    }
    EXPECT_EQ(all, "0123456789");
    EXPECT_EQ(child.Read(buf, sizeof buf, got, 20000), ChildProcess::ReadResult::End);
    const ChildExit e = child.Wait(-1);
    EXPECT_EQ(e.kind, ChildExit::Kind::Exited);
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(child.Wait(0).code, 5);  // stays known after the end
}

// Terminate ends the child and collects it: SIGTERM is enough, even while
// the program itself ignores that signal (the child must not inherit it);
// a child that ignores the request is killed after the grace time.
TEST_F(ChildProcessStandin, TerminateEndsTheChildAndCollectsIt) {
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
        ChildProcess child;
        std::string error;
        const bool started = child.Start(program_, " -i \"x\"", error);
        sigaction(SIGTERM, &old, nullptr);
        ASSERT_TRUE(started) << error;
        char buf[64];
        size_t got = 0;
        ASSERT_EQ(child.Read(buf, sizeof buf, got, 20000), ChildProcess::ReadResult::Data);
        child.Terminate(c.childIgnores ? 200 : 5000);
        EXPECT_EQ(child.Status().kind, ChildExit::Kind::Signaled);
        EXPECT_EQ(child.Status().code, c.signal);
        EXPECT_FALSE(IsOurUncollectedChild(child.Pid()));
        EXPECT_EQ(child.Read(buf, sizeof buf, got, 20000), ChildProcess::ReadResult::End);
    }
}

TEST_F(ChildProcessStandin, ProgramThatCannotStartFailsWithoutLeavingAChild) {
    const std::string notExecutable = tmp_.file("not executable");
    WriteTextFile(notExecutable, "just text\n");
    chmod(notExecutable.c_str(), 0644);
    for (const std::string& program :
         {tmp_.file("missing/wmaspi.dll"), notExecutable, tmp_.path()}) {
        ChildProcess child;
        std::string error;
        EXPECT_FALSE(child.Start(program, " -i \"x\"", error)) << program;
        EXPECT_EQ(error.rfind("start: ", 0), 0u) << error;
        EXPECT_GT(error.size(), 7u);
        EXPECT_FALSE(child.PipeFailed());
        EXPECT_FALSE(child.Started());
        EXPECT_EQ(child.Status().kind, ChildExit::Kind::NotStarted);
        size_t got = 0;
        char buf[8];
        EXPECT_EQ(child.Read(buf, sizeof buf, got, 1000), ChildProcess::ReadResult::End);
        EXPECT_FALSE(HasZombieChild());
    }
}

// A long batch starts the transcoder again and again: nothing may pile up,
// whether the child was waited for, ran to its end unwaited, or was still
// running when its object went away.
TEST_F(ChildProcessStandin, ManyStartsLeaveNoZombiesAndNoOpenDescriptors) {
    UseScript(
        StandinScript().Probe("slow").Chunk(0, "slow\n").Sleep(60000).Probe().Chunk(0, "quick\n"));
    const size_t fdsBefore = OpenFdCount();
    for (int i = 0; i < 30; ++i) {
        ChildProcess child;
        const bool slow = i % 3 == 2;
        StartOrFail(child, slow ? " -i \"slow.avi\"" : " -i \"quick.avi\"");
        if (slow) {
            char buf[16];
            size_t got = 0;
            ASSERT_EQ(child.Read(buf, sizeof buf, got, 20000), ChildProcess::ReadResult::Data);
        } else {
            EXPECT_EQ(ReadAll(child), "quick\n");
            if (i % 3 == 0)
                child.Wait(-1);
        }
    }
    EXPECT_FALSE(HasZombieChild());
    EXPECT_EQ(OpenFdCount(), fdsBefore);
}

TEST_F(ChildProcessStandin, StartingAgainEndsThePreviousChild) {
    UseScript(StandinScript().Probe("slow").Sleep(60000).Probe().Chunk(0, "second\n"));
    ChildProcess child;
    StartOrFail(child, " -i \"slow\"");
    const long first = child.Pid();
    StartOrFail(child, " -i \"fast\"");
    EXPECT_NE(child.Pid(), first);
    EXPECT_FALSE(IsOurUncollectedChild(first));
    EXPECT_EQ(ReadAll(child), "second\n");
}

}  // namespace
