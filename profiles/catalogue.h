// The profile catalogue: the ".apf" files of the Profiles folder.
#pragma once

#include <string>
#include <vector>

// The names (not paths) of the files in `dir` whose extension, lower-cased,
// equals `extension` (with its dot), folders left out, hidden files included,
// sorted by name without regard to letter case so that a stored index means
// the same profile at every start. Empty when the folder cannot be listed.
std::vector<std::string> ListFilesByExt(const std::string& dir, const std::string& extension);
