// The child process on Windows: an anonymous pipe and CreateProcess, the child
// in a job object of its own so that Stop and its end take whatever it
// started with it.
//
// The child's standard output and standard error are the pipe's write end,
// its standard input is NUL, its console window is never shown. The command
// line goes to the child as it is, after the quoted program path (the child's
// C runtime takes the first word as its own name); the child's C runtime
// splits the rest by the same rules as SplitCommandLine does on POSIX.
//
// A reader thread reads the pipe (Windows pipes have no readiness to watch)
// and a waiter thread waits for the child's end; both post to the loop.
// When the child has ended, the job is terminated (what the child started
// goes with it), the reader has delivered everything, and only then is the
// end posted, after the last output.
//
// Texts are UTF-8 in the program, so the wide-character calls are used with a
// conversion; the ANSI calls would read the bytes in the system code page and
// spoil any path with non-ASCII letters.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/event_loop.h"
#include "platform/win32_api.h"

namespace {

// The exit code of a child ended by Stop, as Windows reports a console
// program ended by Ctrl+C (STATUS_CONTROL_C_EXIT).
constexpr UINT kStoppedExitCode = 0xC000013A;
// While a child runs, the loop is kept from running dry: its events come
// from threads, which a loop that stops when it has nothing to wait for
// cannot see.
constexpr int kKeepAliveMs = 500;

std::wstring Widen(const std::string& s) {
    if (s.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string Narrow(const wchar_t* w, int length) {
    if (length <= 0)
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w, length, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, length, s.data(), n, nullptr, nullptr);
    return s;
}

// The system's text for an error code (UTF-8), without its trailing line
// break.
std::string ErrorText(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string s;
    if (n != 0 && text != nullptr)
        s = Narrow(text, static_cast<int>(n));
    if (text != nullptr)
        LocalFree(text);
    while (!s.empty() &&
           (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    if (s.empty())
        s = "error " + std::to_string(code);
    return s;
}

void CloseH(HANDLE& h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    h = nullptr;
}

}  // namespace

struct ChildProcess::Impl {
    // What the reader and waiter threads share with the object; `owner`
    // goes null when the object goes, so that late posts do nothing.
    struct Shared {
        std::mutex lock;
        Impl* owner = nullptr;
    };

    Impl(ChildProcess& o, EventLoop& l) : owner(o), loop(l), graceTimer(l), aliveTimer(l) {}

    ChildProcess& owner;
    EventLoop& loop;
    LoopTimer graceTimer;
    LoopTimer aliveTimer;
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    HANDLE readEnd = nullptr;
    HANDLE reader = nullptr;  // the reader thread
    DWORD pid = 0;
    std::thread waiter;
    std::shared_ptr<Shared> shared;

    void Post(std::function<void(Impl&)> f) {
        auto s = shared;
        loop.PostFromAnyThread([s, f] {
            Impl* impl = nullptr;
            {
                std::lock_guard<std::mutex> hold(s->lock);
                impl = s->owner;
            }
            if (impl)
                f(*impl);
        });
    }

    static DWORD WINAPI ReaderMain(void* self) {
        static_cast<Impl*>(self)->Read();
        return 0;
    }

    // Runs on the reader thread until the pipe ends (every write end closed)
    // or the read is cancelled.
    void Read() {
        char buf[16384];
        DWORD n = 0;
        while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0) {
            std::string bytes(buf, n);
            Post([bytes](Impl& i) {
                if (i.owner.events_.output)
                    i.owner.events_.output(bytes);
            });
        }
    }

    // Runs on the waiter thread.
    void Wait() {
        WaitForSingleObject(process, INFINITE);
        // What the child started goes with it; the pipe then ends. A read
        // still blocked on it (a descendant outside the job holds a write
        // end) is cancelled.
        EndDescendants();
        while (WaitForSingleObject(reader, 200) == WAIT_TIMEOUT)
            CancelSynchronousIo(reader);
        Post([](Impl& i) { i.Ended(); });
    }

    void EndDescendants() {
        if (job != nullptr)
            TerminateJobObject(job, kStoppedExitCode);
    }

    void KeepAlive() {
        aliveTimer.Start(kKeepAliveMs, [this] { KeepAlive(); });
    }

    void Ended() {
        ChildExit e;
        DWORD code = 0;
        e.kind = ChildExit::Kind::Exited;
        e.code = GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
        if (waiter.joinable())
            waiter.join();  // it has posted this and returns
        Close();
        owner.Finish(e);  // may destroy this object: nothing may follow
    }

    void Close() {
        graceTimer.Stop();
        aliveTimer.Stop();
        CloseH(reader);
        CloseH(process);
        CloseH(job);
        CloseH(readEnd);
    }
};

ChildProcess::ChildProcess(EventLoop& loop)
    : loop_(loop), impl_(std::make_unique<Impl>(*this, loop)) {}

ChildProcess::~ChildProcess() {
    if (impl_->shared) {
        std::lock_guard<std::mutex> hold(impl_->shared->lock);
        impl_->shared->owner = nullptr;
    }
    if (running_) {
        if (impl_->job != nullptr)
            TerminateJobObject(impl_->job, kStoppedExitCode);
        else
            TerminateProcess(impl_->process, kStoppedExitCode);
    }
    if (impl_->waiter.joinable())
        impl_->waiter.join();  // ends soon: the child is terminated
    impl_->Close();
}

long ChildProcess::Pid() const {
    return running_ || exit_.kind != ChildExit::Kind::NotStarted ? static_cast<long>(impl_->pid)
                                                                 : -1;
}

bool ChildProcess::Start(const std::string& program, const std::string& commandLine, Events events,
                         std::string& error, const ChildOptions& options) {
    if (running_) {
        error = "a child is running already";
        return false;
    }
    if (impl_->waiter.joinable())
        impl_->waiter.join();
    impl_->Close();
    exit_ = ChildExit{};
    stopping_ = false;
    pipeFailed_ = false;

    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof(sa);
    sa.lpSecurityDescriptor = nullptr;
    sa.bInheritHandle = TRUE;

    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
        pipeFailed_ = true;
        error = ErrorText(GetLastError());
        return false;
    }
    // Only the write end goes to the child; the read end stays ours.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (nul == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        CloseH(readEnd);
        CloseH(writeEnd);
        error = ErrorText(err);
        return false;
    }

    // The child inherits these two handles and no other inheritable handle
    // the program may hold at the time (the pipe of another child above all).
    HANDLE inherited[2] = {writeEnd, nul};
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBuf(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuf.data());
    const bool listMade =
        listSize != 0 && InitializeProcThreadAttributeList(list, 1, 0, &listSize) != FALSE;
    const bool listReady =
        listMade && UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                              sizeof(inherited), nullptr, nullptr) != FALSE;

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof(si);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    si.StartupInfo.hStdInput = nul;
    si.StartupInfo.hStdOutput = writeEnd;
    si.StartupInfo.hStdError = writeEnd;
    DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    if (options.lowPriority)
        flags |= BELOW_NORMAL_PRIORITY_CLASS;
    if (listReady) {
        si.lpAttributeList = list;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    } else {
        si.StartupInfo.cb = sizeof(STARTUPINFOW);
    }

    // The child's own name comes first. Windows file names hold no quote, so
    // quotes around it are enough (the C runtime reads the first word
    // without backslash escapes).
    std::string line = "\"" + program + "\"";
    if (!commandLine.empty() && commandLine.front() != ' ' && commandLine.front() != '\t')
        line += ' ';
    line += commandLine;
    std::wstring app = Widen(program);
    std::wstring cmd = Widen(line);
    std::vector<wchar_t> cmdBuf(cmd.begin(), cmd.end());  // CreateProcessW may write into it
    cmdBuf.push_back(L'\0');

    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessW(app.c_str(), cmdBuf.data(), nullptr, nullptr, TRUE, flags, nullptr,
                             nullptr, &si.StartupInfo, &pi);
    DWORD err = ok ? 0 : GetLastError();
    if (listMade)
        DeleteProcThreadAttributeList(list);
    CloseH(writeEnd);  // the child holds the only write end now
    CloseHandle(nul);
    if (!ok) {
        CloseH(readEnd);
        error = ErrorText(err);
        return false;
    }
    // The job is made before the child runs a single instruction, so that
    // nothing it starts can escape it. Its handle is the program's alone (not
    // inheritable, and the child inherits only the two handles above): when
    // the program ends, however it ends, the system closes it, and
    // JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE ends everything in the job.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        if (!AssignProcessToJobObject(job, pi.hProcess))
            CloseH(job);  // Stop and the end then reach the child alone
    }

    impl_->process = pi.hProcess;
    impl_->job = job;
    impl_->readEnd = readEnd;
    impl_->pid = pi.dwProcessId;
    impl_->shared = std::make_shared<Impl::Shared>();
    impl_->shared->owner = impl_.get();
    Impl* impl = impl_.get();
    impl->reader = CreateThread(nullptr, 0, &Impl::ReaderMain, impl, 0, nullptr);
    if (impl->reader == nullptr) {
        err = GetLastError();
        TerminateProcess(pi.hProcess, kStoppedExitCode);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        impl->Close();
        error = ErrorText(err);
        return false;
    }
    events_ = std::move(events);
    running_ = true;
    exit_.kind = ChildExit::Kind::Running;
    impl->waiter = std::thread([impl] { impl->Wait(); });
    impl->KeepAlive();
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    return true;
}

void ChildProcess::Stop(int graceMs) {
    if (!running_ || stopping_)
        return;
    stopping_ = true;
    // Windows has no polite request to a console program without a console
    // of our own: the grace time, cut to 200 ms, only delays the end.
    Impl* impl = impl_.get();
    impl_->graceTimer.Start(graceMs < 0     ? 0
                            : graceMs > 200 ? 200
                                            : graceMs,
                            [impl] {
                                if (impl->job != nullptr)
                                    TerminateJobObject(impl->job, kStoppedExitCode);
                                else
                                    TerminateProcess(impl->process, kStoppedExitCode);
                            });
}

void ChildProcess::Finish(const ChildExit& exit) {
    running_ = false;
    exit_ = exit;
    auto ended = std::move(events_.ended);
    events_ = Events{};
    if (ended)
        ended(exit);  // last: the receiver may destroy this object
}
