// The child process on POSIX: a pipe, fork and exec, never a shell.
//
// The child gets /dev/null as standard input and the pipe's write end as both
// standard output and standard error. Its arguments are the program path
// followed by the words of the command line, split by the Windows rules, so
// that the same command text means the same here as on Windows. Every pipe
// end is close-on-exec and every other descriptor is closed in the child, so
// the child holds only what it is given.
//
// Between fork and exec the child sets itself up with system calls alone
// (the program may have other threads, whose locks a fork does not copy):
// every signal at its default action and none blocked, a process group of
// its own, on Linux the parent-death signal (SIGKILL when the thread that
// started it ends: a program killed outright takes its transcoder with it),
// and a lower priority when asked for. A parent that died before the signal
// was set is seen by the parent's number having changed: the child then
// ends at once. A failed exec sends its errno through a close-on-exec pipe,
// so Start can say why.
//
// The child leads a process group of its own. Its end is seen through a
// process descriptor (pidfd) where the system has one, else by looking every
// few milliseconds. When it has ended, the rest of its group is killed while
// the ended child still holds the group's number (so that number cannot have
// been taken by anyone else), the output left in the pipe is read, and only
// then is the child collected and the pipe closed: a descendant that holds
// the pipe open can neither outlive the job nor keep it from ending.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/event_loop.h"

extern char** environ;

namespace {

// How often the child's end is looked for where no pidfd can be had.
constexpr int kExitPollMs = 20;
// The most one readiness of the pipe reads before the loop gets its turn.
constexpr size_t kReadBudget = 256 * 1024;

std::string ErrorText(int err) {
    return strerror(err);
}

void CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

ChildExit ExitFromStatus(int status) {
    ChildExit e;
    if (WIFEXITED(status)) {
        e.kind = ChildExit::Kind::Exited;
        e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.kind = ChildExit::Kind::Signaled;
        e.code = WTERMSIG(status);
    } else {
        e.kind = ChildExit::Kind::Exited;
        e.code = -1;
    }
    return e;
}

// Moves a pipe end above the standard descriptors, so that the duplication
// onto 1 and 2 in the child never meets the descriptor itself (a dup2 onto
// itself would keep its close-on-exec flag). Keeps close-on-exec.
bool LiftAboveStdFds(int& fd) {
    if (fd > 2)
        return true;
    int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (lifted < 0)
        return false;
    close(fd);
    fd = lifted;
    return true;
}

// How much nicer a child asked to run below the normal priority is.
constexpr int kLowPriorityStep = 10;

// Closes every descriptor from `first` on but `keep`, with system calls
// alone (this runs between fork and exec).
void CloseFrom(int first, int keep) {
#ifdef SYS_close_range
    const long below = keep > first ? syscall(SYS_close_range, first, keep - 1, 0) : 0;
    if (below == 0 && syscall(SYS_close_range, keep + 1, ~0U, 0) == 0)
        return;
#endif
    rlimit limit{};
    long most = 65536;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<long>(limit.rlim_cur) < most)
        most = static_cast<long>(limit.rlim_cur);
    for (int fd = first; fd < most; ++fd)
        if (fd != keep)
            close(fd);
}

// What the child does between fork and exec; never returns. Only system
// calls: the program may have other threads.
[[noreturn]] void RunChild(const char* path, char* const* argv, int writeFd, int errorFd,
                           pid_t parent, const ChildOptions& options) {
    // Every signal at its default action (the program's handlers and its
    // ignored SIGPIPE must not reach the transcoder), then none blocked.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            sigaction(sig, &defaultAction, nullptr);
    // It leads a group of its own, so that the terminal's Ctrl+C reaches only
    // the program, which stops it in order.
    setpgid(0, 0);
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before that: the child then belongs to
    // another process already and must not run on.
    if (getppid() != parent)
        _exit(127);
#else
    (void)parent;
#endif
    if (options.lowPriority) {
        errno = 0;
        const int now = getpriority(PRIO_PROCESS, 0);
        if (errno == 0)
            setpriority(PRIO_PROCESS, 0, now + kLowPriorityStep > 19 ? 19 : now + kLowPriorityStep);
    }
    // Without close-on-exec: when standard input was closed, this is it.
    const int devNull = open("/dev/null", O_RDONLY);
    int err = 0;
    if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(writeFd, 1) < 0 || dup2(writeFd, 2) < 0)
        err = errno;
    if (err == 0) {
        CloseFrom(3, errorFd);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(path, argv, environ);
        err = errno;
    }
    while (write(errorFd, &err, sizeof err) < 0 && errno == EINTR) {
    }
    _exit(127);
}

// Starts `path` with `argv`; the child's number, or -1 with the reason in
// `err`. Returns once the child runs the program or has failed to.
pid_t SpawnChild(const char* path, char* const* argv, int writeFd, const ChildOptions& options,
                 int& err) {
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        err = errno;
        return -1;
    }
    if (!LiftAboveStdFds(errorPipe[0]) || !LiftAboveStdFds(errorPipe[1])) {
        err = errno;
        CloseFd(errorPipe[0]);
        CloseFd(errorPipe[1]);
        return -1;
    }
    // No handler of the program may run in the child before its actions
    // are reset: every signal is blocked across the fork.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        RunChild(path, argv, writeFd, errorPipe[1], parent, options);
    const int forkErr = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(errorPipe[1]);
    if (pid < 0) {
        close(errorPipe[0]);
        err = forkErr;
        return -1;
    }
    // The pipe ends with the exec (close-on-exec) or brings its errno.
    int childErr = 0;
    ssize_t n;
    while ((n = read(errorPipe[0], &childErr, sizeof childErr)) < 0 && errno == EINTR) {
    }
    close(errorPipe[0]);
    if (n == static_cast<ssize_t>(sizeof childErr)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        err = childErr;
        return -1;
    }
    return pid;
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

}  // namespace

struct ChildProcess::Impl {
    explicit Impl(ChildProcess& owner, EventLoop& loop)
        : owner(owner), loop(loop), graceTimer(loop), pollTimer(loop) {}

    ChildProcess& owner;
    EventLoop& loop;
    pid_t pid = -1;
    int readFd = -1;
    int pidFd = -1;
    EventLoop::Id readWatch = 0;
    EventLoop::Id exitWatch = 0;
    LoopTimer graceTimer;
    LoopTimer pollTimer;

    void Group(int sig) const {
        if (pid > 0)
            killpg(pid, sig);
    }

    void StopWatching() {
        if (readWatch != 0)
            loop.Unwatch(readWatch);
        if (exitWatch != 0)
            loop.Unwatch(exitWatch);
        readWatch = exitWatch = 0;
        graceTimer.Stop();
        pollTimer.Stop();
    }

    void CloseAll() {
        StopWatching();
        CloseFd(readFd);
        CloseFd(pidFd);
    }

    // Reads what the pipe holds now, at most `budget` bytes. False when the
    // pipe has ended (every writer closed it, or it failed).
    bool ReadAvailable(size_t budget) {
        char buf[16384];
        size_t total = 0;
        while (readFd >= 0 && total < budget) {
            const ssize_t n = read(readFd, buf, sizeof buf);
            if (n > 0) {
                total += static_cast<size_t>(n);
                if (owner.events_.output)
                    owner.events_.output(std::string_view(buf, static_cast<size_t>(n)));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            return false;  // 0: end of file; anything else ends it too
        }
        return readFd >= 0;
    }

    void PipeReadable() {
        if (!ReadAvailable(kReadBudget)) {
            // The output has ended; the child's own end follows.
            if (readWatch != 0)
                loop.Unwatch(readWatch);
            readWatch = 0;
            CloseFd(readFd);
        }
    }

    // True once the child has ended; it stays uncollected (a zombie) so that
    // its group number cannot be reused meanwhile.
    bool HasEnded() const {
        siginfo_t info;
        memset(&info, 0, sizeof info);
        while (true) {
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
                return info.si_pid == pid;
            if (errno == EINTR)
                continue;
            return true;  // ECHILD: collected elsewhere; it has ended
        }
    }

    void ExitReady() {
        if (!HasEnded())
            return;
        // What the child started goes with it.
        Group(SIGKILL);
        if (readFd >= 0)
            ReadAvailable(static_cast<size_t>(-1) / 2);
        ChildExit exit;
        exit.kind = ChildExit::Kind::Exited;
        exit.code = -1;
        int status = 0;
        pid_t r;
        while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (r == pid)
            exit = ExitFromStatus(status);
        CloseAll();
        owner.Finish(exit);  // may destroy this object: nothing may follow
    }

    void PollForExit() {
        pollTimer.Start(kExitPollMs, [this] {
            if (HasEnded())
                ExitReady();
            else
                PollForExit();
        });
    }
};

ChildProcess::ChildProcess(EventLoop& loop)
    : loop_(loop), impl_(std::make_unique<Impl>(*this, loop)) {}

ChildProcess::~ChildProcess() {
    if (running_) {
        impl_->Group(SIGKILL);
        int status = 0;
        while (waitpid(impl_->pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    impl_->CloseAll();
}

long ChildProcess::Pid() const {
    return impl_->pid > 0 ? static_cast<long>(impl_->pid) : -1;
}

bool ChildProcess::Start(const std::string& program, const std::string& commandLine, Events events,
                         std::string& error, const ChildOptions& options) {
    if (running_) {
        error = "a child is running already";
        return false;
    }
    impl_->CloseAll();
    impl_->pid = -1;
    exit_ = ChildExit{};
    stopping_ = false;
    pipeFailed_ = false;

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        pipeFailed_ = true;
        error = ErrorText(errno);
        return false;
    }
    int readFd = fds[0];
    int writeFd = fds[1];
    if (!LiftAboveStdFds(readFd) || !LiftAboveStdFds(writeFd)) {
        const int err = errno;
        CloseFd(readFd);
        CloseFd(writeFd);
        pipeFailed_ = true;
        error = ErrorText(err);
        return false;
    }
    fcntl(readFd, F_SETFL, fcntl(readFd, F_GETFL) | O_NONBLOCK);

    std::vector<std::string> words = SplitCommandLine(commandLine);
    std::vector<char*> argv;
    argv.reserve(words.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int err = 0;
    const pid_t pid = SpawnChild(program.c_str(), argv.data(), writeFd, options, err);
    CloseFd(writeFd);  // the child holds the only write ends now
    if (pid < 0) {
        CloseFd(readFd);
        error = ErrorText(err);
        return false;
    }

    impl_->pid = pid;
    impl_->readFd = readFd;
    events_ = std::move(events);
    running_ = true;
    exit_.kind = ChildExit::Kind::Running;
    exit_.code = 0;
    Impl* impl = impl_.get();
    impl->readWatch = loop_.WatchReadable(readFd, [impl] { impl->PipeReadable(); });
    impl->pidFd = OpenPidFd(pid);
    if (impl->pidFd >= 0)
        impl->exitWatch = loop_.WatchReadable(impl->pidFd, [impl] { impl->ExitReady(); });
    else
        impl->PollForExit();
    return true;
}

void ChildProcess::Stop(int graceMs) {
    if (!running_ || stopping_)
        return;
    stopping_ = true;
    impl_->Group(SIGTERM);
    Impl* impl = impl_.get();
    impl_->graceTimer.Start(graceMs < 0 ? 0 : graceMs, [impl] { impl->Group(SIGKILL); });
}

void ChildProcess::Finish(const ChildExit& exit) {
    running_ = false;
    exit_ = exit;
    auto ended = std::move(events_.ended);
    events_ = Events{};
    if (ended)
        ended(exit);  // last: the receiver may destroy this object
}
