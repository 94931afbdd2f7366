/*
 * Takes the three folders from the Windows environment, converted from UTF-16 to UTF-8 and ended
 * with the separator; an unset or empty variable gives an empty string.
 */
#include "platform/win32_api.h"

#include <cstdlib>

#include "platform/config_folder.h"
#include "platform/path_delim.h"

static std::string WithDelim(std::string path) {
    if (path.back() != kPathDelim)
        path += kPathDelim;
    return path;
}

static std::string EnvFolder(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    if (!value || !*value)
        return {};
    // With length -1 the count includes the closing null, so a five-letter value gives 6 and is
    // resized to 5; 0 or 1 gives empty.
    const int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string path(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value, -1, path.data(), n, nullptr, nullptr);
    path.resize(static_cast<size_t>(n - 1));
    return WithDelim(path);
}

std::string UserConfigBase() {
    return EnvFolder(L"APPDATA");
}

std::string UserStateBase() {
    return EnvFolder(L"LOCALAPPDATA");
}

std::string UserHomeFolder() {
    return EnvFolder(L"USERPROFILE");
}
