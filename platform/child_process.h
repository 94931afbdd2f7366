// A child process whose standard output and standard error both go into one
// pipe that the program reads; its standard input is empty. The program never
// goes through a shell: the command line is split into words by the Windows
// rules (SplitCommandLine) on POSIX and handed to CreateProcess as it is on
// Windows, so the same text means the same on both systems.
//
// The child is driven by events of an EventLoop and never waited for: its
// output arrives through `output` as it is written, and `ended` comes once,
// when the child itself has ended and been collected. The child runs in a
// process group of its own (a job object on Windows): Stop and the end of the
// child end whatever it started as well, so that no descendant is left
// running and a descendant that still holds the pipe cannot keep the job
// alive.
//
// The child does not outlive the program, whatever ends it. On Linux the
// child is killed when the thread that started it ends (a parent-death
// signal, SIGKILL, set before the transcoder runs): start children from the
// thread of the loop, which lives as long as the program. Linux gives that
// signal to the child alone; what the child started itself stays in its
// process group, which the program kills whenever it ends in order (its own
// end, Stop, a run that goes, SIGTERM, SIGINT and SIGHUP: see
// platform/interrupt_watch.h). On Windows the job object is closed with the
// program, and closing it ends everything in it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class EventLoop;

struct ChildExit {
    enum class Kind {
        NotStarted,  // Start failed or was never called
        Running,     // not ended yet
        Exited,      // ended on its own; code is its exit status
        Signaled,    // ended by a signal (POSIX); code is the signal number
    };
    Kind kind = Kind::NotStarted;
    int code = 0;
};

// How long Stop lets the child finish its output before it is killed.
inline constexpr int kStopGraceMs = 2000;

struct ChildOptions {
    // Below the normal priority (nice 10 more than the program's;
    // BELOW_NORMAL_PRIORITY_CLASS on Windows): the child takes what other
    // work leaves of the processor.
    bool lowPriority = false;
};

class ChildProcess {
public:
    struct Events {
        // Bytes of output as read, in order. May be called several times in
        // a row; must not destroy the ChildProcess.
        std::function<void(std::string_view bytes)> output;
        // The child has ended and been collected and the output read so far
        // has been delivered. Called once; may destroy the ChildProcess.
        std::function<void(const ChildExit& exit)> ended;
    };

    explicit ChildProcess(EventLoop& loop);
    // A child still running is killed with its group and collected; no event
    // follows.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Creates the pipe and starts `program` with the words of `commandLine`
    // (which carries no program name; a leading blank is allowed). On failure
    // returns false, leaves no process behind, sends no event and puts the
    // system's reason into `error`.
    bool Start(const std::string& program, const std::string& commandLine, Events events,
               std::string& error, const ChildOptions& options = {});
    // What failed in the last Start: the pipe (true) or the process (false).
    bool PipeFailed() const { return pipeFailed_; }

    // Asks the child and its group to end (SIGTERM; TerminateJobObject on
    // Windows), and kills them after `graceMs` if the child has not ended.
    // Does nothing when no child runs or a Stop is under way.
    void Stop(int graceMs = kStopGraceMs);
    bool Stopping() const { return stopping_; }

    bool Running() const { return running_; }
    long Pid() const;
    ChildExit Exit() const { return exit_; }

private:
    struct Impl;
    friend struct Impl;
    void Finish(const ChildExit& exit);

    EventLoop& loop_;
    std::unique_ptr<Impl> impl_;
    Events events_;
    ChildExit exit_;
    bool running_ = false;
    bool stopping_ = false;
    bool pipeFailed_ = false;
};
