#include "profiles/catalogue.h"

#include <algorithm>

#include "engine/paths.h"
#include "engine/text_util.h"
#include "platform/file_system.h"

std::vector<std::string> ListFilesByExt(const std::string& dir, const std::string& extension) {
    std::vector<std::string> names;
    const std::string wanted = LowerAscii(extension);
    std::vector<DirEntry> entries;
    std::string error;
    if (!ListDirectory(dir, entries, error))
        return names;
    for (const auto& e : entries) {
        if (e.isDirectory)
            continue;
        const size_t dot = e.name.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : e.name.substr(dot);
        if (LowerAscii(ext) == wanted)
            names.push_back(e.name);
    }
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = LowerAscii(a), lb = LowerAscii(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}
