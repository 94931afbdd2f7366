/*
 * Builds output names. OutputPlanner gives each task a final name that is free of inputs, of names
 * given earlier and of what its Lookup finds on disk. TemporaryOutputName and PartialOutputName
 * insert a mark before the extension through FreeMarkedName and FitMarked. Every name is held to
 * kMaxFileNameBytes by cutting the stem at a UTF-8 boundary. taken_ and takenFiles_ change
 * together only through TakeWith and Release, so a file reached by two taken names stays taken
 * until both are released.
 */
#include "engine/output_names.h"

#include <memory>
#include <vector>

#include "engine/paths.h"
#include "engine/text_util.h"
#include "platform/path_delim.h"

namespace {

// The first `bytes` bytes of `text`, shortened so that no UTF-8 sequence is
// cut (a byte 10xxxxxx continues the sequence before it).
std::string_view CutUtf8(std::string_view text, size_t bytes) {
    if (bytes >= text.size())
        return text;
    // Example: cutting "aé" (3 bytes) at 2 lands on the second byte of é, so the cut backs up to 1
    // and "a" is returned.
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

// `stem` + the first of `marks` that fits whole + `number` + `extension`;
// the last (shortest) mark with the stem cut when none fits.
std::string FitMarked(std::string_view stem, const std::vector<std::string_view>& marks,
                      std::string_view number, std::string_view extension) {
    // Example with a 240-byte stem and ".mp4": unnumbered, ".converting" gives 255 bytes and fits.
    // With "_2" it gives 257, so ".conv" is used instead (251 bytes).
    for (const std::string_view mark : marks)
        if (stem.size() + mark.size() + number.size() + extension.size() <= kMaxFileNameBytes)
            return std::string(stem) + std::string(mark) + std::string(number) +
                   std::string(extension);
    // Only the last mark reaches here, and FitFileName cuts the stem to make room for it.
    return FitFileName(stem, std::string(marks.back()) + std::string(number), extension);
}

// The first free name beside `finalPath` with one of `marks` after its stem:
// unnumbered, then "_2", "_3" ...
std::string FreeMarkedName(const std::string& finalPath, const std::vector<std::string_view>& marks,
                           const std::function<bool(const std::string&)>& taken) {
    const std::string name = ExtractFileName(finalPath);
    const std::string folder = finalPath.substr(0, finalPath.size() - name.size());
    const std::string ext = ExtractFileExt(name);
    const std::string_view stem = std::string_view(name).substr(0, name.size() - ext.size());
    // The loop ends only when `taken` returns false for some candidate.
    for (int k = 1;; ++k) {
        const std::string candidate =
            folder + FitMarked(stem, marks, k == 1 ? std::string() : "_" + IntToStr(k), ext);
        // A cut name may come back to the final one: never write over it.
        if (candidate != finalPath && !taken(candidate))
            return candidate;
    }
}

bool InFolder(const std::string& path, const std::string& folder, std::string_view& name) {
    // Accepts only a direct child of `folder`. The text must be longer than the folder and start
    // with it exactly, and the rest may hold no separator and be neither "." nor "..".
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    name = std::string_view(path).substr(folder.size());
    return name.find_first_of(kPathDirChars) == std::string_view::npos &&
           name.find('/') == std::string_view::npos && name != "." && name != "..";
}

}  // namespace

PathState LookAtPath(const std::string& path) {
    PathState state;
    state.reachable = IdentityOf(path, state.identity);
    state.exists = state.reachable || PathExists(path);
    return state;
}

std::string FitFileName(std::string_view stem, std::string_view mark, std::string_view extension) {
    const size_t fixed = mark.size() + extension.size();
    // When the mark and extension alone reach the limit, room is zero and the stem vanishes.
    // Example: mark "_3" with ".mp4" leaves 249 bytes for the stem.
    const size_t room = fixed < kMaxFileNameBytes ? kMaxFileNameBytes - fixed : 0;
    return std::string(CutUtf8(stem, room)) + std::string(mark) + std::string(extension);
}

OutputPlanner::OutputPlanner(Rules rules, Lookup lookup)
    : rules_(std::move(rules)), lookup_(std::move(lookup)), dir_(AddBackslash(rules_.outputDir)) {}

void OutputPlanner::AddInput(const std::string& path, const FileIdentity* identity) {
    inputNames_.insert(path);
    if (identity)
        inputFiles_.insert(*identity);
}

bool OutputPlanner::NameTaken(const std::string& path, PathState& state) const {
    // The set checks come first, so the lookup is asked only about names not already known, and
    // only that lookup fills `state`. A path the lookup cannot reach counts as free.
    if (inputNames_.count(path) || taken_.count(path))
        return true;
    state = lookup_(path);
    if (!state.reachable)
        return false;
    return rules_.rename || inputFiles_.count(state.identity) || takenFiles_.count(state.identity);
}

std::string OutputPlanner::Name(const std::string& outputName, int index) {
    const std::string& ext = rules_.outputExtension;
    PathState state;
    std::string name = dir_ + FitFileName(outputName, {}, ext);
    // Example: "clip" for index 4 with ".mp4". A taken "clip.mp4" gives "clip_5.mp4", then
    // "clip_5_2.mp4", "clip_5_3.mp4" and so on.
    if (NameTaken(name, state)) {
        const std::string indexed = "_" + IntToStr(index + 1);
        name = dir_ + FitFileName(outputName, indexed, ext);
        for (int k = 2; NameTaken(name, state); ++k)
            name = dir_ + FitFileName(outputName, indexed + "_" + IntToStr(k), ext);
    }
    // NameTaken returns false only after asking the lookup, so `state` here always belongs to the
    // returned name.
    TakeWith(name, state);
    return name;
}

bool OutputPlanner::Taken(const std::string& path) const {
    // Stricter than NameTaken: anything that exists, even a link leading nowhere, blocks the name,
    // whatever the rename rule says.
    return inputNames_.count(path) || taken_.count(path) || lookup_(path).exists;
}

void OutputPlanner::Take(const std::string& path) {
    // A path already taken is not looked up again.
    if (!taken_.count(path))
        TakeWith(path, lookup_(path));
}

void OutputPlanner::TakeWith(const std::string& path, const PathState& state) {
    // Releasing first keeps takenFiles_ from counting the same name twice when it is taken again.
    Release(path);
    std::optional<FileIdentity> file;
    if (state.reachable) {
        file = state.identity;
        // Counts the taken names that reach this file, so releasing one of two such names keeps
        // the file taken.
        ++takenFiles_[state.identity];
    }
    taken_.emplace(path, file);
}

void OutputPlanner::Release(const std::string& path) {
    const auto it = taken_.find(path);
    if (it == taken_.end())
        return;
    if (it->second) {
        const auto file = takenFiles_.find(*it->second);
        // Each released name lowers the count, and the entry goes when the count reaches zero.
        if (file != takenFiles_.end() && --file->second == 0)
            takenFiles_.erase(file);
    }
    taken_.erase(it);
}

OutputPlanner::Lookup FolderSnapshotLookup(const std::string& dir) {
    struct Snapshot {
        std::string folder;
        bool listed = false;
        std::unordered_set<std::string> names;  // letter case folded
    };
    // Shared so every copy of the returned Lookup uses the one listing.
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->folder = AddBackslash(dir);
    std::vector<DirEntry> entries;
    std::string error;
    if (dir.empty()) {
        // No folder named: every path is looked at.
    } else if (ListDirectory(dir, entries, error)) {
        snapshot->listed = true;
        for (const DirEntry& e : entries)
            snapshot->names.insert(LowerAscii(e.name));
    } else if (!PathExists(dir)) {
        snapshot->listed = true;  // no folder: nothing in it
    }
    return [snapshot](const std::string& path) {
        std::string_view name;
        // Names are compared with ASCII letter case folded, but the folder prefix must match
        // exactly.
        if (snapshot->listed && InFolder(path, snapshot->folder, name) &&
            !snapshot->names.count(LowerAscii(name)))
            return PathState{};
        return LookAtPath(path);
    };
}

std::string TemporaryOutputName(const std::string& finalPath,
                                const std::function<bool(const std::string&)>& taken) {
    // The marks run longest first, and only the shortest is ever cut to fit.
    return FreeMarkedName(finalPath, {".converting", ".conv", ".c"}, taken);
}

std::string PartialOutputName(const std::string& finalPath,
                              const std::function<bool(const std::string&)>& taken) {
    return FreeMarkedName(finalPath, {".partial", ".part", ".p"}, taken);
}
