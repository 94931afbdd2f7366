/*
 * Reads a path's device and inode with stat, which follows links; an empty path or a failed stat
 * gives false.
 */
#include <sys/stat.h>

#include "platform/file_system.h"

bool IdentityOf(const std::string& path, FileIdentity& identity) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return false;
    identity.device = static_cast<unsigned long long>(st.st_dev);
    identity.file = static_cast<unsigned long long>(st.st_ino);
    return true;
}
