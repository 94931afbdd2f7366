// The profile catalogue: the ".apf" files of the profile folders.
#pragma once

#include <string>
#include <vector>

// The names (not paths) of the files in `dir` whose extension, lower-cased,
// equals `extension` (with its dot), folders left out, hidden files included,
// sorted by name without regard to letter case so that a stored index means
// the same profile at every start. Empty when the folder cannot be listed.
std::vector<std::string> ListFilesByExt(const std::string& dir, const std::string& extension);

// One profile of the catalogue: its display name (the file name without its
// extension) and the file it was listed from.
struct ProfileEntry {
    std::string name;
    std::string path;
};

// The ".apf" files of several folders (each ending with the separator), in
// one list sorted as ListFilesByExt sorts. A display name found in more than
// one folder is listed once, from the earliest folder that has it: the
// user's own folder goes first, so the user's copy of a profile wins over the
// one installed with the program.
std::vector<ProfileEntry> ListProfiles(const std::vector<std::string>& folders);

// The display names of a catalogue, in its order.
std::vector<std::string> ProfileNames(const std::vector<ProfileEntry>& catalogue);
