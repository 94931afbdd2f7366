/*
 * Picks a folder's input files by ";"-separated wildcard masks, and splits list-file text into
 * entries.
 */
#include "tasks/input_listing.h"

#include <algorithm>

#include "engine/text_util.h"
#include "platform/file_system.h"

// Both texts are lowered with LowerAscii, so only ASCII letter case is ignored.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    const std::string p = LowerAscii(pattern);
    const std::string n = LowerAscii(name);
    // star is the last "*" seen and mark is the name position it was tried at. On a mismatch the
    // "*" absorbs one more character and matching resumes after it. For "*.mp4" against "a.mp4",
    // "." fails at "a", the star absorbs "a", and the rest matches.
    size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    // Trailing "*" match the empty rest, so "a*" matches "a".
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

bool ListInputFolder(const std::string& dir, std::string_view mask, std::vector<std::string>& names,
                     std::string& error, std::vector<std::string>* special) {
    names.clear();
    if (special)
        special->clear();
    std::vector<DirEntry> entries;
    if (!ListDirectory(dir, entries, error))
        return false;
    std::vector<std::string_view> masks;
    size_t start = 0;
    // "*.mp4;;*.avi" splits into "*.mp4", "" and "*.avi". A trailing ";" adds no empty part.
    for (size_t semi = mask.find(';'); semi != std::string_view::npos;
         start = semi + 1, semi = mask.find(';', start))
        masks.push_back(mask.substr(start, semi - start));
    if (start < mask.size())
        masks.push_back(mask.substr(start));
    for (const auto& e : entries) {
        if (e.isDirectory || e.isHidden)
            continue;
        for (const auto m : masks) {
            if (!m.empty() && WildcardMatch(m, e.name)) {
                if (!e.isSpecial)
                    names.push_back(e.name);
                else if (special)
                    special->push_back(e.name);
                // A file matching several masks is listed only once.
                break;
            }
        }
    }
    const auto byName = [](const std::string& a, const std::string& b) {
        return LowerAscii(a) < LowerAscii(b);
    };
    // The sort is stable, so names equal apart from case keep the directory's order.
    std::stable_sort(names.begin(), names.end(), byName);
    if (special)
        std::stable_sort(special->begin(), special->end(), byName);
    return true;
}

std::vector<std::string> ListFileEntries(std::string_view content) {
    // A byte-order mark is removed only at the very start.
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    std::vector<std::string> entries;
    for (std::string& line : SplitLines(content)) {
        // A line of only blanks is dropped. Leading blanks are kept.
        const size_t end = line.find_last_not_of(" \t\r");
        if (end == std::string::npos)
            continue;
        line.erase(end + 1);
        entries.push_back(std::move(line));
    }
    return entries;
}
