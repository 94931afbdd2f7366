// Power-off on Windows: enable the shutdown privilege, then ExitWindowsEx.
// No result is examined.
#include <windows.h>

#include "platform/desktop.h"

static void EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return;
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    LookupPrivilegeValueA("", "SeShutdownPrivilege", &tp.Privileges[0].Luid);
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    TOKEN_PRIVILEGES previous{};
    DWORD returned = 0;
    AdjustTokenPrivileges(token, FALSE, &tp, sizeof previous, &previous, &returned);
    CloseHandle(token);
}

void SystemPowerOff() {
    EnableShutdownPrivilege();
    ExitWindowsEx(EWX_POWEROFF, 0);
}
