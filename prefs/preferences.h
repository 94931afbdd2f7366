// The preferences file, "Preferences.ini" in the configuration folder: the
// section "Main" with the values in force and "Default" with the factory
// values that "Load Default" reads.
//
// At run time the preferences live in one PreferencesInForce, owned by the
// main window: its output-path edit and profile list keep it current, the
// settings dialog shows it when opened and writes it on OK, the run and the
// completion actions read it. The file is read into it when the main window
// is first shown and written from it when the main window closes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/segments.h"

class TNewInifile;

inline constexpr const char* kPreferencesFile = "Preferences.ini";
inline constexpr const char* kMainSection = "Main";
inline constexpr const char* kDefaultSection = "Default";

struct PreferencesInForce {
    // "Output Path": the output folder of a run, as typed.
    std::string outputPath;
    // "Syn Mode": 0 "Auto", 1 "Force Mode", 2 "Progressive Mode"; stored
    // and shown, read by nothing else.
    int32_t synMode = 0;
    // The completion actions: "Auto Open Dir", "Auto Exit", "Auto Turn Off".
    bool autoOpenDir = true;
    bool autoExit = false;
    bool autoTurnOff = false;
    // "Overwrite": an output whose name is taken is overwritten; false gives
    // the new output an indexed name instead ("Not overwrite (Rename ...").
    bool overwrite = true;
    // "Simultaneous Conversions": how many tasks of a run convert at once,
    // 1 to 16; a value outside that range reads as its nearest end, one that
    // is not a number as 1.
    int32_t simultaneous = 1;
    // "Hardware Sessions": of those, how many may use one hardware encoder
    // (NVENC, Quick Sync, VA-API) at once; a device takes few sessions.
    // 1 to 16, read as "Simultaneous Conversions" is.
    int32_t hardwareSessions = 1;
    // "Keep Task List": the task list comes back at the next start after a
    // normal close too (after a close that was not normal it is offered
    // whatever this says).
    bool keepTaskList = false;
    // "Segment Length": a long task is cut into pieces of this many seconds
    // converted at once and joined; 0 ("Off", the default, so that files
    // of earlier versions keep converting whole) converts every task
    // whole; -1 is "Auto" (engine/segments.h).
    int32_t segmentLength = 0;
    // The chosen profile: "Profile", its position in the profile list (-1
    // for none), and "Profile Name", its display name (empty for none). The
    // name decides at the next start; the position serves files without it.
    int32_t profileIndex = 0;
    std::string profileName;
};

// Everything "Main" holds. A missing "Output Path" is the application folder.
PreferencesInForce ReadPreferences(const TNewInifile& ini, const std::string& appDir);

inline constexpr int32_t kMaxSimultaneous = 16;
inline constexpr int32_t kSegmentLengthAuto = kSegmentAuto;
inline constexpr int32_t kMaxSegmentLength = 24 * 3600;
// A stored "Segment Length" as the run takes it: -1 Auto, a positive
// number of seconds (at most a day), anything else 0 (whole).
int32_t SegmentLengthSetting(int64_t stored);

// The values the settings dialog shows (output path, synchronisation mode,
// completion actions, overwrite, simultaneous conversions, keeping the task
// list) read from "Main" or "Default" into `prefs`;
// the profile is left as it is. A missing "Auto Open Dir" is on in "Main"
// and off in "Default".
void ReadDialogPreferences(const TNewInifile& ini, const std::string& section,
                           const std::string& appDir, PreferencesInForce& prefs);

// The settings dialog's OK: into "Main", in this order, Output Path, Syn
// Mode, Auto Open Dir, Auto Exit, Auto Turn Off, Overwrite, Simultaneous
// Conversions, Keep Task List, Segment Length.
void WriteDialogPreferences(TNewInifile& ini, const PreferencesInForce& prefs);

// The main window's close: Profile Name, Profile, Output Path, then the
// dialog's values as above. A file written from nothing thus keeps the keys
// of earlier versions in their order, with Profile Name last. A name holding
// "=" is stored empty: the substring match of key lookups could take it for
// another key's line.
void WritePreferences(TNewInifile& ini, const PreferencesInForce& prefs);

// Why a preferences file is damaged, as a message's end; empty when it is
// sound. Damaged means: not text (a NUL byte, a UTF-16 or UTF-32 byte-order
// mark, byte sequences UTF-8 does not allow: NotTextReason), or no "[Main]"
// section while the file holds more than blanks and line breaks. A missing
// or empty file is sound (everything takes its default).
std::string PreferencesDamage(const TNewInifile& ini);

// What reading the preferences file gave.
struct PreferencesFileRead {
    // In force: the file's values; the defaults (ReadPreferences of nothing)
    // when it is damaged. A window keeps these as read, to write back only
    // what it changed (SavePreferencesFile).
    PreferencesInForce prefs;
    // Empty when the file is sound; otherwise a message naming the file,
    // what is wrong with it and what is used instead.
    std::string damage;
};

// Reads the preferences file at `path`; a missing "Output Path" is
// `defaultOutputDir`. Throws IniFileError when an existing file cannot be
// read at all.
PreferencesFileRead ReadPreferencesFile(const std::string& path,
                                        const std::string& defaultOutputDir);

// Why a program run from a terminal must not convert with damaged
// preferences, or empty when it may: nothing is damaged (`damage` empty,
// from PreferencesFileRead), or its options name both what the file would
// have given, the profile and the output folder.
std::string DamagedPreferencesRefusal(const std::string& damage, bool profileGiven,
                                      bool outputGiven);

// The keys of "Main" whose values differ between `read` (what the window read
// from the file) and `now`, in WritePreferences' order; "Profile Name" and
// "Profile" go together.
void WriteChangedPreferences(TNewInifile& ini, const PreferencesInForce& read,
                             const PreferencesInForce& now);
// The same for the settings dialog's values (WriteDialogPreferences).
void WriteChangedDialogPreferences(TNewInifile& ini, const PreferencesInForce& before,
                                   const PreferencesInForce& next);

// Saves what changed between `read` and `now` over the preferences file as it
// is on disk now, so that two windows never undo each other's changes: only
// the keys this one changed are written, and a key changed by both keeps the
// last save. A damaged file is first kept aside (KeepDamagedFile), never
// written into, and a whole new file is written, as it is when there is no
// file or no "Main" section yet. Throws IniFileError ("Cannot create file
// ...") when the file cannot be written or kept aside.
void SavePreferencesFile(const std::string& path, const PreferencesInForce& read,
                         const PreferencesInForce& now);
// The same for the settings dialog's OK: the dialog's keys that differ
// between `before` (in force when the dialog opened) and `next`.
void SaveDialogPreferencesFile(const std::string& path, const PreferencesInForce& before,
                               const PreferencesInForce& next);

// The name a damaged file is kept under: "<path>.damaged", or when that is
// taken "<path>.damaged.2", ".3", ...
std::string DamagedFileName(const std::string& path,
                            const std::function<bool(const std::string&)>& taken);
// Renames a damaged file to DamagedFileName; its new name in `kept`. False
// with the system's reason when it cannot.
bool KeepDamagedFile(const std::string& path, std::string& kept, std::string& error);

// The position in `names` (the profile list) that the preferences choose: the
// entry named "Profile Name" when it is there, otherwise the "Profile"
// position when it is inside the list, otherwise -1 (nothing chosen).
int ChooseProfile(const PreferencesInForce& prefs, const std::vector<std::string>& names);
