// The Windows child process against the Windows stand-in, through the real
// pipe: what arrives, how the child ended, Stop through the job object, the
// command line read back by the child's C runtime, and the loop of the tests.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include "platform/win32_api.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/poll_loop.h"
#include "support/app_dir.h"
#include "support/driven_child.h"
#include "support/standin_script.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// What Stop leaves as the exit code (STATUS_CONTROL_C_EXIT).
constexpr int kStoppedCode = static_cast<int>(0xC000013A);

fs::path P(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The process of that number has ended (or is gone) within `ms`.
bool ProcessEnds(unsigned long pid, int ms) {
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (h == nullptr)
        return true;
    const bool ended = WaitForSingleObject(h, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

unsigned long SpawnedPid(const std::string& text) {
    const size_t at = text.find("spawned ");
    return at == std::string::npos ? 0 : std::stoul(text.substr(at + 8));
}

class WindowsChild : public StandinChildTest {};

TEST_F(WindowsChild, TheApplicationFolderUsesBackslashes) {
    EXPECT_EQ(appDir_.back(), '\\');
    EXPECT_EQ(program_.find('/'), std::string::npos) << program_;
}

// Standard output and standard error share the pipe; the bytes arrive as
// written, line ends included (no text mode anywhere), each write apart.
TEST_F(WindowsChild, ChunksArriveWithTheirExactBytes) {
    const std::vector<std::string> sent = {"Input #0, avi, from 'x':\n", "to stdout\n",
                                           "frame=1 time=1.50 \r", "tab\there\\ and \xC3\xBC\n",
                                           "\r\n"};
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

TEST_F(WindowsChild, ReportsTheExitCode) {
    const struct {
        const char* scriptLine;
        int code;
    } cases[] = {{"exit 0", 0},
                 {"exit 3", 3},
                 {"sleep 0", 0},  // the end of the script
                 {"exit 1000", 1000},
                 {"signal 11", 3}};  // the C runtime ends a raised signal with 3
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scriptLine);
        UseScript(StandinScript().Convert().Chunk(0, "working\n").Line(c.scriptLine));
        Driven d;
        StartOrFail(d, " -y -i \"in.avi\" " + QuoteArgument(tmp_.file("out.avi")));
        d.RunToEnd();
        EXPECT_EQ(d.all, "working\n");
        EXPECT_EQ(d.exit.kind, ChildExit::Kind::Exited);
        EXPECT_EQ(d.exit.code, c.code);
        EXPECT_EQ(d.child.Exit().code, c.code);
        EXPECT_FALSE(d.child.Running());
    }
}

// Every word the program quotes reaches the child as one argument, read
// back by the child's C runtime; names that Windows allows for files are
// written where they were named, in folders given with "\".
TEST_F(WindowsChild, WordsReachTheChildIntactAndFilesLandWhereNamed) {
    const std::string record = tmp_.file("record.txt");
    UseScript(StandinScript().Record(record));
    const struct {
        std::string name;
        bool legalFileName;
    } cases[] = {{"clip", true},
                 {"my  holiday clip", true},
                 {"F\xC3\xBC\xC3\x9F"
                  "e \xE2\x80\x93 \xC3\xA9t\xC3\xA9 \xC2\xBD",
                  true},
                 {"\xE6\x97\xA5\xE6\x9C\xAC \xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE", true},
                 {"it's (1) [x] & y; %PATH% ^ !", true},
                 {"say \"cheese\"", false},
                 {"a\\b\\\\c", false},
                 {"x\\\"y", false},
                 {"ends with\\", false},
                 {"tab\there", false},
                 {" \"Vid\xC3\xA9o\\\" 'x' \\", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = tmp_.file("in " + c.name + ".avi");
        const std::string output = tmp_.file("out " + c.name + ".mp4");
        Driven d;
        // A probe writes nothing: any word at all can go through it.
        StartOrFail(d, " -i " + QuoteArgument(input) + " -ss 00:00:01.5 " + QuoteArgument(output));
        d.RunToEnd();
        auto calls = ReadStandinRecord(record);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().program, program_);
        EXPECT_EQ(calls.back().args,
                  (std::vector<std::string>{"-i", input, "-ss", "00:00:01.5", output}));
        if (!c.legalFileName)
            continue;
        Driven convert;
        StartOrFail(convert,
                    " -y -i " + QuoteArgument(input) + " -vcodec mpeg4 " + QuoteArgument(output));
        convert.RunToEnd();
        EXPECT_EQ(convert.exit.code, 0) << convert.all;
        EXPECT_TRUE(fs::exists(P(output)));
        calls = ReadStandinRecord(record);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().args,
                  (std::vector<std::string>{"-y", "-i", input, "-vcodec", "mpeg4", output}));
    }
}

// The transcoder reads nothing of the program's own standard input, and no
// other inheritable handle of the program goes with it (a pipe of ours would
// stay open as long as the child runs).
TEST_F(WindowsChild, ChildGetsNulAsInputAndNoOtherHandle) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE ourRead = nullptr, ourWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&ourRead, &ourWrite, &sa, 0));  // both inheritable
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(ourWrite, "secret", 6, &written, nullptr));
    const HANDLE savedIn = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, ourRead);
    UseScript(StandinScript().Probe().ReadStdin().Sleep(60000));
    Driven d;
    std::string error;
    const bool started = d.Start(program_, " -i \"x\"", error);
    SetStdHandle(STD_INPUT_HANDLE, savedIn);
    ASSERT_TRUE(started) << error;
    ASSERT_TRUE(d.RunUntilText("\n"));
    EXPECT_EQ(d.all, "stdin: devnull eof\n");
    DWORD avail = 0;
    ASSERT_TRUE(PeekNamedPipe(ourRead, nullptr, 0, nullptr, &avail, nullptr));
    EXPECT_EQ(avail, 6u);  // what we wrote, unread by the child
    CloseHandle(ourRead);
    // With our read end closed and the child not holding it, writing fails.
    const bool childHoldsIt = WriteFile(ourWrite, "x", 1, &written, nullptr) != FALSE;
    CloseHandle(ourWrite);
    d.child.Stop(0);
    d.RunToEnd();
    if (childHoldsIt && UnderWine())
        GTEST_SKIP() << "Wine hands every inheritable handle to the child: it does not honour "
                        "PROC_THREAD_ATTRIBUTE_HANDLE_LIST";
    EXPECT_FALSE(childHoldsIt) << "the child holds our pipe";
}

// Stop ends a child that would sleep for a minute, soon, through the job.
TEST_F(WindowsChild, StopEndsTheChild) {
    UseScript(StandinScript().Probe().Chunk(0, "started\n").Sleep(60000));
    Driven d;
    StartOrFail(d, " -i \"x\"");
    ASSERT_TRUE(d.RunUntilText("started\n"));
    d.child.Stop(5000);
    EXPECT_TRUE(d.child.Stopping());
    d.RunToEnd();
    EXPECT_TRUE(d.ended);
    EXPECT_EQ(d.exit.kind, ChildExit::Kind::Exited);
    EXPECT_EQ(d.exit.code, kStoppedCode);
    EXPECT_TRUE(ProcessEnds(static_cast<unsigned long>(d.child.Pid()), 0));
}

// What the child started goes with it, whether the child ends on its own or
// is stopped; a descendant that holds the pipe keeps neither the child's
// end nor the job from coming.
TEST_F(WindowsChild, TheJobTakesWhatTheChildStarted) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "ended on its own");
        StandinScript script;
        script.Probe("grandchild").Sleep(60000);
        // The child lives on a moment even when it ends on its own, so that
        // the grandchild is seen running before the child's end takes it.
        script.Probe().Line("spawn -i \"grandchild\"").Sleep(stop ? 60000 : 1000);
        UseScript(script);
        Driven d;
        StartOrFail(d, " -i \"child\"");
        ASSERT_TRUE(d.RunUntilText("\n"));
        const unsigned long grandchild = SpawnedPid(d.all);
        ASSERT_NE(grandchild, 0u) << d.all;
        EXPECT_FALSE(ProcessEnds(grandchild, 0)) << "the grandchild should still run";
        if (stop)
            d.child.Stop(0);
        d.RunToEnd();
        EXPECT_EQ(d.exit.code, stop ? kStoppedCode : 0);
        EXPECT_TRUE(ProcessEnds(grandchild, 5000)) << "the grandchild outlived the job";
    }
}

// The job closes with the program, however the program ends: a program
// holding the stand-in as the programs hold their transcoders
// (tests/holder) is terminated outright, and the stand-in goes with it.
// The holder is started here without a job of ours, so that only its own
// job can end the stand-in.
TEST_F(WindowsChild, TheTranscoderEndsWhenItsProgramIsTerminated) {
    UseScript(StandinScript().Probe().Chunk(0, "started\n").Sleep(60000));
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &sa, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const std::string holder = QUILLON_CHILD_HOLDER;
    std::string line =
        "\"" + holder + "\" " + QuoteArgument(program_) + " " + QuoteArgument(" -i \"x\"");
    std::wstring wide(line.begin(), line.end());  // the paths of the tests are ASCII
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, wide.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &si, &pi))
        << GetLastError();
    CloseHandle(writeEnd);
    std::string text;
    char buf[256];
    DWORD n = 0;
    while (text.find('\n') == std::string::npos &&
           ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0)
        text.append(buf, n);
    const size_t at = text.find("child ");
    const unsigned long standin = at == std::string::npos ? 0 : std::stoul(text.substr(at + 6));
    ASSERT_NE(standin, 0u) << text;
    EXPECT_FALSE(ProcessEnds(standin, 0)) << "the stand-in should run";
    TerminateProcess(pi.hProcess, 9);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(readEnd);
    EXPECT_TRUE(ProcessEnds(standin, 5000)) << "the stand-in outlived its program";
}

TEST_F(WindowsChild, ProgramThatCannotStartFailsWithoutAnEvent) {
    const std::string notExecutable = tmp_.file("not executable.dll");
    WriteTextFile(notExecutable, "just text\r\n");
    for (const std::string& program :
         {tmp_.file("missing\\wmaspi.dll"), notExecutable, tmp_.path()}) {
        SCOPED_TRACE(program);
        Driven d;
        std::string error;
        EXPECT_FALSE(d.Start(program, " -i \"x\"", error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(d.child.PipeFailed());
        EXPECT_FALSE(d.child.Running());
        EXPECT_EQ(d.child.Exit().kind, ChildExit::Kind::NotStarted);
        d.loop.RunUntil([] { return false; }, 100);
        EXPECT_FALSE(d.ended);
    }
}

// A long batch starts the transcoder again and again: no handle may pile
// up, whether the child ran to its end or its object went while it ran.
TEST_F(WindowsChild, ManyStartsLeaveNoHandles) {
    UseScript(
        StandinScript().Probe("slow").Chunk(0, "slow\n").Sleep(60000).Probe().Chunk(0, "quick\n"));
    auto handles = [] {
        DWORD n = 0;
        return GetProcessHandleCount(GetCurrentProcess(), &n) ? static_cast<long>(n) : -1L;
    };
    const long before = handles();
    std::vector<unsigned long> gone;  // children whose object went while they ran
    for (int i = 0; i < 20; ++i) {
        Driven d;
        const bool slow = i % 3 == 2;
        StartOrFail(d, slow ? " -i \"slow.avi\"" : " -i \"quick.avi\"");
        if (slow) {
            ASSERT_TRUE(d.RunUntilText("slow\n"));
            gone.push_back(static_cast<unsigned long>(d.child.Pid()));
        } else {
            d.RunToEnd();
            EXPECT_EQ(d.all, "quick\n");
        }
    }
    for (unsigned long pid : gone)
        EXPECT_TRUE(ProcessEnds(pid, 5000)) << "child " << pid << " outlived its object";
    const long after = handles();
    if (before <= 0 && UnderWine())
        GTEST_SKIP() << "Wine does not count a process's handles (GetProcessHandleCount)";
    ASSERT_GT(before, 0);
    EXPECT_EQ(after, before);
}

// The loop of the tests on Windows: a callback posted from another thread
// wakes a loop that waits for a far timer, and timers run in time order.
TEST(WindowsPollLoop, PostsFromOtherThreadsWakeItAndTimersKeepTheirOrder) {
    PollLoop loop;
    std::vector<std::string> seen;
    loop.After(60, [&] { seen.push_back("60"); });
    loop.After(20, [&] { seen.push_back("20"); });
    loop.After(0, [&] { seen.push_back("0"); });
    loop.After(10000, [&] { seen.push_back("far"); });
    std::atomic<bool> go{false};
    std::thread other([&] {
        while (!go)
            std::this_thread::yield();
        loop.PostFromAnyThread([&] { seen.push_back("posted"); });
    });
    ASSERT_TRUE(loop.RunUntil([&] { return seen.size() == 3; }, 5000));
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "20", "60"}));
    go = true;
    EXPECT_TRUE(loop.RunUntil([&] { return seen.size() == 4; }, 5000));
    other.join();
    EXPECT_EQ(seen.back(), "posted");
}

}  // namespace
