// The window's program ended from outside, as a desktop's logout (SIGTERM),
// Ctrl+C in the terminal that started it (SIGINT) or that terminal going
// away (SIGHUP) end it: it closes in order and exits promptly, and killed
// outright (SIGKILL) it still takes its transcoders with it. The program
// probes the input named on its command line with a stand-in that never
// ends on its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/command_line.h"
#include "support/app_dir.h"
#include "support/driven_child.h"
#include "support/processes.h"
#include "support/standin_script.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

}  // namespace

TEST(WindowEnd, EndedFromOutsideItLeavesNoTranscoderRunning) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir tmp;
        const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
        const std::string window = app + "quillon";
        fs::copy_file(QUILLON_WINDOW, window);
        const std::string record = tmp.file("record.txt");
        // Recorded after its last write: from then on only a signal ends it.
        StandinScript()
            .Probe()
            .Chunk(0, "probing\n")
            .Record(record)
            .Sleep(60000)
            .WriteTo(app + kStandinScriptName);
        const std::string in = tmp.file("in/clip.avi");
        fs::create_directories(tmp.file("in"));
        WriteTextFile(in, "video");

        Driven d;
        std::string error;
        ASSERT_TRUE(d.Start(window, " " + QuoteArgument(in), error)) << error;
        // The window prints nothing: a timer lets the loop look for the record.
        LoopTimer look(d.loop);
        std::function<void()> again = [&] { look.Start(20, again); };
        again();
        ASSERT_TRUE(d.loop.RunUntil([&] { return !ReadStandinRecord(record).empty(); }, 20000))
            << d.all;
        look.Stop();
        ASSERT_EQ(ProcessesHolding(in), 2);  // the window and its transcoder
        const auto sent = std::chrono::steady_clock::now();
        kill(static_cast<pid_t>(d.child.Pid()), signal);
        d.RunToEnd();
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
        if (signal == SIGKILL) {
            EXPECT_EQ(d.exit.kind, ChildExit::Kind::Signaled);
        } else {
            EXPECT_EQ(d.exit.kind, ChildExit::Kind::Exited) << d.all;
            EXPECT_EQ(d.exit.code, 0) << d.all;
        }
        for (int i = 0; i < 250 && ProcessesHolding(in) > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(ProcessesHolding(in), 0) << "a transcoder outlived the window";
    }
}
