// Where the preferences and the profiles a user saves live. A writable
// application folder holds everything (portable use). An application folder
// that cannot be written (a system-wide install) sends them to the user's
// configuration folder, "Quillon" under the system's one; the profiles
// installed with the program are listed from the application folder as well.
#pragma once

#include <string>
#include <vector>

struct ConfigLocation {
    // The folder of Preferences.ini and of the Profiles folder that Save as
    // writes into; ends with the separator.
    std::string configDir;
    // The folders the profile catalogue is listed from, the user's own first
    // (its copy of a profile wins); each ends with the separator.
    std::vector<std::string> profileFolders;
    bool inAppDir = true;  // configDir is the application folder
    // The output folder in force until the user chooses one: the application
    // folder in portable use, else the user's home folder (an installed
    // program's folder cannot take outputs); ends with the separator.
    std::string defaultOutputDir;
};

// The file that marks an application folder as a system-wide install (the
// package puts it there): such a folder is never written, even by a user who
// could, so preferences stay per user and upgrades replace only the
// package's own files.
inline constexpr const char* kInstalledMarker = "quillon.installed";
bool IsSystemWideInstall(const std::string& appDir);

// `userConfigBase` is the system's configuration folder (UserConfigBase());
// when it is empty the application folder stays in use even if read-only.
// `userHome` (UserHomeFolder()) is the default output folder when the
// configuration leaves the application folder; empty keeps the application
// folder.
ConfigLocation ChooseConfigLocation(const std::string& appDir, bool appDirWritable,
                                    const std::string& userConfigBase,
                                    const std::string& userHome = {});

// Makes the user's configuration folder ready on first use: the folder and
// its Profiles folder are created, and Preferences.ini is copied from the
// application folder when the user has none yet. Nothing to do in the
// application folder. False, with a message naming the folder or file and
// the system's reason, when something cannot be made.
bool PrepareConfigLocation(const ConfigLocation& location, const std::string& appDir,
                           std::string& error);
