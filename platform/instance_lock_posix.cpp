#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/instance_lock.h"

bool FileLock::TryLock(const std::string& path, bool create) {
    Unlock();
    const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = open(path.c_str(), flags, 0600);
    if (fd < 0)
        return false;
    // flock belongs to the open file, not to the process: a second opening,
    // in this process or another, cannot take it while this one holds it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    // Locked, but perhaps a file that its last holder removed meanwhile:
    // the name must still lead to the file that is locked.
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) != 0 || stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
        close(fd);
        return false;
    }
    handle_ = fd;
    return true;
}

void FileLock::Unlock() {
    if (handle_ == kNone)
        return;
    close(static_cast<int>(handle_));  // the lock goes with the file's last descriptor
    handle_ = kNone;
}

void FileLock::RemoveAndUnlock(const std::string& path) {
    // Removed while it is held: a program that opens the name afterwards
    // makes a new file.
    if (handle_ != kNone)
        unlink(path.c_str());
    Unlock();
}

int64_t CurrentProcessId() {
    return static_cast<int64_t>(getpid());
}
