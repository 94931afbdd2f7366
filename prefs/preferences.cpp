/*
 * Maps the preferences file's "Main" section onto PreferencesInForce and back. Reading goes
 * through ReadPreferencesFile, which checks the file with PreferencesDamage first and takes the
 * defaults when it is damaged. Writing has two forms: a full write of every key, for a file that
 * has no "Main" section yet, and a write of only the keys whose values differ between two
 * PreferencesInForce, so that keys changed by another writer stay as they are. The save functions
 * open the file through OpenForChanges, which renames a damaged file aside before anything is
 * written. They end with SaveAndFree, which writes nothing when the lines are unchanged.
 */
#include "prefs/preferences.h"

#include <algorithm>
#include <memory>

#include "engine/paths.h"
#include "engine/text_util.h"
#include "platform/file_system.h"
#include "prefs/newinifile.h"

PreferencesInForce ReadPreferences(const TNewInifile& ini, const std::string& appDir) {
    PreferencesInForce p;
    ReadDialogPreferences(ini, kMainSection, appDir, p);
    // Position 0 and an empty name are the defaults, so for a file without either key
    // ChooseProfile picks the first list entry when the list is not empty.
    p.profileIndex = ini.ReadInteger(kMainSection, "Profile", 0);
    p.profileName = ini.ReadString(kMainSection, "Profile Name", "");
    return p;
}

void ReadDialogPreferences(const TNewInifile& ini, const std::string& section,
                           const std::string& appDir, PreferencesInForce& p) {
    p.outputPath = ini.ReadString(section, "Output Path", appDir);
    p.synMode = ini.ReadInteger(section, "Syn Mode", 0);
    // The default depends on the section: true when reading exactly "Main" (case included), false
    // for "Default" or any other name.
    p.autoOpenDir = ini.ReadBool(section, "Auto Open Dir", section == kMainSection);
    p.autoExit = ini.ReadBool(section, "Auto Exit", false);
    p.autoTurnOff = ini.ReadBool(section, "Auto Turn Off", false);
    p.overwrite = ini.ReadBool(section, "Overwrite", true);
    // A value that is not a number, or one beyond 32 bits, reads as the default 1; the clamp pulls
    // other numbers to the nearest end, so 0 or -3 gives 1 and 40 gives 16.
    p.simultaneous =
        std::clamp<int32_t>(ini.ReadInteger(section, "Simultaneous Conversions", 1), 1, kMaxSimultaneous);
    p.hardwareSessions =
        std::clamp<int32_t>(ini.ReadInteger(section, "Hardware Sessions", 1), 1, kMaxSimultaneous);
    p.keepTaskList = ini.ReadBool(section, "Keep Task List", false);
    p.segmentLength = SegmentLengthSetting(ini.ReadInteger(section, "Segment Length", 0));
}

int32_t SegmentLengthSetting(int64_t stored) {
    // Auto is tested first: if its value were zero or negative, the next test would turn it into
    // 0.
    if (stored == kSegmentLengthAuto)
        return kSegmentLengthAuto;
    if (stored <= 0)
        return 0;
    // Capped at a day: 100000 gives 86400, and 3600 stays 3600.
    return static_cast<int32_t>(std::min<int64_t>(stored, kMaxSegmentLength));
}

// All keys go into "Main", whatever section they were read from. A key not yet in the section goes
// right below its header, so keys written into a new section end up in reverse order: the last one
// written is topmost and the earliest is lowest.
static void WriteDialogValues(TNewInifile& ini, const PreferencesInForce& p) {
    ini.WriteInteger(kMainSection, "Syn Mode", p.synMode);
    ini.WriteBool(kMainSection, "Auto Open Dir", p.autoOpenDir);
    ini.WriteBool(kMainSection, "Auto Exit", p.autoExit);
    ini.WriteBool(kMainSection, "Auto Turn Off", p.autoTurnOff);
    ini.WriteBool(kMainSection, "Overwrite", p.overwrite);
    ini.WriteInteger(kMainSection, "Simultaneous Conversions", p.simultaneous);
    // Only a value the user set: a file that never had the key stays as it was.
    if (p.hardwareSessions != 1 || !ini.ReadString(kMainSection, "Hardware Sessions", "").empty())
        ini.WriteInteger(kMainSection, "Hardware Sessions", p.hardwareSessions);
    ini.WriteBool(kMainSection, "Keep Task List", p.keepTaskList);
    ini.WriteInteger(kMainSection, "Segment Length", p.segmentLength);
}

void WriteDialogPreferences(TNewInifile& ini, const PreferencesInForce& p) {
    // Written before the other keys, so in a section built from nothing it lands below them.
    ini.WriteString(kMainSection, "Output Path", p.outputPath);
    WriteDialogValues(ini, p);
}

void WritePreferences(TNewInifile& ini, const PreferencesInForce& p) {
    // A name stored empty leaves the choice at the next start to "Profile", because ChooseProfile
    // skips an empty name.
    const bool storable = p.profileName.find('=') == std::string::npos;
    ini.WriteString(kMainSection, "Profile Name", storable ? p.profileName : "");
    ini.WriteInteger(kMainSection, "Profile", p.profileIndex);
    ini.WriteString(kMainSection, "Output Path", p.outputPath);
    WriteDialogValues(ini, p);
}

int ChooseProfile(const PreferencesInForce& p, const std::vector<std::string>& names) {
    // The name wins over the position: for names {"A", "B"}, name "B" with position 0 gives 1. The
    // match is exact and case-sensitive, and among duplicates the first one wins.
    if (!p.profileName.empty()) {
        const auto it = std::find(names.begin(), names.end(), p.profileName);
        if (it != names.end())
            return static_cast<int>(it - names.begin());
    }
    // Position 5 in a list of 2 gives -1, and so does a stored -1; any position gives -1 for an
    // empty list.
    if (p.profileIndex >= 0 && p.profileIndex < static_cast<int32_t>(names.size()))
        return p.profileIndex;
    return -1;
}

std::string PreferencesDamage(const TNewInifile& ini) {
    // Not-text reasons come first, so a binary file is reported as not text rather than for a
    // missing section.
    if (!ini.NotText().empty())
        return ini.NotText();
    // Stays true only while every line is spaces and tabs; an empty or missing file has no lines
    // and stays true.
    bool blank = true;
    for (const std::string& line : ini.Lines())
        blank = blank && line.find_first_not_of(" \t") == std::string::npos;
    bool hasMain = false;
    const std::string header = "[" + std::string(kMainSection) + "]";
    // A line holding the header anywhere counts, as FindNoCase finds it.
    for (const std::string& line : ini.Lines())
        hasMain = hasMain || FindNoCase(line, header) != std::string::npos;
    if (!blank && !hasMain)
        return "it has no [Main] section";
    return {};
}

PreferencesFileRead ReadPreferencesFile(const std::string& path,
                                        const std::string& defaultOutputDir) {
    // The constructor throws IniFileError for an existing file that cannot be read; this function
    // lets it propagate.
    const TNewInifile ini(path);
    PreferencesFileRead read;
    const std::string damage = PreferencesDamage(ini);
    if (damage.empty()) {
        read.prefs = ReadPreferences(ini, defaultOutputDir);
        return read;
    }
    // The damaged file's lines are never used: ReadPreferences runs on a separate object instead.
    read.prefs = ReadPreferences(TNewInifile(""), defaultOutputDir);
    // The kept-aside name is worked out now, from the files present at this moment, so the message
    // can name it before any save.
    read.damage = "The preferences file \"" + path + "\" is damaged: " + damage +
                  ". The default preferences are used; when preferences are saved, the damaged "
                  "file is kept as \"" +
                  ExtractFileName(DamagedFileName(path, PathExists)) + "\".";
    return read;
}

namespace {

// Covers every dialog value except Output Path; the profile fields are no dialog values.
bool SameDialogValues(const PreferencesInForce& a, const PreferencesInForce& b) {
    return a.synMode == b.synMode && a.autoOpenDir == b.autoOpenDir && a.autoExit == b.autoExit &&
           a.autoTurnOff == b.autoTurnOff && a.overwrite == b.overwrite &&
           a.simultaneous == b.simultaneous && a.hardwareSessions == b.hardwareSessions &&
           a.keepTaskList == b.keepTaskList && a.segmentLength == b.segmentLength;
}

// Writes each dialog key whose value differs, using `b`'s value. An equal key is not touched, so a
// value another writer saved there stays. Hardware Sessions needs no guard here, because it is
// written only when it changed.
void WriteChangedDialogValues(TNewInifile& ini, const PreferencesInForce& a,
                              const PreferencesInForce& b) {
    if (a.synMode != b.synMode)
        ini.WriteInteger(kMainSection, "Syn Mode", b.synMode);
    if (a.autoOpenDir != b.autoOpenDir)
        ini.WriteBool(kMainSection, "Auto Open Dir", b.autoOpenDir);
    if (a.autoExit != b.autoExit)
        ini.WriteBool(kMainSection, "Auto Exit", b.autoExit);
    if (a.autoTurnOff != b.autoTurnOff)
        ini.WriteBool(kMainSection, "Auto Turn Off", b.autoTurnOff);
    if (a.overwrite != b.overwrite)
        ini.WriteBool(kMainSection, "Overwrite", b.overwrite);
    if (a.simultaneous != b.simultaneous)
        ini.WriteInteger(kMainSection, "Simultaneous Conversions", b.simultaneous);
    if (a.hardwareSessions != b.hardwareSessions)
        ini.WriteInteger(kMainSection, "Hardware Sessions", b.hardwareSessions);
    if (a.keepTaskList != b.keepTaskList)
        ini.WriteBool(kMainSection, "Keep Task List", b.keepTaskList);
    if (a.segmentLength != b.segmentLength)
        ini.WriteInteger(kMainSection, "Segment Length", b.segmentLength);
}

// The file at `path` ready to take changes: a damaged one kept aside first
// (the object then starts empty, as for a missing file).
std::unique_ptr<TNewInifile> OpenForChanges(const std::string& path) {
    // Throws IniFileError when an existing file cannot be read, before anything is renamed.
    auto ini = std::make_unique<TNewInifile>(path);
    if (PreferencesDamage(*ini).empty())
        return ini;
    std::string kept, error;
    // The kept name is not needed here; only the failure reason goes into the error, and nothing
    // is written.
    if (!KeepDamagedFile(path, kept, error))
        throw IniFileError("Cannot create file \"" + path +
                           "\". The damaged file cannot be kept "
                           "aside: " +
                           error);
    // After the rename no file is left at `path`, so this object starts empty and HasMain is false
    // for it, which makes the caller write every key.
    return std::make_unique<TNewInifile>(path);
}

// The same header test as PreferencesDamage, without the blank check: a blank file has no "Main".
bool HasMain(const TNewInifile& ini) {
    const std::string header = "[" + std::string(kMainSection) + "]";
    for (const std::string& line : ini.Lines())
        if (FindNoCase(line, header) != std::string::npos)
            return true;
    return false;
}

}  // namespace

void WriteChangedPreferences(TNewInifile& ini, const PreferencesInForce& read,
                             const PreferencesInForce& now) {
    // Name and position are written as a pair when either one changed: name "X" moving from
    // position 2 to 3 writes both, so the file holds them from one save.
    if (read.profileName != now.profileName || read.profileIndex != now.profileIndex) {
        const bool storable = now.profileName.find('=') == std::string::npos;
        ini.WriteString(kMainSection, "Profile Name", storable ? now.profileName : "");
        ini.WriteInteger(kMainSection, "Profile", now.profileIndex);
    }
    if (read.outputPath != now.outputPath)
        ini.WriteString(kMainSection, "Output Path", now.outputPath);
    WriteChangedDialogValues(ini, read, now);
}

void WriteChangedDialogPreferences(TNewInifile& ini, const PreferencesInForce& before,
                                   const PreferencesInForce& next) {
    // The only non-dialog field here; the profile is left to WriteChangedPreferences.
    if (before.outputPath != next.outputPath)
        ini.WriteString(kMainSection, "Output Path", next.outputPath);
    if (!SameDialogValues(before, next))
        WriteChangedDialogValues(ini, before, next);
}

void SavePreferencesFile(const std::string& path, const PreferencesInForce& read,
                         const PreferencesInForce& now) {
    std::unique_ptr<TNewInifile> ini = OpenForChanges(path);
    // A blank file, or one just renamed aside, has no "Main"; writing only the changed keys would
    // leave a partial section, so it gets the full write.
    if (HasMain(*ini))
        WriteChangedPreferences(*ini, read, now);
    else
        WritePreferences(*ini, now);  // a file from nothing holds every key
    // Writes only when the lines changed, so a save with nothing changed leaves the file and its
    // date untouched; a save error propagates after the object is released.
    SaveAndFree(ini);
}

void SaveDialogPreferencesFile(const std::string& path, const PreferencesInForce& before,
                               const PreferencesInForce& next) {
    std::unique_ptr<TNewInifile> ini = OpenForChanges(path);
    // The same choice as in SavePreferencesFile, but a new file gets only the dialog's keys, with
    // no Profile or Profile Name.
    if (HasMain(*ini))
        WriteChangedDialogPreferences(*ini, before, next);
    else
        WriteDialogPreferences(*ini, next);
    SaveAndFree(ini);
}

std::string DamagedFileName(const std::string& path,
                            const std::function<bool(const std::string&)>& taken) {
    // Candidates are tried in turn: with "<path>.damaged" and "<path>.damaged.2" taken, the result
    // is "<path>.damaged.3". Without a `taken` function, the first name is returned unchecked.
    std::string name = path + ".damaged";
    for (int k = 2; taken && taken(name); ++k)
        name = path + ".damaged." + IntToStr(k);
    return name;
}

bool KeepDamagedFile(const std::string& path, std::string& kept, std::string& error) {
    kept = DamagedFileName(path, PathExists);
    // `kept` holds the chosen name even when the rename fails.
    return RenameFile(path, kept, error);
}

std::string DamagedPreferencesRefusal(const std::string& damage, bool profileGiven,
                                      bool outputGiven) {
    // The damage message from ReadPreferencesFile ends with a full stop, so the hint follows it
    // after a space.
    if (damage.empty() || (profileGiven && outputGiven))
        return {};
    return damage +
           " Name the profile with --profile and the output folder with --output to "
           "convert without them.";
}
