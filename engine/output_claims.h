// Temporary outputs are claimed before a transcoder writes them. The file is
// created new, never taken over when it is there, so two runs, two windows or
// two shards of a plan can never write one file; and a record of its owner
// (the machine, the process and when it started) is kept beside it, a hidden
// file ".quillon-claim-<number>" that names the file it claims. A later run
// into the folder, or the window's next start, removes the files whose owner
// is gone (and their records); never a file without a claim, never one whose
// owner still runs or runs on another machine.
#pragma once

#include <string>
#include <vector>

// Claims `path` for this process: the file is made (empty) and its record
// written. False, with the system's reason, when the name is taken or the
// folder cannot be written; nothing is left behind then.
bool ClaimTemporary(const std::string& path, std::string& error);
// The claim's record goes (the file itself is named or removed by the run).
void ReleaseClaim(const std::string& path);
// The record of a claim on `path`.
std::string ClaimRecordPath(const std::string& path);

// Removes, in `dir`, every claimed file whose owner is gone, with its record
// (a record whose file is gone goes too); the files removed.
std::vector<std::string> RemoveDeadClaims(const std::string& dir);
