// The child process on Windows: an anonymous pipe and CreateProcess.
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
#include <string>
#include <vector>

#include "platform/child_process.h"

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

int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// How long Read sleeps between two looks at the pipe.
constexpr int kReadSliceMs = 10;

}  // namespace

struct ChildProcess::Impl {
    HANDLE process = nullptr;  // open until the child's end is collected
    HANDLE readEnd = nullptr;
    DWORD pid = 0;
    bool started = false;

    // Collects the end of a child that has ended.
    ChildExit Collect() {
        ChildExit e;
        DWORD code = 0;
        e.kind = ChildExit::Kind::Exited;
        e.code = GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
        CloseH(process);
        return e;
    }
};

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess() {
    if (impl_->process != nullptr)
        Terminate();
    CloseH(impl_->readEnd);
}

bool ChildProcess::Started() const {
    return impl_->started;
}

long ChildProcess::Pid() const {
    return impl_->started ? static_cast<long>(impl_->pid) : -1;
}

bool ChildProcess::Start(const std::string& program, const std::string& commandLine,
                         std::string& error) {
    // A second start ends what the first one left.
    if (impl_->process != nullptr)
        Terminate();
    CloseH(impl_->readEnd);
    impl_->started = false;
    impl_->pid = 0;
    exit_ = ChildExit{};
    pipeFailed_ = false;

    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof(sa);
    sa.lpSecurityDescriptor = nullptr;
    sa.bInheritHandle = TRUE;

    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
        pipeFailed_ = true;
        error = "pipe: " + ErrorText(GetLastError());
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
        error = "start: " + ErrorText(err);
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
    DWORD flags = CREATE_NO_WINDOW;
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
    CloseH(nul);
    if (!ok) {
        CloseH(readEnd);
        error = "start: " + ErrorText(err);
        return false;
    }
    CloseHandle(pi.hThread);

    impl_->process = pi.hProcess;
    impl_->pid = pi.dwProcessId;
    impl_->readEnd = readEnd;
    impl_->started = true;
    exit_.kind = ChildExit::Kind::Running;
    exit_.code = 0;
    return true;
}

ChildProcess::ReadResult ChildProcess::Read(char* buf, size_t capacity, size_t& got,
                                            int timeoutMs) {
    got = 0;
    if (impl_->readEnd == nullptr)
        return ReadResult::End;
    const bool forever = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    while (true) {
        DWORD avail = 0;
        if (!PeekNamedPipe(impl_->readEnd, nullptr, 0, nullptr, &avail, nullptr)) {
            // ERROR_BROKEN_PIPE: every writer has closed the pipe and it is empty.
            CloseH(impl_->readEnd);
            return ReadResult::End;
        }
        if (avail > 0) {
            if (capacity == 0)
                return ReadResult::Data;  // ready, but no room asked for
            DWORD want = capacity < avail ? static_cast<DWORD>(capacity) : avail;
            DWORD n = 0;
            if (!ReadFile(impl_->readEnd, buf, want, &n, nullptr) || n == 0) {
                CloseH(impl_->readEnd);
                return ReadResult::End;
            }
            got = n;
            return ReadResult::Data;
        }
        int left = forever ? kReadSliceMs : MsLeft(deadline);
        if (left <= 0)
            return ReadResult::Timeout;
        Sleep(static_cast<DWORD>(left < kReadSliceMs ? left : kReadSliceMs));
    }
}

void ChildProcess::Terminate(int /*graceMs*/) {
    if (impl_->process == nullptr)
        return;
    // Exit code 4 marks a child the program ended; a child that has already
    // ended keeps its own code.
    TerminateProcess(impl_->process, 4);
    WaitForSingleObject(impl_->process, INFINITE);
    exit_ = impl_->Collect();
}

ChildExit ChildProcess::Wait(int timeoutMs) {
    if (impl_->process == nullptr)
        return exit_;
    DWORD ms = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    DWORD r = WaitForSingleObject(impl_->process, ms);
    if (r == WAIT_OBJECT_0) {
        exit_ = impl_->Collect();
    } else {
        exit_.kind = ChildExit::Kind::Running;
        exit_.code = 0;
    }
    return exit_;
}
