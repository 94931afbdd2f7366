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
// A special file (a named pipe, a socket, a device) is never listed, whatever
// its name: reading it could wait for ever. Those that match a mask go to
// `special` when it is given, in the same order. Returns false with the
// system's reason when the folder cannot be listed.
bool ListInputFolder(const std::string& dir, std::string_view mask, std::vector<std::string>& names,
                     std::string& error, std::vector<std::string>* special = nullptr);

// The entries of a list file (one path a line, as the system's bytes): a
// UTF-8 byte-order mark at its start goes, each line loses its trailing
// blanks, tabs and carriage returns, and lines left empty are no entries.
std::vector<std::string> ListFileEntries(std::string_view content);
