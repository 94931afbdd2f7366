#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <type_traits>

namespace fs = std::filesystem;

// Where the system's names are bytes (POSIX) they go through as they are, so
// that a name that is not UTF-8 still reaches its file; elsewhere the UTF-8
// text is converted to the system's wide names.
static fs::path P(const std::string& s) {
#ifdef _WIN32
    return fs::path(reinterpret_cast<const char8_t*>(s.c_str()));
#else
    return fs::path(s);
#endif
}

static std::string Text(const fs::path& p) {
#ifdef _WIN32
    const std::u8string text = p.u8string();
    return std::string(text.begin(), text.end());
#else
    return p.native();
#endif
}

// Paths are UTF-8 texts. The narrow C calls of Windows would read them in the
// system's code page and miss every name with other letters, so there the
// wide calls are used.
static std::FILE* OpenFile(const fs::path& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Asks the system to put a file's written content on its disk, so that a
// power cut after a rename never leaves a renamed but empty file.
static bool SyncFile(std::FILE* f) {
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

// Creates a new empty file, never opening one that is there already.
static bool CreateNewFile(const fs::path& path) {
#ifdef _WIN32
    const int fd =
        _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return false;
    _close(fd);
#else
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    close(fd);
#endif
    return true;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(P(path), ec);
}

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(P(path), ec);
}

static bool IsSpecialType(fs::file_type type) {
    switch (type) {
        case fs::file_type::fifo:
        case fs::file_type::socket:
        case fs::file_type::block:
        case fs::file_type::character:
        case fs::file_type::unknown:
            return true;
        default:
            return false;
    }
}

FileKind KindOfFile(const std::string& path) {
    if (path.empty())
        return FileKind::Missing;
    std::error_code ec;
    const fs::file_status st = fs::status(P(path), ec);
    if (ec || !fs::exists(st))
        return FileKind::Missing;
    if (fs::is_regular_file(st))
        return FileKind::Regular;
    if (fs::is_directory(st))
        return FileKind::Directory;
    return FileKind::Special;
}

std::string SpecialFileWhat(const std::string& path) {
    std::error_code ec;
    switch (fs::status(P(path), ec).type()) {
        case fs::file_type::fifo:
            return "a named pipe (FIFO)";
        case fs::file_type::socket:
            return "a socket";
        case fs::file_type::character:
            return "a character device";
        case fs::file_type::block:
            return "a block device";
        default:
            return "a special file";
    }
}

bool ListDirectory(const std::string& dir, std::vector<DirEntry>& entries, std::string& error) {
    entries.clear();
    std::error_code ec;
    fs::directory_iterator it(P(dir), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            error = ec.message();
            return false;
        }
        DirEntry e;
        e.name = Text(it->path().filename());
        std::error_code typeEc;
        e.isDirectory = it->is_directory(typeEc);
        e.isSpecial = IsSpecialType(it->status(typeEc).type());
        e.isHidden = !e.name.empty() && e.name[0] == '.';
        entries.push_back(std::move(e));
    }
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

// A file that is there but may not be written (no write permission, a
// read-only medium) must never be replaced: renaming over it would succeed in
// a writable folder, and root passes every permission test, so the bits are
// looked at as well as the system's own answer.
static bool MayReplace(const fs::path& target, std::string& error) {
    std::error_code ec;
    const fs::file_status st = fs::status(target, ec);
    if (ec || !fs::exists(st))
        return true;  // nothing there yet
    if ((st.permissions() & (fs::perms::owner_write | fs::perms::group_write |
                             fs::perms::others_write)) == fs::perms::none) {
        error = std::strerror(EACCES);
        return false;
    }
    if (!fs::is_regular_file(st))
        return true;  // the rename reports what is wrong
    // Opened for update, which changes nothing.
    std::FILE* f = OpenFile(target, "r+b");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    std::fclose(f);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& content, std::string& error) {
    std::FILE* f = OpenFile(P(path), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    content.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        content.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    const int savedErrno = errno;
    std::fclose(f);
    if (failed) {
        error = std::strerror(savedErrno);
        return false;
    }
    return true;
}

bool ReplaceFileContent(const std::string& path, const std::string& content, std::string& error) {
    // A link is followed, so the file it names gets the new content and the
    // link stays a link.
    std::error_code linkEc;
    fs::path target = P(path);
    if (fs::is_symlink(target, linkEc)) {
        fs::path resolved = fs::weakly_canonical(target, linkEc);
        if (!linkEc && !resolved.empty())
            target = resolved;
    }
    fs::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = std::strerror(ENOENT);
        return false;
    }
    if (!MayReplace(target, error))
        return false;
    std::random_device rd;
    const fs::path temp = dir / (target.filename().u8string() + u8".tmp" +
                                 reinterpret_cast<const char8_t*>(std::to_string(rd()).c_str()));
    std::FILE* f = OpenFile(temp, "wb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    bool ok =
        content.empty() || std::fwrite(content.data(), 1, content.size(), f) == content.size();
    int savedErrno = errno;
    if (std::fflush(f) != 0 || !SyncFile(f)) {
        ok = false;
        savedErrno = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        error = std::strerror(savedErrno);
        fs::remove(temp, ec);
        return false;
    }
    // Keep the permissions of the file being replaced.
    const auto st = fs::status(target, ec);
    if (!ec && fs::exists(st))
        fs::permissions(temp, st.permissions(), ec);
    fs::rename(temp, target, ec);
    if (ec) {
        error = ec.message();
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

bool CopyFileReplacing(const std::string& from, const std::string& to, std::string& error) {
    // The content is copied, not the file's permissions: a copy of a
    // read-only installed file must still take the user's changes.
    std::string content;
    return ReadWholeFile(from, content, error) && ReplaceFileContent(to, content, error);
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = fs::equivalent(P(a), P(b), ec);
    return !ec && same;
}

std::string CanonicalPath(const std::string& path) {
    std::error_code ec;
    const fs::path canonical = path.empty() ? fs::path() : fs::canonical(P(path), ec);
    if (path.empty() || ec)
        return path;
    return Text(canonical);
}

long long FileSize(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(P(path), ec))
        return -1;
    const auto size = fs::file_size(P(path), ec);
    return ec ? -1 : static_cast<long long>(size);
}

bool RenameFile(const std::string& from, const std::string& to, std::string& error) {
    std::error_code ec;
    fs::rename(P(from), P(to), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

bool RemoveFile(const std::string& path) {
    std::error_code ec;
    fs::remove(P(path), ec);
    return !ec || !PathExists(path);
}

bool PathExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(fs::symlink_status(P(path), ec));
}
bool DirectoryWritable(const std::string& dir) {
    if (!DirectoryExists(dir))
        return false;
    std::random_device rd;
    const fs::path probe =
        P(dir) / (u8".quillon-write-test" +
                  std::u8string(reinterpret_cast<const char8_t*>(std::to_string(rd()).c_str())));
    // Created here or not at all, never an existing file opened.
    if (!CreateNewFile(probe))
        return false;
    std::error_code ec;
    fs::remove(probe, ec);
    return true;
}

bool MakeTemporaryFolder(const std::string& prefix, std::string& folder, std::string& error) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 32; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        const fs::path p = base / P(prefix + suffix);
        if (fs::create_directory(p, ec) && !ec) {
            folder = Text(p);
            return true;
        }
    }
    error = ec ? ec.message() : std::string(std::strerror(EEXIST));
    return false;
}

void RemoveFolderTree(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(P(dir), ec);
}

bool MakeDirectories(const std::string& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(P(dir), ec);
    if (ec && !DirectoryExists(dir)) {
        error = ec.message();
        return false;
    }
    if (!DirectoryExists(dir)) {
        error = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

bool CreateFileExclusive(const std::string& path, std::string& error) {
    errno = 0;
    if (CreateNewFile(P(path)))
        return true;
    error = std::strerror(errno != 0 ? errno : EEXIST);
    return false;
}

long long FileChangeStamp(const std::string& path) {
    std::error_code ec;
    const auto t = fs::last_write_time(P(path), ec);
    return ec ? 0 : static_cast<long long>(t.time_since_epoch().count());
}
