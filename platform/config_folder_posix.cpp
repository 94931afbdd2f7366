/*
 * Finds the user's home, configuration and state folders on POSIX systems from the environment,
 * falling back to the account database for the home folder. The configuration and state folders
 * prefer an absolute XDG variable and otherwise build on UserHomeFolder, so a missing or relative
 * home leaves them empty too.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/config_folder.h"
#include "platform/path_delim.h"

// Expects a non-empty path; every caller checks for empty first.
static std::string WithDelim(std::string path) {
    if (path.back() != kPathDelim)
        path += kPathDelim;
    return path;
}

static std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string UserHomeFolder() {
    std::string home = Env("HOME");
    if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    }
    // HOME=/home/u gives "/home/u/", and from it "/home/u/.config/".
    if (home.empty() || home.front() != '/')
        return {};
    return WithDelim(home);
}

std::string UserConfigBase() {
    // Relative values are to be ignored, as the XDG rules say.
    const std::string xdg = Env("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg.front() == '/')
        return WithDelim(xdg);
    const std::string home = UserHomeFolder();
    if (home.empty())
        return {};
    return home + ".config/";
}

std::string UserStateBase() {
    const std::string xdg = Env("XDG_STATE_HOME");
    if (!xdg.empty() && xdg.front() == '/')
        return WithDelim(xdg);
    const std::string home = UserHomeFolder();
    if (home.empty())
        return {};
    return home + ".local/state/";
}
