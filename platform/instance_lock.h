// A lock a running program holds on a file for as long as it runs. The
// system lets it go when the process ends, however it ends (a crash, a
// kill, the session ending): the file stays, the lock does not. So a lock
// that can be taken tells that the program which held it is gone.
#pragma once

#include <cstdint>
#include <string>

class FileLock {
public:
    FileLock() = default;
    ~FileLock() { Unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on `path` without waiting: false when another holder
    // has it, or the file cannot be opened (`create`: it is made when it is
    // not there; otherwise a missing file is not locked). A file that was
    // removed or replaced while it was being locked is not taken either.
    bool TryLock(const std::string& path, bool create);
    bool Held() const { return handle_ != kNone; }
    // Lets the lock go (the file stays).
    void Unlock();
    // Removes the locked file and lets the lock go, in the order the system
    // allows, so that no other program can take the name in between.
    void RemoveAndUnlock(const std::string& path);

private:
    static constexpr intptr_t kNone = -1;
    intptr_t handle_ = kNone;
};

// This process's number as the system tells it.
int64_t CurrentProcessId();
