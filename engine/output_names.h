// Where a task's output goes: its final name, the temporary name it is
// written under while it converts, and the name a stopped task's partial
// file is kept under.
//
// The final names of a batch come from one OutputPlanner. A run keeps one
// planner for the whole batch, live on the file system:
//
//     OutputPlanner planner({outputDir, ".mp4", rename}, LookAtPath);
//     for (each task of the list) {              // before the first task starts
//         FileIdentity id;
//         planner.AddInput(input, IdentityOf(input, id) ? &id : nullptr);
//     }
//     // when task `index` starts:
//     final = planner.Name(task.OutputName, index);   // given to it and taken
//     temp = TemporaryOutputName(final, [&](auto& p) { return planner.Taken(p); });
//     planner.Take(temp);
//     // when it has ended and its file is renamed or removed:
//     planner.Release(temp);
//
// A program that plans a whole list before anything is written (quillon-cli)
// feeds the same planner with FolderSnapshotLookup(outputDir) and calls Name
// for every task in list order: the names are those a run would give, with
// one listing of the output folder instead of a look per name.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/file_system.h"

// The longest name of one file (a path component) the systems take, in
// bytes (NAME_MAX). No name given here is longer.
inline constexpr size_t kMaxFileNameBytes = 255;

// What is at a path.
struct PathState {
    bool exists = false;     // something has that name (a link leading nowhere too)
    bool reachable = false;  // and it leads to a file or folder whose identity follows
    FileIdentity identity;
};

// The state of `path` on the file system now: one look when something is
// there, two when nothing is.
PathState LookAtPath(const std::string& path);

class OutputPlanner {
public:
    struct Rules {
        std::string outputDir;        // the output folder as typed
        std::string outputExtension;  // with its dot
        bool rename = false;          // never replace a file that is there
    };
    // How the planner learns what is at a path (LookAtPath, or a snapshot).
    using Lookup = std::function<PathState(const std::string& path)>;

    OutputPlanner(Rules rules, Lookup lookup);

    // An input of the batch, with its identity (null when the input is not
    // there). No output may reach an input, by its text or as the same file.
    void AddInput(const std::string& path, const FileIdentity* identity);

    // The output of task `index` (0-based, its place in the list) whose
    // output name is `outputName`; the name is taken from then on.
    //
    // The plain name is folder + name + extension. It is taken when it is an
    // input's text, reaches an input's file, was given to (or taken by)
    // another task of the batch, or, when renaming is chosen, when something
    // is there. A taken plain name gives way to name + "_" + (index + 1),
    // and when that is taken as well "_2", "_3" ... are appended to it until
    // a name is free. A name longer than kMaxFileNameBytes loses the end of
    // its output name (never inside a UTF-8 sequence), never its number or
    // its extension.
    std::string Name(const std::string& outputName, int index);

    // True when `path` may not be used for a file the batch writes: something
    // is there, it is an input, or it was given out or taken. For temporary
    // and partial names.
    bool Taken(const std::string& path) const;
    // Keeps `path` from other tasks (a temporary name while its task
    // converts); Release gives it back.
    void Take(const std::string& path);
    void Release(const std::string& path);

private:
    // Taken as a final name (the rules of Name); `state` gets what the lookup
    // found when it was asked.
    bool NameTaken(const std::string& path, PathState& state) const;
    void TakeWith(const std::string& path, const PathState& state);

    Rules rules_;
    Lookup lookup_;
    std::string dir_;  // the output folder with its separator
    std::unordered_set<std::string> inputNames_;
    std::unordered_set<FileIdentity, FileIdentityHash> inputFiles_;
    // Every name given out or taken, with the identity of what was there
    // when it was taken (a file reached through it is that name's file).
    std::unordered_map<std::string, std::optional<FileIdentity>> taken_;
    std::unordered_map<FileIdentity, int, FileIdentityHash> takenFiles_;
};

// A Lookup over one listing of `dir` (made now): a path directly inside that
// folder whose name is not listed has nothing there, without a look at the
// system; a listed name (letter case ignored, ASCII) is looked at with
// LookAtPath, and so is every path outside the folder. A folder that is not
// there holds nothing; one that cannot be listed (or an empty `dir`) is
// looked at path by path.
OutputPlanner::Lookup FolderSnapshotLookup(const std::string& dir);

// `stem` + `mark` + `extension`, the stem cut short (never inside a UTF-8
// sequence) so that the whole stays within kMaxFileNameBytes. The mark and
// the extension are kept whole.
std::string FitFileName(std::string_view stem, std::string_view mark, std::string_view extension);

// The name an output is written under until it is known to be good: beside
// the final one, "<name>.converting" with the same extension (the transcoder
// picks the format by it), numbered "_2", "_3" ... when taken. Where the
// final name leaves too little room, the mark shortens to ".conv", then
// ".c", and then the name is cut. Never the final name itself.
std::string TemporaryOutputName(const std::string& finalPath,
                                const std::function<bool(const std::string&)>& taken);

// The name a stopped task's partial output is kept under: "<name>.partial"
// with the extension (".part", ".p" where room is short), numbered when
// taken, as above.
std::string PartialOutputName(const std::string& finalPath,
                              const std::function<bool(const std::string&)>& taken);
