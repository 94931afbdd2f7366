// The directory separator of this system, and the characters that end the
// directory part of a path ("\" and the drive colon on Windows, "/" here).
#pragma once

#include <string_view>

#ifdef _WIN32
inline constexpr char kPathDelim = '\\';
inline constexpr std::string_view kPathDirChars = "\\:";
#else
inline constexpr char kPathDelim = '/';
inline constexpr std::string_view kPathDirChars = "/";
#endif

// The help file beside the executable: compiled HTML help on Windows, a plain
// HTML page that any browser opens elsewhere.
#ifdef _WIN32
inline constexpr const char* kHelpFileName = "Quillon.chm";
#else
inline constexpr const char* kHelpFileName = "Quillon.html";
#endif
