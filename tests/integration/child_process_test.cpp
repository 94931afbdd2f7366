// The child process against the stand-in transcoder and the real ffmpeg,
// through the real pipe.
#include "platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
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
        unsetenv("QUILLON_STANDIN_SCRIPT");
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

TEST_F(ChildProcessStandin, ChunksArriveAsSeparateReadsWithTheirExactBytes) {
    const std::vector<std::string> sent = {"Input #0, avi, from 'x':\n", "frame=1 time=1.50 \r",
                                           "tab\there\\ and ü\n", "\r\n"};
    StandinScript script;
    script.Probe();
    for (const auto& s : sent)
        script.Chunk(100, s);
    UseScript(script);

    ChildProcess child;
    StartOrFail(child, " -i \"x\"");
    std::vector<std::string> chunks;
    ReadAll(child, &chunks);
    EXPECT_EQ(chunks, sent);
    EXPECT_EQ(child.Wait(-1).kind, ChildExit::Kind::Exited);
}

TEST_F(ChildProcessStandin, StandardOutputAndErrorShareThePipe) {
    UseScript(StandinScript().Probe().Stdout(0, "to stdout\n").Chunk(100, "to stderr\n"));
    ChildProcess child;
    StartOrFail(child, " -i \"x\"");
    EXPECT_EQ(ReadAll(child), "to stdout\nto stderr\n");
}

struct EndCase {
    const char* name;
    std::string scriptLine;
    ChildExit::Kind kind;
    int code;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class ChildProcessEnd : public ChildProcessStandin,
                        public ::testing::WithParamInterface<EndCase> {};

TEST_P(ChildProcessEnd, ReportsHowTheChildEnded) {
    UseScript(StandinScript().Convert().Chunk(0, "working\n").Line(GetParam().scriptLine));
    ChildProcess child;
    StartOrFail(child, " -y -i \"in.avi\" \"" + tmp_.file("out.avi") + "\"");
    EXPECT_EQ(ReadAll(child), "working\n");
    ChildExit e = child.Wait(-1);
    EXPECT_EQ(e.kind, GetParam().kind);
    EXPECT_EQ(e.code, GetParam().code);
    EXPECT_EQ(child.Status().kind, GetParam().kind);
    EXPECT_FALSE(IsOurUncollectedChild(child.Pid()));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ChildProcessEnd,
    ::testing::Values(EndCase{"exit_0", "exit 0", ChildExit::Kind::Exited, 0},
                      EndCase{"exit_1", "exit 1", ChildExit::Kind::Exited, 1},
                      EndCase{"exit_3", "exit 3", ChildExit::Kind::Exited, 3},
                      EndCase{"end_of_script", "sleep 0", ChildExit::Kind::Exited, 0},
                      EndCase{"killed", "signal 9", ChildExit::Kind::Signaled, SIGKILL},
                      EndCase{"segfault", "signal 11", ChildExit::Kind::Signaled, SIGSEGV}),
    [](const auto& info) { return std::string(info.param.name); });

// The transcoder must not see the program's own standard input, even when
// that holds something (ffmpeg reads keys from it).
TEST_F(ChildProcessStandin, StandardInputIsEmpty) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "secret", 6), 6);
    const int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    dup2(p[0], 0);
    close(p[0]);

    UseScript(StandinScript().Probe().ReadStdin());
    ChildProcess child;
    std::string error;
    const bool started = child.Start(program_, " -i \"x\"", error);
    dup2(savedStdin, 0);
    close(savedStdin);
    ASSERT_TRUE(started) << error;
    EXPECT_EQ(ReadAll(child), "stdin: devnull eof\n");
    close(p[1]);
}

struct NameCase {
    const char* name;
    std::string fileName;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class ChildProcessArgument : public ChildProcessStandin,
                             public ::testing::WithParamInterface<NameCase> {};

// The program quotes every path; whatever the name holds, the transcoder
// must receive it as one argument, and the output lands where it was named.
TEST_P(ChildProcessArgument, PathReachesTheTranscoderAsOneIntactArgument) {
    const std::string record = tmp_.file("record.txt");
    UseScript(StandinScript().Record(record));  // every call, default behaviour after
    const std::string input = tmp_.file("in " + GetParam().fileName + ".avi");
    const std::string output = tmp_.file("out " + GetParam().fileName + ".mp4");

    ChildProcess probe;
    StartOrFail(probe, " -i " + QuoteArgument(input));
    EXPECT_NE(ReadAll(probe).find(input), std::string::npos);
    probe.Wait(-1);

    ChildProcess convert;
    StartOrFail(convert, " -y -i " + QuoteArgument(input) + " -vcodec mpeg4 -ss 00:00:01.5 " +
                             QuoteArgument(output));
    ReadAll(convert);
    EXPECT_EQ(convert.Wait(-1).kind, ChildExit::Kind::Exited);

    auto calls = ReadStandinRecord(record);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].program, program_);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"-i", input}));
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"-y", "-i", input, "-vcodec", "mpeg4", "-ss",
                                                       "00:00:01.5", output}));
    EXPECT_TRUE(fs::exists(output));
}

INSTANTIATE_TEST_SUITE_P(Names, ChildProcessArgument,
                         ::testing::Values(NameCase{"plain", "clip"},
                                           NameCase{"blanks", "my  holiday clip"},
                                           NameCase{"double_quotes", "say \"cheese\""},
                                           NameCase{"backslashes", "a\\b\\\\c"},
                                           NameCase{"backslash_before_quote", "x\\\"y"},
                                           NameCase{"trailing_backslash", "ends with\\"},
                                           NameCase{"tab", "tab\there"},
                                           NameCase{"non_ascii", "Füße – été ½"},
                                           NameCase{"everything", " \"Vidéo\\\" 'x' \\"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChildProcessStandin, ReadTimesOutWhileTheChildIsSilentAndGetsDataLater) {
    UseScript(StandinScript().Probe().Chunk(500, "late\n"));
    ChildProcess child;
    StartOrFail(child, " -i \"x\"");
    char buf[64];
    size_t got = 99;
    EXPECT_EQ(child.Read(buf, sizeof buf, got, 0), ChildProcess::ReadResult::Timeout);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(child.Read(buf, sizeof buf, got, 50), ChildProcess::ReadResult::Timeout);
    ASSERT_EQ(child.Read(buf, sizeof buf, got, 20000), ChildProcess::ReadResult::Data);
    EXPECT_EQ(std::string(buf, got), "late\n");
    EXPECT_EQ(child.Read(buf, sizeof buf, got, 20000), ChildProcess::ReadResult::End);
    EXPECT_EQ(child.Read(buf, sizeof buf, got, 20000), ChildProcess::ReadResult::End);
}

TEST_F(ChildProcessStandin, ReadNeverGivesMoreThanAsked) {
    UseScript(StandinScript().Probe().Chunk(0, "0123456789"));
    ChildProcess child;
    StartOrFail(child, " -i \"x\"");
    char buf[4];
    std::string all;
    size_t got = 0;
    while (child.Read(buf, sizeof buf, got, 20000) == ChildProcess::ReadResult::Data) {
        EXPECT_LE(got, sizeof buf);
        all.append(buf, got);
    }
    EXPECT_EQ(all, "0123456789");
}

TEST_F(ChildProcessStandin, WaitWithTimeoutReportsRunningThenTheEnd) {
    UseScript(StandinScript().Probe().Sleep(300).Exit(5));
    ChildProcess child;
    StartOrFail(child, " -i \"x\"");
    EXPECT_EQ(child.Status().kind, ChildExit::Kind::Running);
    EXPECT_EQ(child.Wait(0).kind, ChildExit::Kind::Running);
    ChildExit e = child.Wait(-1);
    EXPECT_EQ(e.kind, ChildExit::Kind::Exited);
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(child.Wait(0).code, 5);  // stays known after the end
}

TEST_F(ChildProcessStandin, TerminateEndsASleepingChildAndCollectsIt) {
    UseScript(StandinScript().Probe().Chunk(0, "started\n").Sleep(60000));
    ChildProcess child;
    StartOrFail(child, " -i \"x\"");
    char buf[64];
    size_t got = 0;
    ASSERT_EQ(child.Read(buf, sizeof buf, got, 20000), ChildProcess::ReadResult::Data);
    child.Terminate();
    // SIGTERM was enough; the child did not need killing.
    EXPECT_EQ(child.Status().kind, ChildExit::Kind::Signaled);
    EXPECT_EQ(child.Status().code, SIGTERM);
    EXPECT_FALSE(IsOurUncollectedChild(child.Pid()));
    EXPECT_EQ(child.Read(buf, sizeof buf, got, 20000), ChildProcess::ReadResult::End);
}

// The program's own signal settings must not make the transcoder deaf to
// the end request.
TEST_F(ChildProcessStandin, TerminateWorksWhileTheProgramIgnoresTheSignal) {
    UseScript(StandinScript().Probe().Chunk(0, "started\n").Sleep(60000));
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &old);
    ChildProcess child;
    std::string error;
    const bool started = child.Start(program_, " -i \"x\"", error);
    sigaction(SIGTERM, &old, nullptr);
    ASSERT_TRUE(started) << error;
    char buf[64];
    size_t got = 0;
    ASSERT_EQ(child.Read(buf, sizeof buf, got, 20000), ChildProcess::ReadResult::Data);
    child.Terminate();
    EXPECT_EQ(child.Status().kind, ChildExit::Kind::Signaled);
    EXPECT_EQ(child.Status().code, SIGTERM);
}

TEST_F(ChildProcessStandin, TerminateKillsAChildThatIgnoresTheRequest) {
    UseScript(StandinScript().Probe().Ignore(SIGTERM).Chunk(0, "stubborn\n").Sleep(60000));
    ChildProcess child;
    StartOrFail(child, " -i \"x\"");
    char buf[64];
    size_t got = 0;
    ASSERT_EQ(child.Read(buf, sizeof buf, got, 20000), ChildProcess::ReadResult::Data);
    child.Terminate(200);
    EXPECT_EQ(child.Status().kind, ChildExit::Kind::Signaled);
    EXPECT_EQ(child.Status().code, SIGKILL);
    EXPECT_FALSE(IsOurUncollectedChild(child.Pid()));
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

// A descriptor the program holds without close-on-exec must not reach the
// transcoder, or a pipe of ours would stay open as long as the child runs.
TEST_F(ChildProcessStandin, ChildInheritsNoOtherDescriptor) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);  // deliberately without O_CLOEXEC
    UseScript(StandinScript().Probe().Sleep(60000));
    ChildProcess child;
    StartOrFail(child, " -i \"x\"");
    close(p[1]);
    pollfd pf{p[0], POLLIN, 0};
    ASSERT_EQ(poll(&pf, 1, 5000), 1) << "the child holds our write end";
    char c;
    EXPECT_EQ(read(p[0], &c, 1), 0);
    close(p[0]);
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

// The stand-in's own rules the tests rely on.
TEST_F(ChildProcessStandin, StandinPicksTheSectionByModeAndInput) {
    UseScript(StandinScript()
                  .Probe()
                  .Chunk(0, "probe of %INPUT%\n")
                  .Convert("special")
                  .Output(false)
                  .Chunk(0, "special %INPUT% -> %OUTPUT%\n")
                  .Convert()
                  .Chunk(0, "plain\n"));
    struct {
        std::string line, text;
    } cases[] = {
        {" -i \"a.avi\"", "probe of a.avi\n"},
        {" -y -i \"a special.avi\" \"" + tmp_.file("o1.avi") + "\"",
         "special a special.avi -> " + tmp_.file("o1.avi") + "\n"},
        {" -y -i \"a.avi\" -t 3 \"" + tmp_.file("o2.avi") + "\"", "plain\n"},
    };
    for (const auto& c : cases) {
        ChildProcess child;
        StartOrFail(child, c.line);
        EXPECT_EQ(ReadAll(child), c.text);
    }
    EXPECT_FALSE(fs::exists(tmp_.file("o1.avi")));  // output 0
    EXPECT_TRUE(fs::exists(tmp_.file("o2.avi")));   // written by default
}

TEST_F(ChildProcessStandin, StandinWithoutScriptActsLikeATinyFfmpeg) {
    ChildProcess probe;
    StartOrFail(probe, " -i \"/v/clip.avi\"");
    const std::string report = ReadAll(probe);
    EXPECT_NE(report.find("/v/clip.avi"), std::string::npos);
    EXPECT_NE(report.find("Duration: 00:00:10.00,"), std::string::npos);
    EXPECT_NE(report.find("Video: mpeg4, yuv420p, 320x240,"), std::string::npos);

    ChildProcess convert;
    const std::string out = tmp_.file("out.avi");
    StartOrFail(convert, " -y -i \"/v/clip.avi\" \"" + out + "\"");
    const std::string progress = ReadAll(convert);
    EXPECT_NE(progress.find("time=10.00 "), std::string::npos);
    EXPECT_EQ(convert.Wait(-1).code, 0);
    EXPECT_TRUE(fs::exists(out));
}

TEST_F(ChildProcessStandin, StandinTakesItsScriptFromTheEnvironment) {
    const std::string script = tmp_.file("elsewhere.script");
    StandinScript().Probe().Chunk(0, "from the environment\n").WriteTo(script);
    setenv("QUILLON_STANDIN_SCRIPT", script.c_str(), 1);
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(StandinTranscoderPath(), " -i \"x\"", error)) << error;
    std::string text = ReadAll(child);
    unsetenv("QUILLON_STANDIN_SCRIPT");
    EXPECT_EQ(text, "from the environment\n");
}

// ---- the real ffmpeg ----

class ChildProcessFfmpeg : public ::testing::Test {
protected:
    void SetUp() override {
        ffmpeg_ = SystemFfmpegPath();
        if (ffmpeg_.empty())
            GTEST_SKIP() << "ffmpeg is not installed";
    }
    std::string ffmpeg_;
    TempDir tmp_;
};

TEST_F(ChildProcessFfmpeg, GeneratesAClipAndProbesItUnderAnAwkwardName) {
    const std::string clip = tmp_.file("my \"holiday\" clip – Füße été.avi");

    ChildProcess make;
    std::string error;
    ASSERT_TRUE(make.Start(ffmpeg_,
                           " -y -f lavfi -i testsrc=duration=2:size=320x240:rate=25 "
                           "-pix_fmt yuv420p " +
                               QuoteArgument(clip),
                           error))
        << error;
    const std::string makeLog = ReadAll(make);
    ChildExit made = make.Wait(-1);
    ASSERT_EQ(made.kind, ChildExit::Kind::Exited) << makeLog;
    ASSERT_EQ(made.code, 0) << makeLog;
    ASSERT_TRUE(fs::exists(clip)) << makeLog;

    ChildProcess probe;
    ASSERT_TRUE(probe.Start(ffmpeg_, " -i " + QuoteArgument(clip), error)) << error;
    const std::string report = ReadAll(probe);
    EXPECT_NE(report.find(clip), std::string::npos) << report;
    EXPECT_NE(report.find("Duration: 00:00:02.00"), std::string::npos) << report;
    EXPECT_NE(report.find("Video:"), std::string::npos) << report;
    EXPECT_EQ(probe.Wait(-1).kind, ChildExit::Kind::Exited);
}

}  // namespace
