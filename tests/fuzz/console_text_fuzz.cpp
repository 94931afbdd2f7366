// libFuzzer harness of the transcoder's text: the line splitter gives the
// same lines however the pipe cuts the bytes, and the reader of ffmpeg's
// report, the positions, the reason of a failure and the check of an output
// take any text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/console_text.h"
#include "engine/output_check.h"
#include "engine/time_text.h"

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

std::vector<std::string> Lines(std::string_view text, size_t cut) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    auto take = [&](std::string_view line) { lines.emplace_back(line); };
    for (size_t at = 0; at < text.size(); at += cut)
        splitter.Feed(text.substr(at, cut), take);
    splitter.Flush(take);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses where the pipe cuts the rest.
    const size_t cut = 1 + data[0] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string> whole = Lines(text, text.size() + 1);
    Require(Lines(text, cut) == whole);

    ConsoleReader reader({"in\nput.avi"}, {"out\r\n.mp4"});
    TextTail tail(256);
    std::deque<std::string> messages;
    for (const std::string& line : whole) {
        Require(!line.empty() && line.find_first_of("\r\n") == std::string::npos);
        tail.Add(line);
        double seconds = 0;
        const LineKind kind = reader.Read(line);
        if (ParseEncoderPosition(line, seconds))
            Require(kind != LineKind::Message && std::isfinite(seconds));
        if (kind == LineKind::Message)
            messages.push_back(line);
        IsWriteFailureLine(line);
        std::string rest;
        LevelOfLine(line, rest);
        Require(rest.size() <= line.size());
    }
    Require(tail.Text().size() <= 256 + tail.Lines().size());
    FailureLine(messages);
    for (const ReportBlock& block : reader.Blocks())
        ParseTimeText(block.durationText);
    const OutputCheckReport report = ReadOutputCheck(text, "out.mp4");
    Require(report.streams.count >= 0);
    return 0;
}
