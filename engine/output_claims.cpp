/*
 * Claims a temporary output by creating it exclusively and writing a hidden record of the owning
 * process beside it. The record's name is a hash of the claimed file's name. ClaimTemporary writes
 * the file first and the record second, and ReleaseClaim drops only the record. RemoveDeadClaims
 * rereads each record with ReadClaim and trusts it only when the name stored inside hashes back to
 * the record's own name. It then deletes the file and the record once StateOf reports the owner
 * Gone.
 */
#include "engine/output_claims.h"

#include <cstdint>

#include "engine/paths.h"
#include "engine/plan_file.h"
#include "engine/text_util.h"
#include "platform/file_system.h"
#include "platform/process_identity.h"

namespace {

constexpr const char* kRecordPrefix = ".quillon-claim-";
constexpr const char* kRecordMagic = "quillon-claim 1";

// The record's name: a fixed length, whatever the length of the claimed
// name (FNV-1a of the file's name).
std::string RecordName(const std::string& fileName) {
    // FNV-1a over the name's bytes. The 64 bits are printed below as 16 hex digits, highest first,
    // so every record name is the prefix plus 16 characters.
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : fileName) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string name = kRecordPrefix;
    for (int shift = 60; shift >= 0; shift -= 4)
        name += kHex[(h >> shift) & 0xF];
    return name;
}

// The path up to and including its last separator. A bare name gives an empty folder, so its
// record lands beside it in the current folder.
std::string DirOf(const std::string& path) {
    const std::string name = ExtractFileName(path);
    return path.substr(0, path.size() - name.size());
}

struct Claim {
    std::string file;  // the claimed file's name, without its folder
    ProcessIdentity owner;
};

// Fields missing from the record keep whatever `claim` already held, and unknown keys are skipped.
// False on an unreadable file, a wrong first line, or no non-empty file name.
bool ReadClaim(const std::string& recordPath, Claim& claim) {
    std::string text, error;
    if (!ReadWholeFile(recordPath, text, error))
        return false;
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.empty() || lines[0] != kRecordMagic)
        return false;
    bool named = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (key == "file")
            named = UnescapePlanValue(value, claim.file) && !claim.file.empty();
        else if (key == "host")
            UnescapePlanValue(value, claim.owner.host);
        else if (key == "pid")
            claim.owner.pid = std::strtoll(value.c_str(), nullptr, 10);
        else if (key == "start")
            claim.owner.start = std::strtoull(value.c_str(), nullptr, 10);
    }
    // A claim names a file of its own folder, nothing else.
    return named && claim.file.find_first_of("/\\") == std::string::npos &&
           claim.file != "." && claim.file != "..";
}

}  // namespace

std::string ClaimRecordPath(const std::string& path) {
    return DirOf(path) + RecordName(ExtractFileName(path));
}

bool ClaimTemporary(const std::string& path, std::string& error) {
    // Exclusive creation is what makes the name this process's alone. The record follows, so a
    // stop in between leaves a file without a record, which RemoveDeadClaims never touches.
    if (!CreateFileExclusive(path, error))
        return false;
    const ProcessIdentity me = CurrentProcess();
    const std::string record = std::string(kRecordMagic) + "\nfile " +
                               EscapePlanValue(ExtractFileName(path)) + "\nhost " +
                               EscapePlanValue(me.host) + "\npid " + IntToStr(me.pid) +
                               "\nstart " + std::to_string(me.start) + "\n";
    // A file without its record could never be removed as dead, so the whole claim is undone.
    if (!ReplaceFileContent(ClaimRecordPath(path), record, error)) {
        RemoveFile(path);
        return false;
    }
    return true;
}

void ReleaseClaim(const std::string& path) {
    RemoveFile(ClaimRecordPath(path));
}

std::vector<std::string> RemoveDeadClaims(const std::string& dir) {
    std::vector<std::string> removed;
    std::vector<DirEntry> entries;
    std::string error;
    if (dir.empty() || !ListDirectory(dir, entries, error))
        return removed;
    const std::string folder = AddBackslash(dir);
    for (const DirEntry& e : entries) {
        if (e.isDirectory || e.name.rfind(kRecordPrefix, 0) != 0)
            continue;
        const std::string recordPath = folder + e.name;
        Claim claim;
        // The hash check skips a record that was copied or renamed, since its stored name no
        // longer matches its own name.
        if (!ReadClaim(recordPath, claim) || RecordName(claim.file) != e.name)
            continue;  // not a record this program wrote: left alone
        if (StateOf(claim.owner) != ProcessState::Gone)
            continue;
        const std::string file = folder + claim.file;
        // When the file cannot be removed, the record stays, so a later scan tries again. When the
        // file is already gone, only the record goes.
        if (FileExists(file)) {
            if (!RemoveFile(file))
                continue;
            removed.push_back(file);
        }
        RemoveFile(recordPath);
    }
    return removed;
}
