// What both programs, the window and quillon-cli, read when they start, so
// that both choose the same configuration folder, preferences, profiles and
// output folder from one application folder.
//
// Nothing here shows anything: what went wrong comes back as messages, and
// each program tells them its own way (a message box, a line on standard
// error). The program goes on with what could be read.
#pragma once

#include <string>
#include <vector>

#include "prefs/config_location.h"
#include "prefs/preferences.h"
#include "profiles/catalogue.h"

// The transcoder in the application folder.
inline constexpr const char* kTranscoderFile = "wmaspi.dll";
// The version when the application folder's Preferences.ini names none.
inline constexpr const char* kDefaultVersion = "2.0";

struct SetupOptions {
    // Takes the application folder for one that cannot be written, whatever
    // its permissions say (for tests, which may run as root).
    bool appDirReadOnly = false;
    // False leaves `prefs` at the defaults: the window reads the preferences
    // at its first showing (ReadPreferencesInForce).
    bool readPreferences = true;
};

struct ProgramSetup {
    std::string appDir;          // the application folder, ending with the separator
    std::string transcoderPath;  // appDir + kTranscoderFile
    // Where the preferences and saved profiles live: the application folder
    // when it can be written and holds no kInstalledMarker, else the user's
    // configuration folder (made ready on the first start).
    ConfigLocation location;
    // The preferences in force: the configuration folder's Preferences.ini,
    // or the defaults with location.defaultOutputDir as the output folder.
    PreferencesInForce prefs;
    std::vector<ProfileEntry> catalogue;  // ListProfiles(location.profileFolders)
    // "Version" of the application folder's own Preferences.ini (it belongs
    // to the installed program, wherever the preferences live).
    std::string versionText = kDefaultVersion;

    // Messages for the user; empty when all went well.
    std::string locationProblem;     // the configuration folder could not be made ready
    std::string versionProblem;      // the application folder's Preferences.ini cannot be read
    std::string preferencesProblem;  // the preferences cannot be read: the defaults are in force
    std::string preferencesDamage;   // the preferences file is damaged: the defaults are in force
};

ProgramSetup ReadProgramSetup(const std::string& appDir, const SetupOptions& options = {});

// The preferences in force read from the Preferences.ini at `path`: a
// missing "Output Path" is `defaultOutputDir`, a relative one is taken inside
// `appDir`. A file that cannot be read gives the defaults (with
// `defaultOutputDir`) and its message in `problem`; a damaged one (not text,
// or no "Main" section) the defaults and its message in `damage`. `asRead`,
// when given, gets the values as the file gave them, for a later save of
// only what changed (SavePreferencesFile).
PreferencesInForce ReadPreferencesInForce(const std::string& path,
                                          const std::string& defaultOutputDir,
                                          const std::string& appDir, std::string& problem,
                                          std::string& damage,
                                          PreferencesInForce* asRead = nullptr);
