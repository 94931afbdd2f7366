#include "engine/output_check.h"

#include <set>

#include "platform/command_line.h"

namespace {

// The levels at which ffmpeg says that something did not work.
bool IsErrorLevel(std::string_view level) {
    return level == "error" || level == "fatal" || level == "panic";
}

}  // namespace

std::string OutputCheckCommandLine(const std::string& output) {
    const std::string out = QuoteArgument(output);
    // One decoding thread, and no deblocking of pictures nobody looks at:
    // the check takes little from the conversions beside it, and what it
    // looks for (data that does not decode) it finds all the same.
    const std::string decode = " -threads 1 -skip_loop_filter all";
    return " -hide_banner -nostdin -nostats -loglevel level+info" + decode + " -i " + out +
           " -sseof -1" + decode + " -i " + out +
           " -map 0:V? -map 0:a? -t 1 -f null - -map 1:V? -map 1:a? -f null -";
}

std::string_view LevelOfLine(std::string_view line, std::string& rest) {
    size_t at = 0;
    // "[h264 @ 0x5581a] ", also several ("[parent @ 0x1] [child @ 0x2] ").
    while (at < line.size() && line[at] == '[') {
        const size_t close = line.find("] ", at);
        if (close == std::string_view::npos)
            break;
        const std::string_view group = line.substr(at + 1, close - at - 1);
        if (group.find(" @ ") != std::string_view::npos) {
            at = close + 2;
            continue;
        }
        for (std::string_view level :
             {"quiet", "panic", "fatal", "error", "warning", "info", "verbose", "debug", "trace"}) {
            if (group == level) {
                rest = std::string(line.substr(0, at)) + std::string(line.substr(close + 2));
                return level;
            }
        }
        break;
    }
    rest = std::string(line);
    return {};
}

OutputCheckReport ReadOutputCheck(std::string_view text, const std::string& output) {
    OutputCheckReport report;
    // The output is the check's first two inputs; its outputs are "-".
    ConsoleReader reader({output, output}, {"-", "-"});
    LineSplitter lines;
    auto fail = [&](const std::string& error) {
        if (report.error.empty())
            report.error = error;
    };
    // A decoder's complaint waits for the line that names its stream: the
    // tail is read from a seek into the file, and a seek into a stream
    // without its own sync points (MP2 or AC-3 in an MPEG program stream)
    // lands inside a frame, which its decoder refuses once. That one error
    // of each stream of the tail is the seek's, not the file's.
    static constexpr std::string_view kDecoding = "Error while decoding stream #";
    std::string pending;
    std::set<std::string> forgiven;
    auto take = [&](std::string_view line) {
        std::string rest;
        const std::string_view level = LevelOfLine(line, rest);
        const LineKind kind = reader.Read(rest);
        if (kind == LineKind::Report || !IsErrorLevel(level)) {
            if (!pending.empty())
                fail(pending);
            pending.clear();
            return;
        }
        if (rest.rfind(kDecoding, 0) == 0) {
            const std::string stream =
                rest.substr(kDecoding.size(), rest.find(':', rest.find(':', kDecoding.size()) + 1) -
                                                  kDecoding.size());
            const bool tail = stream.rfind("1:", 0) == 0;
            if (!(tail && forgiven.insert(stream).second))
                fail(pending.empty() ? rest : pending);
            pending.clear();
            return;
        }
        if (!pending.empty())
            fail(pending);
        pending = rest;
    };
    lines.Feed(text, take);
    lines.Flush(take);
    if (!pending.empty())
        fail(pending);
    if (const ReportBlock* block = reader.Block(false, 0)) {
        report.opened = true;
        report.lengthText = block->durationText;
        report.streams = block->streams;
    }
    return report;
}

OutputCheckJob::OutputCheckJob(EventLoop& loop, std::string transcoderPath, int silenceLimitMs)
    : loop_(loop),
      transcoderPath_(std::move(transcoderPath)),
      silenceLimitMs_(silenceLimitMs),
      silence_(loop),
      deliver_(loop) {}

OutputCheckJob::~OutputCheckJob() = default;

void OutputCheckJob::Start(const std::string& output, Done done) {
    output_ = output;
    text_.clear();
    outcome_ = OutputCheckOutcome{};
    done_ = std::move(done);
    child_ = std::make_unique<ChildProcess>(loop_);
    ChildProcess::Events events;
    events.output = [this](std::string_view bytes) {
        text_.append(bytes);
        silence_.Start(silenceLimitMs_, [this] { Silent(); });
    };
    events.ended = [this](const ChildExit& exit) { Ended(exit); };
    ChildOptions options;
    options.lowPriority = true;
    std::string error;
    if (!child_->Start(transcoderPath_, OutputCheckCommandLine(output), std::move(events), error,
                       options)) {
        outcome_.error = error;
        deliver_.Start(0, [this] { Ended(ChildExit{}); });
        return;
    }
    outcome_.started = true;
    silence_.Start(silenceLimitMs_, [this] { Silent(); });
}

void OutputCheckJob::Silent() {
    outcome_.silent = true;
    child_->Stop(0);
}

void OutputCheckJob::Ended(const ChildExit& exit) {
    silence_.Stop();
    deliver_.Stop();
    outcome_.exit = exit;
    outcome_.report = ReadOutputCheck(text_, output_);
    Done done = std::move(done_);
    done_ = nullptr;
    const OutputCheckOutcome outcome = std::move(outcome_);
    if (done)
        done(outcome);  // last: it may destroy this job
}
