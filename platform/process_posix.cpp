// The child process on POSIX: a pipe and posix_spawn, never a shell.
//
// The child gets /dev/null as standard input and the pipe's write end as both
// standard output and standard error. Its arguments are the program path
// followed by the words of the command line, split by the Windows rules, so
// that the same command text means the same here as on Windows. Every pipe
// end is close-on-exec (and every other descriptor is closed in the child
// where the C library can do so), so the child holds only what it is given.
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
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

bool ChildProcess::Start(const std::string& program, const std::string& commandLine,
                         Events events, std::string& error) {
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

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeFd, 1);
    posix_spawn_file_actions_adddup2(&actions, writeFd, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors the parent opened without close-on-exec stay out too.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // The child starts with every signal at its default action and none
    // blocked, whatever the parent did with them, so SIGTERM ends it; it
    // leads a group of its own, so that the terminal's Ctrl+C reaches only
    // the program, which stops it in order.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    // The C library reports a failed exec through the return value and
    // collects the failed child itself.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    CloseFd(writeFd);  // the child holds the only write ends now
    if (rc != 0) {
        CloseFd(readFd);
        error = ErrorText(rc);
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
