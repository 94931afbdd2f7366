// A transcoder never outlives its program, whatever ends the program: killed
// outright (SIGKILL), asked to end by the desktop's logout (SIGTERM), by its
// terminal going away (SIGHUP) or by Ctrl+C (SIGINT). A program that holds a
// child as the programs hold their transcoders (tests/holder) is ended from
// outside; afterwards the child's number is looked up in /proc.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/command_line.h"
#include "support/driven_child.h"

namespace {

// True while the process of that number runs (a zombie has ended).
bool Runs(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool EndsWithin(long pid, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (Runs(pid)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

long ChildOf(const std::string& holderOutput) {
    const size_t at = holderOutput.find("child ");
    return at == std::string::npos ? 0 : std::stol(holderOutput.substr(at + 6));
}

class ProgramEnd : public StandinChildTest {};

}  // namespace

TEST_F(ProgramEnd, TheTranscoderEndsWithItsProgramWhateverEndsIt) {
    UseScript(StandinScript().Probe().Ignore(SIGTERM).Chunk(0, "started\n").Sleep(60000));
    const struct {
        int signal;
        bool orderly;  // the program handles the signal (the window, quillon-cli)
    } cases[] = {
        {SIGKILL, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, false},
        {SIGKILL, true},  {SIGTERM, true},  {SIGHUP, true},  {SIGINT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) +
                     (c.orderly ? ", handled" : ", not handled"));
        Driven holder;
        std::string error;
        ASSERT_TRUE(holder.Start(QUILLON_CHILD_HOLDER,
                                 std::string(c.orderly ? " --orderly " : " ") +
                                     QuoteArgument(program_) + " " + QuoteArgument(" -i \"x\""),
                                 error))
            << error;
        // The transcoder has written what it writes: from here on only a
        // signal can end it (a write into the pipe of a dead program would).
        ASSERT_TRUE(holder.RunUntilText("started\n")) << holder.all;
        const long transcoder = ChildOf(holder.all);
        ASSERT_GT(transcoder, 0) << holder.all;
        ASSERT_TRUE(Runs(transcoder));
        kill(static_cast<pid_t>(holder.child.Pid()), c.signal);
        holder.RunToEnd();

        if (c.orderly && c.signal != SIGKILL) {
            EXPECT_EQ(holder.exit.kind, ChildExit::Kind::Exited);
            EXPECT_EQ(holder.exit.code, 3);
        } else {
            EXPECT_EQ(holder.exit.kind, ChildExit::Kind::Signaled);
            EXPECT_EQ(holder.exit.code, c.signal);
        }
        // The transcoder ignores SIGTERM: only its parent-death signal or the
        // kill of its group ends it.
        EXPECT_TRUE(EndsWithin(transcoder, 5000)) << "the transcoder outlived its program";
    }
}
