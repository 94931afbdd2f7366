/*
 * Reads a profile for a run and keeps one shown value per parameter, in a vector indexed like the
 * parameter list. The constructor fills each value with what the editor row shows at load, and Set
 * changes one by name with the same checks an editor row applies. Lookup hands the values to
 * AssembleArguments. ProfileDefaults chains reading, ChosenValues and assembly without any Set, so
 * it yields the switches of the profile's own values.
 */
#include "profiles/profile_values.h"

#include <exception>
#include <memory>

#include "engine/text_util.h"
#include "platform/file_system.h"
#include "prefs/newinifile.h"
#include "profiles/frame_size.h"

bool ReadProfileForRun(const std::string& path, std::string& type,
                       std::vector<ProfileParameter>& params, std::string& reason) {
    if (!FileExists(path)) {
        reason = "Its file \"" + path + "\" is missing.";
        return false;
    }
    // Any std::exception from opening the file, ProfileType or WalkProfile (a damaged file)
    // becomes the reason. When WalkProfile throws, `type` has already been written, so callers
    // must check the result.
    try {
        auto ini = std::make_unique<TNewInifile>(path);
        type = ProfileType(*ini);
        params = WalkProfile(*ini);
        SaveAndFree(ini);
    } catch (const std::exception& e) {
        reason = e.what();
        return false;
    }
    return true;
}

namespace {

// Quotes each item and joins them with ", ": {"a", "b"} gives "a", "b" with its quotes. An empty
// list gives empty text.
std::string Listed(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "\"" : ", \"") + item + "\"";
    return text;
}

}  // namespace

ChosenValues::ChosenValues(std::vector<ProfileParameter> params) : params_(std::move(params)) {
    // Parameters without a group get an empty value because the editors have no row for them, but
    // they keep their slot so the indexes of shown_ and params_ stay aligned.
    for (const ProfileParameter& p : params_)
        shown_.push_back(p.group == ParamGroup::None ? std::string() : InitialShownValue(p));
}

bool ChosenValues::Set(const std::string& name, const std::string& text, std::string& error) {
    std::vector<std::string> names;
    // names collects only grouped parameters, for the message when no name matches. The first
    // grouped parameter whose name matches, ignoring case, decides the outcome.
    for (size_t i = 0; i < params_.size(); ++i) {
        const ProfileParameter& p = params_[i];
        if (p.group == ParamGroup::None)
            continue;  // no editor row: nothing to set
        names.push_back(p.name);
        if (!EqualsNoCase(p.name, name))
            continue;
        if (p.isList) {
            const std::vector<std::string> captions = SplitCommaList(p.caption);
            // Sizes are accepted only when the parameter's own name is exactly "Video Size" and
            // one caption is exactly "Custom Size", both compared with case.
            const bool customSize = p.name == "Video Size" && [&] {
                for (const auto& c : captions)
                    if (c == "Custom Size")
                        return true;
                return false;
            }();
            for (const std::string& c : captions) {
                // When sizes are accepted, "Custom Size" itself is refused as a choice, because a
                // real size must be given instead. The stored text is the caption's own spelling,
                // not the user's.
                if (EqualsNoCase(c, text) && !(customSize && c == "Custom Size")) {
                    shown_[i] = c;
                    return true;
                }
            }
            if (customSize) {
                // A text that ParseFrameSize accepts is stored in the form it returns.
                if (const auto size = ParseFrameSize(text)) {
                    shown_[i] = *size;
                    return true;
                }
            }
            std::vector<std::string> offered;
            for (const auto& c : captions)
                if (!(customSize && c == "Custom Size"))
                    offered.push_back(c);
            error = "\"" + p.name + "\" has no choice \"" + text + "\". It takes " +
                    Listed(offered) +
                    (customSize ? ", or a size WIDTHxHEIGHT (16 to 8192 each)." : ".");
            return false;
        }
        if (p.readOnly) {
            error = "\"" + p.name + "\" is fixed by the profile (\"" + p.caption +
                    "\") and cannot be set.";
            return false;
        }
        // A free value is kept exactly as typed; AssembleArguments later makes it one command-line
        // word.
        shown_[i] = text;
        return true;
    }
    error =
        "The profile has no parameter \"" + name + "\". Its parameters are " + Listed(names) + ".";
    return false;
}

std::string ChosenValues::Shown(const ProfileParameter& p) const {
    // Matching is by address, so `p` must be an element of Parameters(). An equal copy of a
    // parameter gets empty text.
    for (size_t i = 0; i < params_.size(); ++i)
        if (&params_[i] == &p)
            return shown_[i];
    return {};
}

ShownValueLookup ChosenValues::Lookup() const {
    // The lambda captures this, so it must not be called after this ChosenValues is destroyed.
    return [this](ParamGroup group, const std::string& name) -> std::optional<std::string> {
        // The editor's row of that name: the first one, letter case ignored.
        for (size_t i = 0; i < params_.size(); ++i)
            if (params_[i].group == group && EqualsNoCase(params_[i].name, name))
                return shown_[i];
        return std::nullopt;
    };
}

bool ProfileDefaults(const std::string& path, std::string& type, std::string& arguments,
                     std::string& reason) {
    std::vector<ProfileParameter> params;
    if (!ReadProfileForRun(path, type, params, reason))
        return false;
    const ChosenValues values(std::move(params));
    std::string problem;
    // A non-empty problem means the returned text must not be used.
    arguments = AssembleArguments(values.Parameters(), values.Lookup(), &problem);
    if (!problem.empty()) {
        reason = problem;
        return false;
    }
    return true;
}
