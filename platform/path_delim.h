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
