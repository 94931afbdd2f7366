// The child process on Windows: an anonymous pipe and CreateProcess, the child
// in a job object of its own so that Stop and its end take whatever it
// started with it.
//
// The child's standard output and standard error are the pipe's write end,
// its standard input is NUL, its console window is never shown. The command
// line goes to the child as it is; the child's C runtime splits it by the
// same rules as SplitCommandLine does on POSIX.
//
// Texts are UTF-8 in the program, so the wide-character calls are used with a
// conversion; the ANSI calls would read the bytes in the system code page and
// spoil any path with non-ASCII letters.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/event_loop.h"

namespace {

using Clock = std::chrono::steady_clock;

// The system's text for an error code, without its trailing line break.
std::string ErrorText(DWORD code) {
    char* text = nullptr;
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string s;
    if (n != 0 && text != nullptr)
        s.assign(text, n);
    if (text != nullptr)
        LocalFree(text);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    if (s.empty())
        s = "error " + std::to_string(code);
    return s;
}

std::wstring Widen(const std::string& s) {
    if (s.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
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

    Impl(ChildProcess& o, EventLoop& l) : owner(o), loop(l), graceTimer(l) {}

    ChildProcess& owner;
    EventLoop& loop;
    LoopTimer graceTimer;
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    HANDLE readEnd = nullptr;
    DWORD pid = 0;
    std::thread reader;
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

    void Wait() {
        WaitForSingleObject(process, INFINITE);
        // What the child started goes with it; the pipe then ends, and a
        // read still blocked on it is cancelled.
        TerminateJobObject(job, 4);
        CancelSynchronousIo(reader.native_handle());
        reader.join();
        Post([](Impl& i) { i.Ended(); });
    }

    void Ended() {
        ChildExit e;
        DWORD code = 0;
        e.kind = ChildExit::Kind::Exited;
        e.code = GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
        if (waiter.joinable())
            waiter.join();
        Close();
        owner.Finish(e);  // may destroy this object: nothing may follow
    }

    void Close() {
        graceTimer.Stop();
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
    if (running_ && impl_->job != nullptr)
        TerminateJobObject(impl_->job, 4);
    if (impl_->waiter.joinable())
        impl_->waiter.join();  // ends soon: the job is terminated
    impl_->Close();
}

long ChildProcess::Pid() const {
    return running_ || exit_.kind != ChildExit::Kind::NotStarted ? static_cast<long>(impl_->pid)
                                                                   : -1;
}

bool ChildProcess::Start(const std::string& program, const std::string& commandLine,
                         Events events, std::string& error) {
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
    // the program may hold at the time.
    HANDLE inherited[2] = {writeEnd, nul};
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBuf(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuf.data());
    const bool listMade = InitializeProcThreadAttributeList(list, 1, 0, &listSize) != FALSE;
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
    DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED;
    if (listReady) {
        si.lpAttributeList = list;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    } else {
        si.StartupInfo.cb = sizeof(STARTUPINFOW);
    }

    std::wstring app = Widen(program);
    std::wstring cmd = Widen(commandLine);
    std::vector<wchar_t> cmdBuf(cmd.begin(), cmd.end());  // CreateProcessW may write into it
    cmdBuf.push_back(L'\0');

    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessW(app.c_str(), cmdBuf.data(), nullptr, nullptr, TRUE, flags, nullptr,
                             nullptr, &si.StartupInfo, &pi);
    DWORD err = ok ? 0 : GetLastError();
    if (listReady)
        DeleteProcThreadAttributeList(list);
    CloseH(writeEnd);  // the child holds the only write end now
    CloseHandle(nul);
    if (!ok) {
        CloseH(readEnd);
        error = ErrorText(err);
        return false;
    }
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        AssignProcessToJobObject(job, pi.hProcess);
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);

    impl_->process = pi.hProcess;
    impl_->job = job;
    impl_->readEnd = readEnd;
    impl_->pid = pi.dwProcessId;
    impl_->shared = std::make_shared<Shared>();
    impl_->shared->owner = impl_.get();
    events_ = std::move(events);
    running_ = true;
    exit_.kind = ChildExit::Kind::Running;
    Impl* impl = impl_.get();
    impl->reader = std::thread([impl] { impl->Read(); });
    impl->waiter = std::thread([impl] { impl->Wait(); });
    return true;
}

void ChildProcess::Stop(int graceMs) {
    if (!running_ || stopping_)
        return;
    stopping_ = true;
    // Windows has no polite request to a console program without a console
    // of our own: the grace time only delays the end, as SIGTERM's would.
    Impl* impl = impl_.get();
    impl_->graceTimer.Start(graceMs < 0 ? 0 : graceMs > 200 ? 200 : graceMs, [impl] {
        if (impl->job != nullptr)
            TerminateJobObject(impl->job, 4);
        else
            TerminateProcess(impl->process, 4);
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
