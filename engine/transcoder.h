// The external transcoder, "wmaspi.dll" in the application directory, which
// takes FFmpeg's command-line syntax. Probing and converting start it alike
// and read its console output through one pipe.
#pragma once

#include <memory>
#include <string>

#include "platform/child_process.h"

// " -i " and the quoted input: the probe's command line.
std::string ProbeCommandLine(const std::string& input);
// " -y -i ", the quoted input, the arguments, a blank, the quoted output.
std::string ConversionCommandLine(const std::string& input, const std::string& arguments,
                                  const std::string& output);

// The largest chunk one read returns.
inline constexpr size_t kReadChunkSize = 4095;

class Transcoder {
public:
    enum class StartResult { Started, PipeFailed, ProcessFailed };

    explicit Transcoder(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }
    StartResult Start(const std::string& commandLine);
    // The system's reason for the last failed start.
    const std::string& LastError() const { return error_; }

    // Waits up to sliceMs for output. Data: `chunk` holds exactly the bytes of
    // this read (never the rest of an earlier, longer one). End: the output
    // has ended. Timeout: nothing arrived in the slice.
    ChildProcess::ReadResult Read(std::string& chunk, int sliceMs);

    // Ends the child now (Stop) and reaps it.
    void Kill();
    // After the output has ended: lets the child finish on its own for a
    // while, ends it if it does not, reaps it and says how it ended.
    ChildExit Finish(int graceMs = 5000);

private:
    std::string path_;
    std::string error_;
    std::unique_ptr<ChildProcess> child_;
};
