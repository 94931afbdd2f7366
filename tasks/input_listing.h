// Which files of a folder become tasks when the folder is added.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// File-name wildcard match ("*" any run, "?" one character), letter case ignored.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The names of the files directly inside `dir` (no subfolders, nothing
// hidden) that match at least one of the ";"-separated masks of `mask` (an
// empty part matches nothing), sorted by name without regard to letter case.
// Returns false with the system's reason when the folder cannot be listed.
bool ListInputFolder(const std::string& dir, std::string_view mask, std::vector<std::string>& names,
                     std::string& error);
