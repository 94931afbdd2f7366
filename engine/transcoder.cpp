#include "engine/transcoder.h"

#include "platform/command_line.h"

std::string ProbeCommandLine(const std::string& input) {
    return " -i " + QuoteArgument(input);
}

std::string ConversionCommandLine(const std::string& input, const std::string& arguments,
                                  const std::string& output) {
    return " -y -i " + QuoteArgument(input) + arguments + " " + QuoteArgument(output);
}

Transcoder::StartResult Transcoder::Start(const std::string& commandLine) {
    Kill();
    error_.clear();
    auto child = std::make_unique<ChildProcess>();
    std::string error;
    if (!child->Start(path_, commandLine, error)) {
        error_ = error;
        child_.reset();
        return child->PipeFailed() ? StartResult::PipeFailed : StartResult::ProcessFailed;
    }
    child_ = std::move(child);
    return StartResult::Started;
}

ChildProcess::ReadResult Transcoder::Read(std::string& chunk, int sliceMs) {
    chunk.clear();
    if (!child_)
        return ChildProcess::ReadResult::End;
    char buf[kReadChunkSize];
    size_t got = 0;
    const auto r = child_->Read(buf, sizeof buf, got, sliceMs);
    if (r == ChildProcess::ReadResult::Data)
        chunk.assign(buf, got);
    return r;
}

void Transcoder::Kill() {
    if (child_)
        child_->Terminate();
}

ChildExit Transcoder::Finish(int graceMs) {
    if (!child_)
        return ChildExit{};
    ChildExit e = child_->Wait(graceMs);
    if (e.kind == ChildExit::Kind::Running) {
        child_->Terminate();
        e = child_->Status();
    }
    return e;
}

