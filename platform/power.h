// Powering the computer off through the system (logind on Linux, the Win32
// calls on Windows). Errors are not reported. Kept apart from desktop.h (which
// needs Qt) so that the system's own headers never meet the seam's names:
// <windows.h> defines MessageBox as a macro.
#pragma once

void SystemPowerOff();
