/*
 * Lists the profile files of one or more folders in a fixed order. ListFilesByExt filters one
 * folder's entries that are not folders by extension, ignoring case, and sorts them with
 * ListedBefore. ListProfiles runs it over each folder in turn and keeps the first entry for each
 * display name. It then sorts the merged list by file name the same way. ProfileNames takes the
 * names from the result, so its order matches ListProfiles.
 */
#include "profiles/catalogue.h"

#include <algorithm>
#include <set>

#include "engine/paths.h"
#include "engine/text_util.h"
#include "platform/file_system.h"

namespace {

// Letter case ignored first, so the order is the same on every system; exact
// text second, so names that differ in case only keep a fixed order too.
bool ListedBefore(const std::string& a, const std::string& b) {
    const std::string la = LowerAscii(a), lb = LowerAscii(b);
    // "Abc" and "abc" lower-case alike, so the exact compare decides and "Abc" comes first ('A' is
    // 65, 'a' is 97); "b" and "A" differ once lower-cased, so "A" comes first.
    return la != lb ? la < lb : a < b;
}

}  // namespace

std::vector<std::string> ListFilesByExt(const std::string& dir, const std::string& extension) {
    std::vector<std::string> names;
    const std::string wanted = LowerAscii(extension);
    std::vector<DirEntry> entries;
    std::string error;
    // A folder that cannot be listed gives an empty list; the error text is dropped.
    if (!ListDirectory(dir, entries, error))
        return names;
    for (const auto& e : entries) {
        if (e.isDirectory)
            continue;
        // The extension runs from the last dot, dot included: "x.tar.apf" gives ".apf". A name
        // with no dot gives an empty extension, which only an empty `extension` matches.
        const size_t dot = e.name.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : e.name.substr(dot);
        if (LowerAscii(ext) == wanted)
            names.push_back(e.name);
    }
    std::stable_sort(names.begin(), names.end(), ListedBefore);
    return names;
}

std::vector<ProfileEntry> ListProfiles(const std::vector<std::string>& folders) {
    struct Listed {
        std::string file;
        ProfileEntry entry;
    };
    std::vector<Listed> listed;
    std::set<std::string> seen;
    for (const std::string& folder : folders) {
        for (const std::string& file : ListFilesByExt(folder, ".apf")) {
            std::string name = StripExtension(file);
            // `seen` compares names exactly, so "Foo" and "foo" from different folders are both
            // listed.
            if (seen.insert(name).second)
                listed.push_back({file, {std::move(name), AddBackslash(folder) + file}});
        }
    }
    // The stable sort keeps the earlier folder's entry first when two file names compare equal.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return ListedBefore(a.file, b.file); });
    std::vector<ProfileEntry> catalogue;
    for (Listed& l : listed)
        catalogue.push_back(std::move(l.entry));
    return catalogue;
}

std::vector<std::string> ProfileNames(const std::vector<ProfileEntry>& catalogue) {
    std::vector<std::string> names;
    for (const ProfileEntry& e : catalogue)
        names.push_back(e.name);
    return names;
}
