// Power-off on Windows: enable the shutdown privilege, then ExitWindowsEx.
// No result is examined.
//
// Only power.h is included, never desktop.h: <windows.h> defines MessageBox
// (and others) as macros, which would rename DesktopServices::MessageBox in
// this file alone.
#include "platform/power.h"

#include "platform/win32_api.h"

static void EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return;
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &tp.Privileges[0].Luid);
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
