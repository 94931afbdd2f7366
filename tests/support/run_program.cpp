#include "support/run_program.h"

#include "platform/child_process.h"
#include "platform/command_line.h"
#include "support/test_support.h"

std::string RunToEnd(const std::string& program, const std::string& commandLine, int* exitCode) {
    if (exitCode)
        *exitCode = -1;
    ChildProcess child;
    std::string error;
    if (!child.Start(program, commandLine, error))
        return "start failed: " + error;
    std::string text;
    char buf[4096];
    size_t got = 0;
    while (child.Read(buf, sizeof buf, got, -1) == ChildProcess::ReadResult::Data)
        text.append(buf, got);
    const ChildExit e = child.Wait(-1);
    if (exitCode && e.kind == ChildExit::Kind::Exited)
        *exitCode = e.code;
    return text;
}

std::string MakeTestClip(const std::string& path, int seconds, bool audio,
                         const std::string& size) {
    const std::string s = std::to_string(seconds);
    std::string cmd = " -hide_banner -loglevel error -y -f lavfi -i testsrc=duration=" + s +
                      ":size=" + size + ":rate=25";
    if (audio)
        cmd += " -f lavfi -i sine=duration=" + s + " -shortest";
    cmd += " -c:v mpeg4 -q:v 5" + std::string(audio ? " -c:a mp2" : "") + " " + QuoteArgument(path);
    int code = -1;
    const std::string out = RunToEnd(SystemFfmpegPath(), cmd, &code);
    return code == 0 ? std::string() : "ffmpeg failed (" + std::to_string(code) + "): " + out;
}
