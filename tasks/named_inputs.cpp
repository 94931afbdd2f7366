#include "tasks/named_inputs.h"

#include "tasks/input_listing.h"

#include "engine/paths.h"
#include "engine/text_util.h"
#include "platform/file_system.h"

bool ReadInputNames(const std::vector<std::string>& args, std::vector<std::string>& inputs,
                    std::string& error) {
    inputs.clear();
    if (args.empty())
        return true;
    const std::string& first = args.front();
    if (LowerAscii(ExtractFileExt(first)) != ".tmp") {
        inputs = args;
        return true;
    }
    std::string content, reason;
    if (!ReadWholeFile(first, content, reason)) {
        error = "The list file \"" + first + "\" cannot be read. " + reason;
        return false;
    }
    inputs = ListFileEntries(content);
    return true;
}

void SortInputNames(const std::vector<std::string>& names,
                    const std::vector<std::string>& extensions, bool checkExtension,
                    const std::function<void(const std::string&)>& file,
                    const std::function<void(const std::string&)>& folder) {
    for (const auto& name : names) {
        if (FileExists(name)) {
            if (!checkExtension || HasInputExtension(name, extensions))
                file(name);
        } else if (DirectoryExists(name)) {
            folder(name);
        }
    }
}
