/*
 * The Windows half of process identity: the host name in UTF-8, the process number and its
 * creation time. StateOf opens the process by its number. A refused open counts as running, and
 * any other failure as gone. A signalled handle means it has ended. Otherwise the creation times
 * are compared, and an unreadable one counts as running.
 */
#include <string>

#include "platform/process_identity.h"
#include "platform/win32_api.h"

namespace {

std::string HostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size))
        return {};
    // On success `size` holds the name's length without its terminator, so this call yields the
    // UTF-8 byte count with no terminator.
    const int n = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), nullptr, 0,
                                      nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), text.data(), n, nullptr,
                        nullptr);
    return text;
}

// The process's creation time; 0 when it cannot be read.
unsigned long long StartOf(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    // Both FILETIME halves are joined into one 64-bit count, which StateOf compares whole.
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) |
           created.dwLowDateTime;
}

}  // namespace

ProcessIdentity CurrentProcess() {
    ProcessIdentity p;
    p.host = HostName();
    p.pid = static_cast<long long>(GetCurrentProcessId());
    p.start = StartOf(GetCurrentProcess());
    return p;
}

ProcessState StateOf(const ProcessIdentity& process) {
    if (process.host != HostName())
        return ProcessState::Unknown;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                           static_cast<DWORD>(process.pid));
    if (h == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED ? ProcessState::Running : ProcessState::Gone;
    const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    const unsigned long long start = StartOf(h);
    CloseHandle(h);
    if (ended)
        return ProcessState::Gone;
    return start == 0 || start == process.start ? ProcessState::Running : ProcessState::Gone;
}
