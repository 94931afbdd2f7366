// A shipped profile's switches and extension at its defaults, as the window
// assembles them when nothing was changed in its editors, or with some rows
// showing other captions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/text_util.h"
#include "prefs/newinifile.h"
#include "profiles/profile_format.h"

struct ProfileArguments {
    std::string arguments;
    std::string extension;
    std::string problem;  // why the switches could not be assembled
};

// `shown`: row name to the caption it shows instead of its default.
inline ProfileArguments ShippedProfile(const std::string& name,
                                       const std::map<std::string, std::string>& shown = {}) {
    const TNewInifile ini(std::string(QUILLON_SOURCE_DIR) + "/data/Profiles/" + name + ".apf");
    const std::vector<ProfileParameter> params = WalkProfile(ini);
    ProfileArguments p;
    p.arguments = AssembleArguments(
        params,
        [&](ParamGroup g, const std::string& row) -> std::optional<std::string> {
            for (const auto& [other, caption] : shown)
                if (EqualsNoCase(other, row))
                    return caption;
            for (const ProfileParameter& q : params)
                if (q.group == g && EqualsNoCase(q.name, row))
                    return InitialShownValue(q);
            return std::nullopt;
        },
        &p.problem);
    p.extension = "." + ProfileType(ini);
    return p;
}
