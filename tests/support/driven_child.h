// A child process driven by a loop of the test's own, with what it wrote and
// how it ended; a child that takes more than 20 s fails the test instead of
// hanging it. And the fixture of the tests that drive one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"
#include "platform/poll_loop.h"
#include "support/app_dir.h"
#include "support/standin_script.h"
#include "support/test_support.h"

struct Driven {
    PollLoop loop;
    ChildProcess child{loop};
    std::vector<std::string> chunks;
    std::string all;
    bool ended = false;
    ChildExit exit;

    bool Start(const std::string& program, const std::string& commandLine, std::string& error) {
        ChildProcess::Events events;
        events.output = [this](std::string_view bytes) {
            chunks.emplace_back(bytes);
            all.append(bytes);
        };
        events.ended = [this](const ChildExit& e) {
            exit = e;
            ended = true;
        };
        return child.Start(program, commandLine, std::move(events), error);
    }
    void RunToEnd() {
        if (!loop.RunUntil([this] { return ended; }, 20000))
            ADD_FAILURE() << "the child did not end; output so far: " << all;
    }
    void RunUntilOutput() {
        if (!loop.RunUntil([this] { return !all.empty(); }, 20000))
            ADD_FAILURE() << "the child stayed silent";
    }
    bool RunUntilText(const std::string& text) {
        return loop.RunUntil([&] { return all.find(text) != std::string::npos; }, 20000);
    }
};

// Tests of a child process against the stand-in transcoder, as the program
// reaches it: `program_` is the application folder's "wmaspi.dll", which
// reads the script given to UseScript.
class StandinChildTest : public ::testing::Test {
protected:
    void SetUp() override {
        appDir_ = MakeAppDir(tmp_, StandinTranscoderPath());
        program_ = appDir_ + "wmaspi.dll";
    }
    void UseScript(const StandinScript& script) { script.WriteTo(appDir_ + kStandinScriptName); }
    void StartOrFail(Driven& d, const std::string& commandLine) {
        std::string error;
        ASSERT_TRUE(d.Start(program_, commandLine, error)) << error;
    }

    TempDir tmp_;
    std::string appDir_;
    std::string program_;
};
