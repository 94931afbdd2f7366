// A child process whose standard output and standard error both go into one
// pipe that the program reads; its standard input is empty. The program
// itself never goes through a shell: the command line is split into words by
// the Windows rules (SplitCommandLine) on POSIX and handed to CreateProcess
// as it is on Windows, so the same text means the same on both systems.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct ChildExit {
    enum class Kind {
        NotStarted,  // Start failed or was never called
        Running,     // not ended yet (Wait timed out)
        Exited,      // ended on its own; code is its exit status
        Signaled,    // ended by a signal (POSIX); code is the signal number
    };
    Kind kind = Kind::NotStarted;
    int code = 0;
};

class ChildProcess {
public:
    enum class ReadResult { Data, Timeout, End };

    ChildProcess();
    ~ChildProcess();  // ends and reaps a child that is still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Creates the pipe and starts `program` with the words of `commandLine`
    // (which carries no program name; a leading blank is allowed). On failure
    // returns false, leaves no process behind and puts the system's reason
    // into `error`, prefixed by what failed ("pipe: ..." or "start: ...").
    bool Start(const std::string& program, const std::string& commandLine, std::string& error);
    bool PipeFailed() const { return pipeFailed_; }

    // Waits up to timeoutMs (0: do not wait, -1: wait without limit) for the
    // next output, then reads at most `capacity` bytes of it. Data: `got`
    // bytes are in buf. Timeout: nothing arrived in time. End: the child's
    // output has ended (every writer closed the pipe) or no child runs.
    ReadResult Read(char* buf, size_t capacity, size_t& got, int timeoutMs);

    // Asks the child to end now (TerminateProcess on Windows; SIGTERM, then
    // SIGKILL when it has not ended after graceMs, on POSIX) and reaps it.
    void Terminate(int graceMs = 2000);

    // Waits up to timeoutMs (-1: without limit) for the child to end and reaps
    // it. Returns Running when it has not ended in time.
    ChildExit Wait(int timeoutMs);

    // The last state known without waiting.
    ChildExit Status() const { return exit_; }
    bool Started() const;
    long Pid() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    ChildExit exit_;
    bool pipeFailed_ = false;
};
