/*
 * Text-only path helpers built on kPathDelim and kPathDirChars. NameStart finds where the file
 * name begins, and ExtractFileName and ExtractFileExt build on it. ResolveOutputPath relies on
 * IsAbsolutePath and AddBackslash, and ChooseHelpFile looks at files only through its callback.
 */
#include "engine/paths.h"

#include "engine/text_util.h"
#include "platform/path_delim.h"

std::string AddBackslash(std::string_view path) {
    std::string r(path);
    // Only kPathDelim counts as an ending, and an empty path becomes the separator alone.
    if (r.empty() || r.back() != kPathDelim)
        r += kPathDelim;
    return r;
}

static size_t NameStart(std::string_view path) {
    // The index just after the last separator, or 0 when there is none.
    const size_t p = path.find_last_of(kPathDirChars);
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string ExtractFileName(std::string_view path) {
    return std::string(path.substr(NameStart(path)));
}

std::string ExtractFileExt(std::string_view path) {
    const size_t start = NameStart(path);
    const size_t dot = path.rfind('.');
    // A dot before the name's start lies in the folder part, so a file "c" inside folder "a.b" has
    // no extension. A whole name ".cfg" is its own extension.
    if (dot == std::string_view::npos || dot < start)
        return {};
    return std::string(path.substr(dot));
}

std::string StripExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::string(name);
    return std::string(name.substr(0, dot));
}

bool HasInputExtension(std::string_view path, const std::vector<std::string>& extensions) {
    // The list's entries must already be lower case, since only the path's extension is lowered.
    const std::string ext = LowerAscii(ExtractFileExt(path));
    for (const auto& e : extensions)
        if (ext == e)
            return true;
    return false;
}

const std::vector<std::string>& InputExtensionList() {
    static const std::vector<std::string> list = {".avi", ".mpg", ".mpeg", ".mp4",
                                                  ".wmv", ".mov", ".vob",  ".asf"};
    return list;
}

std::string InputMaskOf(const std::vector<std::string>& extensions) {
    // Example: ".avi" and ".mp4" give "*.avi;*.mp4;", ending with ";".
    std::string mask;
    for (const auto& ext : extensions)
        mask += "*" + ext + ";";
    return mask;
}

bool IsAbsolutePath(std::string_view path) {
    if (path.empty())
        return false;
    if (path[0] == kPathDelim || path[0] == '/')
        return true;
    // A drive ("C:\", "C:") where the colon ends the folder part.
    return kPathDirChars.find(':') != std::string_view::npos && path.size() >= 2 && path[1] == ':';
}

std::string ResolveOutputPath(std::string_view typed, std::string_view appDir) {
    if (typed.empty() || IsAbsolutePath(typed))
        return std::string(typed);
    // Example: "././out" becomes "out", and "." or "./" becomes empty, so the result is then
    // appDir with its separator.
    std::string_view rest = typed;
    // "./out" and "out" name the same folder.
    while (rest.size() >= 2 && rest[0] == '.' && (rest[1] == kPathDelim || rest[1] == '/'))
        rest.remove_prefix(2);
    if (rest == ".")
        rest = {};
    return AddBackslash(appDir) + std::string(rest);
}

std::string ChooseHelpFile(const std::string& appDir, const std::string& preferred,
                           const std::function<bool(const std::string&)>& fileExists) {
    const std::string wanted = appDir + preferred;
    const std::string page = appDir + "Quillon.html";
    // The HTML page is chosen only when the preferred file is missing and the page exists. When
    // neither exists, the preferred path is still returned.
    return !fileExists(wanted) && fileExists(page) ? page : wanted;
}
