#include "platform/instance_lock.h"
#include "platform/win32_api.h"

namespace {

std::wstring Wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

}  // namespace

bool FileLock::TryLock(const std::string& path, bool create) {
    Unlock();
    // Opened without sharing: while it is open no other opening succeeds,
    // and the file cannot be removed or replaced under it.
    const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    handle_ = reinterpret_cast<intptr_t>(h);
    return true;
}

void FileLock::Unlock() {
    if (handle_ == kNone)
        return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNone;
}

void FileLock::RemoveAndUnlock(const std::string& path) {
    // A file opened without sharing cannot be removed: it goes once it is
    // closed. A program that opened it in between holds it, and it stays.
    const bool held = handle_ != kNone;
    Unlock();
    if (held)
        DeleteFileW(Wide(path).c_str());
}

int64_t CurrentProcessId() {
    return static_cast<int64_t>(GetCurrentProcessId());
}
