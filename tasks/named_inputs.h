// Inputs named by path, as the program's command line names them: files,
// folders, or one ".tmp" list file. The window and the terminal program add
// inputs by these rules.
#pragma once

#include <functional>
#include <string>
#include <vector>


// The paths a list file holds, one a line; false with a message when it
// cannot be read or is no list (a NUL byte).
bool ReadListFile(const std::string& path, std::vector<std::string>& entries,
                  std::string& error);

// The inputs that command-line arguments name. When the first argument's
// extension (letter case ignored) is ".tmp", it is a list file: its lines
// are the inputs and further arguments are ignored. Otherwise every argument
// is one input. False, with a message naming the file and the reason, when
// the list file cannot be read or is no text: a list holding a NUL byte is
// refused whole (a path never holds one; the file is not a list).
bool ReadInputNames(const std::vector<std::string>& args, std::vector<std::string>& inputs,
                    std::string& error);

// Hands each named input on in order: an existing file whose extension is one
// of `extensions` (any existing file when `checkExtension` is false) to
// `file`, an existing folder to `folder`. Anything else is passed over; when
// `passedOver` is given it gets the name and the reason (PassedOverReason).
// A special file (a named pipe, a device) is never handed on as a file.
void SortInputNames(const std::vector<std::string>& names,
                    const std::vector<std::string>& extensions, bool checkExtension,
                    const std::function<void(const std::string&)>& file,
                    const std::function<void(const std::string&)>& folder,
                    const std::function<void(const std::string& name, const std::string& reason)>&
                        passedOver = nullptr);

// Why a named input gives no task, as a message's end: "there is no such
// file or folder", "it is a named pipe (FIFO), not a file", or "not a video
// file of an accepted type (*.avi;...)". Empty for a name that is taken.
std::string PassedOverReason(const std::string& name, const std::vector<std::string>& extensions,
                             bool checkExtension = true);
