// Conversion profiles: INI files "*.apf" in the Profiles folder. A profile
// names its output type and lists parameters; each belongs to the Video, Audio
// or Advanced group, carries a transcoder switch and either a pick list of
// captions (one command-line value per caption) or a single free value.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TNewInifile;

// Items of a comma list: each item is ended by a ","; the text after the last
// "," is not an item. Items are not trimmed; empty and repeated items stay.
std::vector<std::string> SplitCommaList(std::string_view text);

// AppDir + "Profiles" + separator + display name + ".apf".
std::string ProfilePath(const std::string& appDir, const std::string& displayName);

enum class ParamGroup { None = 0, Video = 1, Audio = 2, Advanced = 3 };

struct ProfileParameter {
    std::string name;  // the section name: the key of the parameter's editor row
    int sort = -1;     // the stored Sort
    // The group in force: Sort 1, 2, 3, or the group of the parameter before
    // it in the walk; None when no earlier parameter had a group.
    ParamGroup group = ParamGroup::None;
    bool readOnly = false;
    bool isList = true;
    std::string caption;  // comma list for pick lists, the shown text for free values
    std::string value;    // comma list for pick lists, the read-only value for free values
    int index = 0;        // pick lists: the caption shown at load
    std::string cmd;      // the transcoder switch; empty adds nothing
};

// Reads "Main"/"Para" and every parameter with all its keys, in position
// order, applying the group rule. A damaged file (one holding a NUL byte,
// after which nothing was read) throws IniFileError naming it: its
// parameters cannot be known.
std::vector<ProfileParameter> WalkProfile(const TNewInifile& ini);
std::string ProfileType(const TNewInifile& ini);  // "Type" of "Main", "mp4" by default

// What an editor row shows right after the profile is loaded: the caption at
// Index for a pick list (the first caption when Index names none; empty when
// there are no captions), the whole Caption text for a free value.
std::string InitialShownValue(const ProfileParameter& p);

// The value an editor row shows, looked up by group and row name (letter case
// ignored); nothing when the editor has no such row.
using ShownValueLookup =
    std::function<std::optional<std::string>(ParamGroup group, const std::string& name)>;

// The switch text of a profile for the values shown: one piece per
// contributing parameter in position order, each " " + cmd + " " + value; a
// value "\" stands for a switch without argument. The values the user typed
// (a free value that is not read-only, a pick list's text that is none of
// its captions) are each one word of the command line (quoted by the rules
// of SplitCommandLine when they hold blanks or quotes); the profile's own
// values go as they are written. When a pick list shows a
// caption that has no value (its Value list is shorter), `problem` names the
// parameter and the result must not be used. Likewise when a parameter's
// switch text is more than whole options (SwitchesProblem): a word that
// would be an output file, an option that adds an input, decides over
// overwriting, reads or writes another file or changes the console text, an
// option the program does not know, or one whose value is missing. Profiles
// add options, never files.
std::string AssembleArguments(const std::vector<ProfileParameter>& params,
                              const ShownValueLookup& shown, std::string* problem);

// An editor row as the settings dialog stores it: the shown value and, for a
// pick list, its captions.
struct EditorRow {
    std::string shown;
    std::vector<std::string> pickList;
};
using EditorRowLookup =
    std::function<std::optional<EditorRow>(ParamGroup group, const std::string& name)>;

// Writes the editors' values into a profile: for every parameter that is not
// read-only (a read-only one is passed over, and its Sort chooses no group),
// a pick list's Index becomes the position of the first caption equal to the
// shown value (letter case ignored), a free value's text goes to both Caption
// and Value. A parameter without a row, or whose shown value is none of its
// captions, is left as it is.
void StoreEditorValues(TNewInifile& ini, const EditorRowLookup& rows);
