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
};

// `userConfigBase` is the system's configuration folder (UserConfigBase());
// when it is empty the application folder stays in use even if read-only.
ConfigLocation ChooseConfigLocation(const std::string& appDir, bool appDirWritable,
                                    const std::string& userConfigBase);

// Makes the user's configuration folder ready on first use: the folder and
// its Profiles folder are created, and Preferences.ini is copied from the
// application folder when the user has none yet. Nothing to do in the
// application folder. False, with a message naming the folder or file and
// the system's reason, when something cannot be made.
bool PrepareConfigLocation(const ConfigLocation& location, const std::string& appDir,
                           std::string& error);
