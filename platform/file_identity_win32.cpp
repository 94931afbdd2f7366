/*
 * Finds a path's identity on Windows by opening it with no access rights and reading the volume
 * serial number and file index from the handle; the UTF-8 path is first converted to wide text.
 */
#include <string>

#include "platform/file_system.h"
#include "platform/win32_api.h"

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty())
        return {};
    // The first call, given no buffer, returns the number of wide characters needed; the second
    // fills a string of that length.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

}  // namespace

bool IdentityOf(const std::string& path, FileIdentity& identity) {
    if (path.empty())
        return false;
    // Opened for no access at all: only its attributes are read. A folder
    // needs FILE_FLAG_BACKUP_SEMANTICS to be opened.
    HANDLE h = CreateFileW(Wide(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok)
        return false;
    identity.device = info.dwVolumeSerialNumber;
    // The file index comes in two 32-bit halves, joined high then low into one 64-bit number.
    identity.file = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}
