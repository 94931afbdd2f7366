#include "prefs/preferences.h"

#include <algorithm>

#include "prefs/newinifile.h"

PreferencesInForce ReadPreferences(const TNewInifile& ini, const std::string& appDir) {
    PreferencesInForce p;
    ReadDialogPreferences(ini, kMainSection, appDir, p);
    p.profileIndex = ini.ReadInteger(kMainSection, "Profile", 0);
    p.profileName = ini.ReadString(kMainSection, "Profile Name", "");
    return p;
}

void ReadDialogPreferences(const TNewInifile& ini, const std::string& section,
                           const std::string& appDir, PreferencesInForce& p) {
    p.outputPath = ini.ReadString(section, "Output Path", appDir);
    p.synMode = ini.ReadInteger(section, "Syn Mode", 0);
    p.autoOpenDir = ini.ReadBool(section, "Auto Open Dir", section == kMainSection);
    p.autoExit = ini.ReadBool(section, "Auto Exit", false);
    p.autoTurnOff = ini.ReadBool(section, "Auto Turn Off", false);
    p.overwrite = ini.ReadBool(section, "Overwrite", true);
    p.simultaneous =
        std::clamp<int32_t>(ini.ReadInteger(section, "Simultaneous Conversions", 1), 1, kMaxSimultaneous);
    p.keepTaskList = ini.ReadBool(section, "Keep Task List", false);
}

static void WriteDialogValues(TNewInifile& ini, const PreferencesInForce& p) {
    ini.WriteInteger(kMainSection, "Syn Mode", p.synMode);
    ini.WriteBool(kMainSection, "Auto Open Dir", p.autoOpenDir);
    ini.WriteBool(kMainSection, "Auto Exit", p.autoExit);
    ini.WriteBool(kMainSection, "Auto Turn Off", p.autoTurnOff);
    ini.WriteBool(kMainSection, "Overwrite", p.overwrite);
    ini.WriteInteger(kMainSection, "Simultaneous Conversions", p.simultaneous);
    ini.WriteBool(kMainSection, "Keep Task List", p.keepTaskList);
}

void WriteDialogPreferences(TNewInifile& ini, const PreferencesInForce& p) {
    ini.WriteString(kMainSection, "Output Path", p.outputPath);
    WriteDialogValues(ini, p);
}

void WritePreferences(TNewInifile& ini, const PreferencesInForce& p) {
    const bool storable = p.profileName.find('=') == std::string::npos;
    ini.WriteString(kMainSection, "Profile Name", storable ? p.profileName : "");
    ini.WriteInteger(kMainSection, "Profile", p.profileIndex);
    ini.WriteString(kMainSection, "Output Path", p.outputPath);
    WriteDialogValues(ini, p);
}

int ChooseProfile(const PreferencesInForce& p, const std::vector<std::string>& names) {
    if (!p.profileName.empty()) {
        const auto it = std::find(names.begin(), names.end(), p.profileName);
        if (it != names.end())
            return static_cast<int>(it - names.begin());
    }
    if (p.profileIndex >= 0 && p.profileIndex < static_cast<int32_t>(names.size()))
        return p.profileIndex;
    return -1;
}
