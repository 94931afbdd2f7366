/*
 * Gathers what a program needs at start from one application folder: the configuration location,
 * the version text, the preferences in force and the profile list. The location is chosen first,
 * because the preferences path and the profile folders come from it. The version and preference
 * readers catch their own failures and leave a message in a ProgramSetup field, so the caller
 * still gets usable defaults.
 */
#include "prefs/program_setup.h"

#include <exception>
#include <memory>

#include "engine/paths.h"
#include "platform/config_folder.h"
#include "platform/file_system.h"
#include "prefs/newinifile.h"

namespace {

std::string ReadVersion(const std::string& appDir, std::string& problem) {
    try {
        auto ini = std::make_unique<TNewInifile>(appDir + kPreferencesFile);
        std::string version = ini->ReadString(kMainSection, "Version", kDefaultVersion);
        // The object was only read from, so nothing is written; the call releases it.
        SaveAndFree(ini);
        return version;
    } catch (const std::exception& e) {
        problem = e.what();
        return kDefaultVersion;
    }
}

}  // namespace

PreferencesInForce ReadPreferencesInForce(const std::string& path,
                                          const std::string& defaultOutputDir,
                                          const std::string& appDir, std::string& problem,
                                          std::string& damage, PreferencesInForce* asRead) {
    PreferencesInForce prefs;
    prefs.outputPath = defaultOutputDir;
    try {
        const PreferencesFileRead read = ReadPreferencesFile(path, defaultOutputDir);
        prefs = read.prefs;
        damage = read.damage;
    } catch (const std::exception& e) {
        problem = e.what();
        prefs = PreferencesInForce{};
        prefs.outputPath = defaultOutputDir;
    }
    // Takes the values before a relative Output Path is resolved, so they match what the file
    // holds.
    if (asRead)
        *asRead = prefs;
    prefs.outputPath = ResolveOutputPath(prefs.outputPath, appDir);
    return prefs;
}

ProgramSetup ReadProgramSetup(const std::string& appDir, const SetupOptions& options) {
    ProgramSetup s;
    s.appDir = AddBackslash(appDir);
    s.transcoderPath = s.appDir + kTranscoderFile;
    // An installed program's folder is never written, even by a user who
    // could (root): the marker decides before the permissions are tried.
    const bool appDirWritable =
        !options.appDirReadOnly && !IsSystemWideInstall(s.appDir) && DirectoryWritable(s.appDir);
    s.location = ChooseConfigLocation(s.appDir, appDirWritable, UserConfigBase(), UserHomeFolder());
    PrepareConfigLocation(s.location, s.appDir, s.locationProblem);
    s.versionText = ReadVersion(s.appDir, s.versionProblem);
    // Set before the optional read, so the default output folder holds even when the window reads
    // the preferences later.
    s.prefs.outputPath = s.location.defaultOutputDir;
    if (options.readPreferences)
        s.prefs = ReadPreferencesInForce(s.location.configDir + kPreferencesFile,
                                         s.location.defaultOutputDir, s.appDir,
                                         s.preferencesProblem, s.preferencesDamage);
    // Listed whether or not the preferences were read.
    s.catalogue = ListProfiles(s.location.profileFolders);
    return s;
}
