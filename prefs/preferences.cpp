#include "prefs/preferences.h"

#include "prefs/newinifile.h"

DialogPreferences ReadDialogPreferences(const TNewInifile& ini, const std::string& section,
                                        const std::string& appDir) {
    DialogPreferences p;
    p.outputPath = ini.ReadString(section, "Output Path", appDir);
    p.synMode = ini.ReadInteger(section, "Syn Mode", 0);
    p.autoOpenDir = ini.ReadBool(section, "Auto Open Dir", section == kMainSection);
    p.autoExit = ini.ReadBool(section, "Auto Exit", false);
    p.autoTurnOff = ini.ReadBool(section, "Auto Turn Off", false);
    p.overwrite = ini.ReadBool(section, "Overwrite", true);
    return p;
}

static void WriteDialogValues(TNewInifile& ini, const DialogPreferences& p) {
    ini.WriteInteger(kMainSection, "Syn Mode", p.synMode);
    ini.WriteBool(kMainSection, "Auto Open Dir", p.autoOpenDir);
    ini.WriteBool(kMainSection, "Auto Exit", p.autoExit);
    ini.WriteBool(kMainSection, "Auto Turn Off", p.autoTurnOff);
    ini.WriteBool(kMainSection, "Overwrite", p.overwrite);
}

void WriteDialogPreferences(TNewInifile& ini, const DialogPreferences& p) {
    ini.WriteString(kMainSection, "Output Path", p.outputPath);
    WriteDialogValues(ini, p);
}

std::string ReadOutputPath(const TNewInifile& ini, const std::string& appDir) {
    return ini.ReadString(kMainSection, "Output Path", appDir);
}

int32_t ReadProfileIndex(const TNewInifile& ini) {
    return ini.ReadInteger(kMainSection, "Profile", 0);
}

void WriteAllPreferences(TNewInifile& ini, int32_t profileIndex, const std::string& outputPath,
                         const DialogPreferences& dialog) {
    ini.WriteInteger(kMainSection, "Profile", profileIndex);
    ini.WriteString(kMainSection, "Output Path", outputPath);
    WriteDialogValues(ini, dialog);
}
