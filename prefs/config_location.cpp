/*
 * Decides where the preferences and saved profiles live, and makes that folder ready on first use.
 * ChooseConfigLocation only computes a ConfigLocation from its inputs and touches no file;
 * PrepareConfigLocation takes that result and creates or copies what the user's folder lacks.
 */
#include "prefs/config_location.h"

#include "engine/paths.h"
#include "platform/file_system.h"
#include "platform/path_delim.h"
#include "prefs/preferences.h"

namespace {

// `dir` must end with the separator, as appDir and configDir do here, and the result ends with one
// too: "dir/" gives "dir/Profiles/".
std::string ProfilesOf(const std::string& dir) {
    return dir + "Profiles" + kPathDelim;
}

}  // namespace

bool IsSystemWideInstall(const std::string& appDir) {
    return FileExists(appDir + kInstalledMarker);
}

ConfigLocation ChooseConfigLocation(const std::string& appDir, bool appDirWritable,
                                    const std::string& userConfigBase,
                                    const std::string& userHome) {
    ConfigLocation l;
    l.defaultOutputDir = appDir;
    // Either case keeps everything in the application folder: inAppDir keeps its default true, and
    // the catalogue is the single application Profiles folder.
    if (appDirWritable || userConfigBase.empty()) {
        l.configDir = appDir;
        l.profileFolders = {ProfilesOf(appDir)};
        return l;
    }
    l.inAppDir = false;
    // An empty home leaves the application folder set above as the output default.
    if (!userHome.empty())
        l.defaultOutputDir = AddBackslash(userHome);
    l.configDir = AddBackslash(userConfigBase + "Quillon");
    l.profileFolders = {ProfilesOf(l.configDir), ProfilesOf(appDir)};
    return l;
}

bool PrepareConfigLocation(const ConfigLocation& location, const std::string& appDir,
                           std::string& error) {
    // The application folder is used as it is: nothing is created or copied there.
    if (location.inAppDir)
        return true;
    const std::string profiles = ProfilesOf(location.configDir);
    std::string reason;
    // One call makes the Profiles folder and, with it, configDir itself.
    if (!MakeDirectories(profiles, reason)) {
        error = "The folder \"" + profiles + "\" cannot be created. " + reason;
        return false;
    }
    const std::string prefs = location.configDir + kPreferencesFile;
    const std::string shipped = appDir + kPreferencesFile;
    // An existing user file is never overwritten, and a missing shipped file leaves the user with
    // none; both count as success.
    if (FileExists(prefs) || !FileExists(shipped))
        return true;
    // The content is copied, not the file: an installed file may be
    // read-only, and the user's copy must take the user's changes.
    std::string content;
    if (!ReadWholeFile(shipped, content, reason)) {
        error = "The file \"" + shipped + "\" cannot be read. " + reason;
        return false;
    }
    if (!ReplaceFileContent(prefs, content, reason)) {
        error = "The file \"" + prefs + "\" cannot be created. " + reason;
        return false;
    }
    return true;
}
