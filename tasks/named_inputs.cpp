/*
 * Turns the command-line arguments into input names. A first argument ending in ".tmp" (any case)
 * is read as a list file whose lines are the inputs; otherwise the arguments themselves are the
 * inputs. SortInputNames then sends each name to the file or folder callback, or to passedOver
 * with the reason PassedOverReason gives.
 */
#include "tasks/named_inputs.h"

#include "engine/paths.h"
#include "engine/text_util.h"
#include "platform/file_system.h"
#include "tasks/input_listing.h"

bool ReadListFile(const std::string& path, std::vector<std::string>& entries,
                  std::string& error) {
    std::string content, reason;
    if (!ReadWholeFile(path, content, reason)) {
        error = "The list file \"" + path + "\" cannot be read. " + reason;
        return false;
    }
    // The NUL check runs on the whole content before any splitting, so a failing file adds nothing
    // and leaves `entries` as it was.
    if (content.find('\0') != std::string::npos) {
        error = "The list file \"" + path +
                "\" is not a list of paths: it holds a NUL byte. Nothing of it was added.";
        return false;
    }
    entries = ListFileEntries(content);
    return true;
}

bool ReadInputNames(const std::vector<std::string>& args, std::vector<std::string>& inputs,
                    std::string& error) {
    inputs.clear();
    if (args.empty())
        return true;
    const std::string& first = args.front();
    // Only the first argument decides. When it ends in ".tmp", the other arguments are ignored.
    if (LowerAscii(ExtractFileExt(first)) != ".tmp") {
        inputs = args;
        return true;
    }
    // `inputs` was cleared above, so a failed read leaves it empty.
    return ReadListFile(first, inputs, error);
}

void SortInputNames(const std::vector<std::string>& names,
                    const std::vector<std::string>& extensions, bool checkExtension,
                    const std::function<void(const std::string&)>& file,
                    const std::function<void(const std::string&)>& folder,
                    const std::function<void(const std::string&, const std::string&)>& passedOver) {
    for (const auto& name : names) {
        const FileKind kind = KindOfFile(name);
        // A regular file with an unaccepted extension goes to passedOver, not to `file`.
        // passedOver may be empty, and then such names are dropped silently.
        if (kind == FileKind::Regular && (!checkExtension || HasInputExtension(name, extensions)))
            file(name);
        else if (kind == FileKind::Directory)
            folder(name);
        else if (passedOver)
            passedOver(name, PassedOverReason(name, extensions, checkExtension));
    }
}

std::string PassedOverReason(const std::string& name, const std::vector<std::string>& extensions,
                             bool checkExtension) {
    switch (KindOfFile(name)) {
        case FileKind::Missing:
            return "there is no such file or folder";
        case FileKind::Special:
            return "it is " + SpecialFileWhat(name) + ", not a file";
        case FileKind::Regular:
            if (checkExtension && !HasInputExtension(name, extensions))
                return "not a video file of an accepted type (" + InputMaskOf(extensions) + ")";
            // Empty for a regular file that would be accepted.
            return {};
        case FileKind::Directory:
            return {};
    }
    // Reached only for a FileKind value the switch does not list.
    return {};
}
