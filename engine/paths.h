// Path texts: the program's own rules for separators, names and extensions.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The path with the directory separator appended unless it already ends with it.
std::string AddBackslash(std::string_view path);
// The text after the last directory separator (the whole path if none).
std::string ExtractFileName(std::string_view path);
// The extension of the file-name part: from its last "." to the end, dot
// included; empty when the name has no ".".
std::string ExtractFileExt(std::string_view path);
// The name without its last "." and what follows; a name without "." whole.
// Separators are not looked at.
std::string StripExtension(std::string_view name);
// True when the path's extension, lower-cased (ASCII), equals an entry.
bool HasInputExtension(std::string_view path, const std::vector<std::string>& extensions);

// The extensions accepted as inputs, lower case with their dots, in order.
const std::vector<std::string>& InputExtensionList();
// The file mask of a folder scan: "*" + extension + ";" for each extension.
std::string InputMaskOf(const std::vector<std::string>& extensions);

// True when the path does not depend on a current folder: it begins with the
// separator (or, on Windows, "/", a drive "C:" or a UNC "\\").
bool IsAbsolutePath(std::string_view path);
// An output folder as the user entered it, made whole: a relative one is
// taken inside the application folder `appDir` (which ends with the
// separator); empty and absolute paths stay as they are.
std::string ResolveOutputPath(std::string_view typed, std::string_view appDir);

// The help file Help opens: `appDir` + `preferred` (the system's help file
// name), or the HTML page shipped beside it when the preferred file is not
// there (a Windows build carries the HTML page, not a compiled help file).
std::string ChooseHelpFile(const std::string& appDir, const std::string& preferred,
                           const std::function<bool(const std::string&)>& fileExists);
