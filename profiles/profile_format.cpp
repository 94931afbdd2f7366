#include "profiles/profile_format.h"

#include <algorithm>

#include "engine/text_util.h"
#include "engine/transcoder_options.h"
#include "platform/command_line.h"
#include "platform/path_delim.h"
#include "prefs/newinifile.h"

namespace {

// A "Para" beyond any real profile (a slip of the keyboard, a damaged file)
// would make the walk read billions of empty positions; it stops here.
constexpr int32_t kMaxParameters = 1000;

ParamGroup GroupOfSort(int32_t sort) {
    switch (sort) {
        case 1:
            return ParamGroup::Video;
        case 2:
            return ParamGroup::Audio;
        case 3:
            return ParamGroup::Advanced;
        default:
            return ParamGroup::None;
    }
}

// Text the user typed (a free value, a custom size) is one word of the
// command line, whatever blanks or quotes it holds; plain text stays as it is.
std::string OneArgument(const std::string& text) {
    const std::vector<std::string> words = SplitCommandLine(text);
    return words.size() == 1 && words.front() == text ? text : QuoteArgument(text);
}

}  // namespace

std::vector<std::string> SplitCommaList(std::string_view text) {
    std::vector<std::string> items;
    size_t comma = text.find(',');
    while (comma != std::string_view::npos) {
        items.emplace_back(text.substr(0, comma));
        text.remove_prefix(comma + 1);
        comma = text.find(',');
    }
    return items;
}

std::string ProfilePath(const std::string& appDir, const std::string& displayName) {
    return appDir + "Profiles" + kPathDelim + displayName + ".apf";
}

std::vector<ProfileParameter> WalkProfile(const TNewInifile& ini) {
    if (ini.Damaged())
        throw IniFileError(
            "The profile \"" + ini.FileName() +
            "\" is damaged: it holds a NUL byte, and what follows it cannot be read.");
    std::vector<ProfileParameter> params;
    const int32_t n = std::min(ini.ReadInteger("Main", "Para", 0), kMaxParameters);
    ParamGroup group = ParamGroup::None;
    for (int32_t i = 0; i < n; ++i) {
        ProfileParameter p;
        p.name = ini.ReadString("Main", IntToStr(i), "");
        p.sort = ini.ReadInteger(p.name, "Sort", -1);
        // A Sort outside 1..3 keeps the group of the parameter before it.
        if (const ParamGroup g = GroupOfSort(p.sort); g != ParamGroup::None)
            group = g;
        p.group = group;
        p.readOnly = ini.ReadBool(p.name, "ReadOnly", false);
        p.isList = ini.ReadBool(p.name, "List", true);
        p.caption = ini.ReadString(p.name, "Caption", "");
        p.value = ini.ReadString(p.name, "Value", "");
        p.index = ini.ReadInteger(p.name, "Index", 0);
        p.cmd = ini.ReadString(p.name, "cmd", "");
        params.push_back(std::move(p));
    }
    return params;
}

std::string ProfileType(const TNewInifile& ini) {
    return ini.ReadString("Main", "Type", "mp4");
}

std::string InitialShownValue(const ProfileParameter& p) {
    if (!p.isList)
        return p.caption;
    const std::vector<std::string> captions = SplitCommaList(p.caption);
    if (captions.empty())
        return {};
    // An Index that names no caption shows the first one.
    if (p.index < 0 || static_cast<size_t>(p.index) >= captions.size())
        return captions.front();
    return captions[static_cast<size_t>(p.index)];
}

std::string AssembleArguments(const std::vector<ProfileParameter>& params,
                              const ShownValueLookup& shown, std::string* problem) {
    if (problem)
        problem->clear();
    std::string text;
    for (const ProfileParameter& p : params) {
        if (p.group == ParamGroup::None)
            continue;  // no editor row: it takes no part
        auto shownText = [&] { return shown ? shown(p.group, p.name).value_or("") : ""; };
        std::string value;
        bool typed = false;  // the user's text rather than the profile's
        if (p.isList) {
            const std::vector<std::string> captions = SplitCommaList(p.caption);
            const std::vector<std::string> values = SplitCommaList(p.value);
            value = shownText();
            const auto hit = std::find_if(captions.begin(), captions.end(),
                                          [&](const auto& c) { return EqualsNoCase(c, value); });
            typed = hit == captions.end();
            if (hit != captions.end()) {
                const size_t k = static_cast<size_t>(hit - captions.begin());
                if (k < values.size()) {
                    value = values[k];
                } else if (!p.cmd.empty()) {
                    // The caption has no value to hand on: the run must not
                    // guess one.
                    if (problem)
                        *problem = "The parameter \"" + p.name + "\" has no value for \"" +
                                   captions[k] + "\".";
                    return {};
                }
            }
        } else if (p.readOnly) {
            value = p.value;
        } else {
            value = shownText();
            typed = true;
        }
        if (p.cmd.empty() || value.empty())
            continue;
        if (value == "\\")
            value.clear();  // a switch without argument
        else if (typed)
            value = OneArgument(value);
        const std::string piece = " " + p.cmd + " " + value;
        // Each parameter adds whole options: nothing that adds a file, and
        // no option that waits for the next parameter's word.
        const std::string refused = SwitchesProblem(SplitCommandLine(piece));
        if (!refused.empty()) {
            if (problem)
                *problem = "The parameter \"" + p.name + "\" " + refused + ".";
            return {};
        }
        text += piece;
    }
    return text;
}

void StoreEditorValues(TNewInifile& ini, const EditorRowLookup& rows) {
    const int32_t count = std::min(ini.ReadInteger("Main", "Para", 0), kMaxParameters);
    ParamGroup group = ParamGroup::None;
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = ini.ReadString("Main", IntToStr(i), "");
        const int32_t sort = ini.ReadInteger(name, "Sort", -1);
        if (ini.ReadBool(name, "ReadOnly", false))
            continue;
        if (GroupOfSort(sort) != ParamGroup::None)
            group = GroupOfSort(sort);
        if (group == ParamGroup::None)
            continue;
        const bool isList = ini.ReadBool(name, "List", true);
        const std::optional<EditorRow> row = rows ? rows(group, name) : std::nullopt;
        if (!row)
            continue;
        if (isList) {
            const auto hit =
                std::find_if(row->pickList.begin(), row->pickList.end(),
                             [&](const auto& c) { return EqualsNoCase(c, row->shown); });
            if (hit != row->pickList.end())
                ini.WriteInteger(name, "Index", static_cast<int32_t>(hit - row->pickList.begin()));
        } else {
            ini.WriteString(name, "Caption", row->shown);
            ini.WriteString(name, "Value", row->shown);
        }
    }
}
