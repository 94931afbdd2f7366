// The preferences file, "Preferences.ini" in the application folder: the
// section "Main" with the values in force and "Default" with the factory
// values that "Load Default" reads. Once loaded, each value lives in a
// control; these functions move them between the file and plain values.
#pragma once

#include <cstdint>
#include <string>

class TNewInifile;

inline constexpr const char* kPreferencesFile = "Preferences.ini";
inline constexpr const char* kMainSection = "Main";
inline constexpr const char* kDefaultSection = "Default";

// The values the settings dialog holds.
struct DialogPreferences {
    std::string outputPath;
    int32_t synMode = 0;
    bool autoOpenDir = true;
    bool autoExit = false;
    bool autoTurnOff = false;
    bool overwrite = true;
};

// Reads the dialog's values from "Main" or "Default". A missing "Output Path"
// is the application folder; a missing "Auto Open Dir" is on in "Main" and
// off in "Default".
DialogPreferences ReadDialogPreferences(const TNewInifile& ini, const std::string& section,
                                        const std::string& appDir);
// Writes the dialog's values into "Main" in the order the file keeps them:
// Output Path, Syn Mode, Auto Open Dir, Auto Exit, Auto Turn Off, Overwrite.
void WriteDialogPreferences(TNewInifile& ini, const DialogPreferences& prefs);

std::string ReadOutputPath(const TNewInifile& ini, const std::string& appDir);
int32_t ReadProfileIndex(const TNewInifile& ini);
// Everything at the main window's close: Profile, Output Path, then the
// dialog's values.
void WriteAllPreferences(TNewInifile& ini, int32_t profileIndex, const std::string& outputPath,
                         const DialogPreferences& dialog);
