// The child process on POSIX: a pipe and posix_spawn, never a shell.
//
// The child gets /dev/null as standard input and the pipe's write end as both
// standard output and standard error. Its arguments are the program path
// followed by the words of the command line, split by the Windows rules, so
// that the same command text means the same here as on Windows. Every pipe
// end is close-on-exec (and every other descriptor is closed in the child
// where the C library can do so), so the child holds only what it is given
// and the pipe ends when the child and its own children have ended.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/command_line.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string ErrorText(int err) {
    return strerror(err);
}

void CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Milliseconds left until `deadline`, never below 0.
int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void SleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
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

}  // namespace

struct ChildProcess::Impl {
    pid_t pid = -1;       // the child, -1 when none was started
    bool reaped = false;  // its end has been collected
    int readFd = -1;      // the parent's end of the pipe

    // One non-blocking look at the child; true when it has ended (and is reaped).
    bool Poll(ChildExit& exit) {
        while (true) {
            int status = 0;
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                exit = ExitFromStatus(status);
                reaped = true;
                return true;
            }
            if (r == 0)
                return false;
            if (errno == EINTR)
                continue;
            // ECHILD: someone else collected it (SIGCHLD ignored, for
            // example). It has ended; its status is unknown.
            exit.kind = ChildExit::Kind::Exited;
            exit.code = -1;
            reaped = true;
            return true;
        }
    }

    bool BlockingWait(ChildExit& exit) {
        while (true) {
            int status = 0;
            pid_t r = waitpid(pid, &status, 0);
            if (r == pid) {
                exit = ExitFromStatus(status);
                reaped = true;
                return true;
            }
            if (r < 0 && errno == EINTR)
                continue;
            exit.kind = ChildExit::Kind::Exited;
            exit.code = -1;
            reaped = true;
            return true;
        }
    }

    // Waits up to timeoutMs (-1: without limit) in short sleeps.
    bool WaitFor(int timeoutMs, ChildExit& exit) {
        if (timeoutMs < 0)
            return BlockingWait(exit);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        int slice = 1;
        while (true) {
            if (Poll(exit))
                return true;
            int left = MsLeft(deadline);
            if (left <= 0)
                return false;
            SleepMs(slice < left ? slice : left);
            if (slice < 20)
                slice *= 2;
        }
    }
};

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess() {
    if (Started() && !impl_->reaped)
        Terminate();
    CloseFd(impl_->readFd);
}

bool ChildProcess::Started() const {
    return impl_->pid > 0;
}

long ChildProcess::Pid() const {
    return impl_->pid > 0 ? static_cast<long>(impl_->pid) : -1;
}

bool ChildProcess::Start(const std::string& program, const std::string& commandLine,
                         std::string& error) {
    // A second start ends what the first one left.
    if (Started() && !impl_->reaped)
        Terminate();
    CloseFd(impl_->readFd);
    impl_->pid = -1;
    impl_->reaped = false;
    exit_ = ChildExit{};
    pipeFailed_ = false;

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        pipeFailed_ = true;
        error = "pipe: " + ErrorText(errno);
        return false;
    }
    int readFd = fds[0];
    int writeFd = fds[1];
    if (!LiftAboveStdFds(readFd) || !LiftAboveStdFds(writeFd)) {
        int err = errno;
        CloseFd(readFd);
        CloseFd(writeFd);
        pipeFailed_ = true;
        error = "pipe: " + ErrorText(err);
        return false;
    }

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
    // blocked, whatever the parent did with them, so SIGTERM ends it.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    // The C library reports a failed exec through the return value and
    // collects the failed child itself.
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    CloseFd(writeFd);  // the child holds the only write ends now
    if (rc != 0) {
        CloseFd(readFd);
        error = "start: " + ErrorText(rc);
        return false;
    }

    impl_->pid = pid;
    impl_->readFd = readFd;
    exit_.kind = ChildExit::Kind::Running;
    exit_.code = 0;
    return true;
}

ChildProcess::ReadResult ChildProcess::Read(char* buf, size_t capacity, size_t& got,
                                            int timeoutMs) {
    got = 0;
    if (impl_->readFd < 0)
        return ReadResult::End;
    const bool forever = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    while (true) {
        pollfd p{impl_->readFd, POLLIN, 0};
        int r = poll(&p, 1, forever ? -1 : MsLeft(deadline));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            CloseFd(impl_->readFd);
            return ReadResult::End;
        }
        if (r == 0)
            return ReadResult::Timeout;
        // Readable, hung up or failed: read() tells which.
        if (capacity == 0)
            return ReadResult::Data;  // ready, but no room asked for
        ssize_t n = read(impl_->readFd, buf, capacity);
        if (n > 0) {
            got = static_cast<size_t>(n);
            return ReadResult::Data;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (!forever && MsLeft(deadline) <= 0)
                return ReadResult::Timeout;
            continue;
        }
        // 0: every writer has closed the pipe; EIO and other failures end it too.
        CloseFd(impl_->readFd);
        return ReadResult::End;
    }
}

void ChildProcess::Terminate(int graceMs) {
    if (!Started() || impl_->reaped)
        return;
    ChildExit e;
    if (impl_->Poll(e)) {
        exit_ = e;
        return;
    }
    kill(impl_->pid, SIGTERM);
    if (!impl_->WaitFor(graceMs < 0 ? 0 : graceMs, e)) {
        kill(impl_->pid, SIGKILL);
        impl_->BlockingWait(e);
    }
    exit_ = e;
}

ChildExit ChildProcess::Wait(int timeoutMs) {
    if (!Started() || impl_->reaped)
        return exit_;
    ChildExit e;
    if (impl_->WaitFor(timeoutMs, e)) {
        exit_ = e;
    } else {
        exit_.kind = ChildExit::Kind::Running;
        exit_.code = 0;
    }
    return exit_;
}
