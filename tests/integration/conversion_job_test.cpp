// One conversion and the check of its output against the stand-in: a
// transcoder that prints nothing for the silence limit is stopped and its task
// fails saying so; one that keeps talking runs as long as it needs; a check
// that gives no answer is given up.
#include "engine/conversion_job.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>

#include "engine/output_check.h"
#include "platform/command_line.h"
#include "support/driven_child.h"

namespace {

class ConversionJobStandin : public StandinChildTest {
protected:
    std::optional<ConversionOutcome> Convert(int silenceLimitMs) {
        PollLoop loop;
        ConversionJob job(loop, program_, silenceLimitMs);
        ConversionRequest request;
        request.temporaryPath = tmp_.file("out.converting.mp4");
        request.commandLine = " -y -i \"in.avi\" " + QuoteArgument(request.temporaryPath);
        std::optional<ConversionOutcome> outcome;
        ConversionJob::Events events;
        events.ended = [&](const ConversionOutcome& o) { outcome = o; };
        std::string error;
        bool pipeFailed = false;
        if (!job.Start(request, std::move(events), error, pipeFailed)) {
            ADD_FAILURE() << error;
            return std::nullopt;
        }
        loop.RunUntil([&] { return outcome.has_value(); }, 20000);
        return outcome;
    }
};

}  // namespace

TEST_F(ConversionJobStandin, ASilentTranscoderIsStoppedAndItsTaskFailsSayingSo) {
    // It ignores the polite request: the kill after the grace time ends it.
    UseScript(StandinScript().Convert().Ignore(SIGTERM).Chunk(0, "started\n").Sleep(60000));
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = Convert(300);
    ASSERT_TRUE(outcome.has_value()) << "the conversion never ended";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(outcome->verdict.end, TaskEnd::Failed);
    EXPECT_EQ(outcome->verdict.reason, "the transcoder printed nothing for 0.3 s and was stopped");
    EXPECT_EQ(outcome->log, "started\n");
}

TEST_F(ConversionJobStandin, ATranscoderThatKeepsTalkingRunsAsLongAsItNeeds) {
    StandinScript s;
    s.Convert();
    for (int i = 1; i <= 10; ++i)
        s.Chunk(100, "frame=" + std::to_string(i) + " time=00:00:0" + std::to_string(i / 2) +
                         ".00 bitrate=1\r");
    UseScript(s.Exit(0));
    const auto outcome = Convert(300);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->verdict.end, TaskEnd::Complete) << outcome->verdict.reason;
}

TEST_F(ConversionJobStandin, ACheckThatGivesNoAnswerIsGivenUp) {
    UseScript(StandinScript().Check().Chunk(0, "[info] Input #0, mp4, from 'x':\n").Sleep(60000));
    WriteTextFile(tmp_.file("out.mp4"), "output");
    PollLoop loop;
    OutputCheckJob check(loop, program_, 300);
    std::optional<OutputCheckOutcome> outcome;
    check.Start(tmp_.file("out.mp4"), [&](const OutputCheckOutcome& o) { outcome = o; });
    loop.RunUntil([&] { return outcome.has_value(); }, 20000);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->started);
    EXPECT_TRUE(outcome->silent);
    EXPECT_TRUE(outcome->report.opened);
}
