/*
 * Runs a child program to its end on its own poll loop, collecting what it prints, and builds
 * ffmpeg test clips on top of that. RunToEnd wires the child's output and end events into local
 * state, then spins the loop until the end event has set the flag. MakeTestClip assembles an
 * ffmpeg command line and judges success by the exit code RunToEnd hands back.
 */
#include "support/run_program.h"

#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/poll_loop.h"
#include "support/test_support.h"

std::string RunToEnd(const std::string& program, const std::string& commandLine, int* exitCode) {
    // Set first, so that a failed start leaves -1 behind.
    if (exitCode)
        *exitCode = -1;
    PollLoop loop;
    ChildProcess child(loop);
    std::string text, error;
    bool ended = false;
    ChildExit exit;
    ChildProcess::Events events;
    events.output = [&](std::string_view bytes) { text.append(bytes); };
    events.ended = [&](const ChildExit& e) {
        exit = e;
        ended = true;
    };
    if (!child.Start(program, commandLine, std::move(events), error))
        return "start failed: " + error;
    loop.RunUntil([&] { return ended; });
    // A child that ended any other way than exiting on its own keeps the -1.
    if (exitCode && exit.kind == ChildExit::Kind::Exited)
        *exitCode = exit.code;
    return text;
}

std::string MakeTestClip(const std::string& path, int seconds, bool audio,
                         const std::string& size) {
    const std::string s = std::to_string(seconds);
    std::string cmd = " -hide_banner -loglevel error -y -f lavfi -i testsrc=duration=" + s +
                      ":size=" + size + ":rate=25";
    if (audio)
        cmd += " -f lavfi -i sine=duration=" + s + " -shortest";
    // The output path goes last and quoted, so blanks in it stay one word.
    cmd += " -c:v mpeg4 -q:v 5" + std::string(audio ? " -c:a mp2" : "") + " " + QuoteArgument(path);
    int code = -1;
    const std::string out = RunToEnd(SystemFfmpegPath(), cmd, &code);
    return code == 0 ? std::string() : "ffmpeg failed (" + std::to_string(code) + "): " + out;
}
