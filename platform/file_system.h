// Files and folders, by path text (UTF-8 bytes).
#pragma once

#include <string>
#include <vector>

bool FileExists(const std::string& path);       // a file (not a folder) is there
bool DirectoryExists(const std::string& path);  // a folder is there

// What a path names, links followed. A special file (a named pipe, a socket,
// a device) is no file to read from its start to its end: reading a named
// pipe waits until some other program writes into it.
enum class FileKind { Missing, Regular, Directory, Special };
FileKind KindOfFile(const std::string& path);
// What a special file is, for messages: "a named pipe (FIFO)", "a socket",
// "a character device", "a block device", else "a special file".
std::string SpecialFileWhat(const std::string& path);

struct DirEntry {
    std::string name;  // the name without its folder
    bool isDirectory = false;
    bool isHidden = false;   // a name beginning with "." here; the hidden attribute on Windows
    bool isSpecial = false;  // a named pipe, a socket or a device (links followed)
};

// The entries directly inside a folder, in the order the system lists them.
// Returns false and the system's reason when the folder cannot be listed.
bool ListDirectory(const std::string& dir, std::vector<DirEntry>& entries, std::string& error);

// Whole-file reads and the safe replacement of a file's content: the text
// goes to a temporary file in the same folder, is flushed to the disk, and
// the file is then renamed over the target, so the target is either the old
// or the new content, never half, whenever the program or the machine stops.
// A target without write permission is never replaced (the reason is
// "Permission denied"), not even by root.
bool ReadWholeFile(const std::string& path, std::string& content, std::string& error);
bool ReplaceFileContent(const std::string& path, const std::string& content, std::string& error);

// Copies a file's content, replacing the destination unless it may not be
// written (as ReplaceFileContent does). A new copy gets the permissions of a
// new file, not those of the source.
bool CopyFileReplacing(const std::string& from, const std::string& to, std::string& error);

// True when both paths reach the same existing file (links, other spellings).
bool SameFile(const std::string& a, const std::string& b);
// The absolute path of an existing file with its links followed and "." and
// ".." taken out, so that two spellings of one file read the same; the path
// as given when the file is not there.
std::string CanonicalPath(const std::string& path);

// The size in bytes of a file, or -1 when there is none.
long long FileSize(const std::string& path);
// Gives a file another name, replacing a file of that name; false and the
// system's reason when it cannot.
bool RenameFile(const std::string& from, const std::string& to, std::string& error);
// Removes a file; true when it is gone (or was never there).
bool RemoveFile(const std::string& path);
// True when anything (file, folder, link) has that name.
bool PathExists(const std::string& path);
// True when a file can be created in the folder (a probe file is made and
// removed again). False for a missing folder, a read-only medium, a folder
// without write permission.
bool DirectoryWritable(const std::string& dir);

// Creates a new empty file, never opening one that is there already (two
// programs asking for one name at once: only one gets it). False with the
// system's reason ("File exists" when the name is taken).
bool CreateFileExclusive(const std::string& path, std::string& error);

// Creates the folder and any missing folders above it; true when it exists
// afterwards, otherwise false with the system's reason.
bool MakeDirectories(const std::string& dir, std::string& error);

// Makes a new folder of the program's own in the system's temporary folder,
// named `prefix` and a random part; false with the system's reason.
bool MakeTemporaryFolder(const std::string& prefix, std::string& folder, std::string& error);
// Removes a folder with everything in it; nothing when it is not there.
void RemoveFolderTree(const std::string& dir);

// What makes a file itself, whatever path names it: its device and its
// number on that device (the inode; the volume's serial number and the file
// index on Windows). Two spellings of one file, or a link and its target,
// have the same identity.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};
struct FileIdentityHash {
    size_t operator()(const FileIdentity& id) const {
        return static_cast<size_t>(id.device * 1000003ULL ^ id.file);
    }
};
// The identity of whatever is at `path`, links followed, with one look at
// the system; false when nothing is there (or it cannot be looked at).
bool IdentityOf(const std::string& path, FileIdentity& identity);

// When the file last changed, in the file system's own units; 0 when it
// cannot be told.
long long FileChangeStamp(const std::string& path);
