// The user's configuration folder as the system names it, for a program
// installed where its own folder cannot be written.
#pragma once

#include <string>

// Linux and other POSIX systems: $XDG_CONFIG_HOME when it is an absolute
// path, else the home folder's ".config" ($HOME, else the account's home).
// Windows: %APPDATA%. Ends with the separator; empty when the system names
// no such folder.
std::string UserConfigBase();
// The user's folder for what a program keeps of its own state between runs
// (not settings, not documents). Linux and other POSIX systems:
// $XDG_STATE_HOME when it is an absolute path, else the home folder's
// ".local/state". Windows: %LOCALAPPDATA%. Ends with the separator; empty
// when the system names no such folder.
std::string UserStateBase();
// The user's home folder ($HOME, else the account's home; %USERPROFILE% on
// Windows), ending with the separator; empty when the system names none.
std::string UserHomeFolder();
