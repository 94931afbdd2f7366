#include "engine/output_names.h"

#include "engine/paths.h"
#include "engine/text_util.h"

namespace {

// The path without its extension, and the extension (from the file-name
// part's last ".").
std::pair<std::string, std::string> SplitExtension(const std::string& path) {
    const std::string ext = ExtractFileExt(path);
    return {path.substr(0, path.size() - ext.size()), ext};
}

std::string FirstFree(const std::string& stem, const std::string& ext,
                      const std::function<bool(const std::string&)>& taken) {
    if (!taken(stem + ext))
        return stem + ext;
    for (int k = 2;; ++k) {
        const std::string candidate = stem + "_" + IntToStr(k) + ext;
        if (!taken(candidate))
            return candidate;
    }
}

}  // namespace

std::string NameOutput(const OutputNaming& n, const std::string& outputName, int index) {
    const std::string dir = AddBackslash(n.outputDir);
    const std::string& ext = n.outputExtension;
    auto reaches = [&](const std::vector<std::string>& paths, const std::string& path) {
        for (const auto& p : paths)
            if (path == p || (n.sameFile && n.sameFile(path, p)))
                return true;
        return false;
    };
    auto exists = [&](const std::string& path) { return n.fileExists && n.fileExists(path); };
    auto taken = [&](const std::string& path) {
        return reaches(n.inputs, path) || reaches(n.batchOutputs, path) ||
               (n.rename && exists(path));
    };
    const std::string plain = dir + outputName + ext;
    if (!taken(plain))
        return plain;
    return FirstFree(dir + outputName + "_" + IntToStr(index + 1), ext, taken);
}

std::string TemporaryOutputName(const std::string& finalPath,
                                const std::function<bool(const std::string&)>& taken) {
    const auto [stem, ext] = SplitExtension(finalPath);
    return FirstFree(stem + ".converting", ext, taken);
}

std::string PartialOutputName(const std::string& finalPath,
                              const std::function<bool(const std::string&)>& taken) {
    const auto [stem, ext] = SplitExtension(finalPath);
    return FirstFree(stem + ".partial", ext, taken);
}
