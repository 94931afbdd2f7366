#include <windows.h>

#include <cstdlib>

#include "platform/config_folder.h"
#include "platform/path_delim.h"

static std::string WithDelim(std::string path) {
    if (path.back() != kPathDelim)
        path += kPathDelim;
    return path;
}

std::string UserConfigBase() {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (!appData || !*appData)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, appData, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string path(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, appData, -1, path.data(), n, nullptr, nullptr);
    path.resize(static_cast<size_t>(n - 1));
    return WithDelim(path);
}
