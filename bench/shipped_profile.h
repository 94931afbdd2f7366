// A shipped profile's switches and extension at its defaults, as the window
// assembles them when nothing was changed in its editors.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/text_util.h"
#include "prefs/newinifile.h"
#include "profiles/profile_format.h"

struct ProfileArguments {
    std::string arguments;
    std::string extension;
};

inline ProfileArguments ShippedProfile(const std::string& name) {
    const TNewInifile ini(std::string(QUILLON_SOURCE_DIR) + "/data/Profiles/" + name + ".apf");
    const std::vector<ProfileParameter> params = WalkProfile(ini);
    std::string problem;
    ProfileArguments p;
    p.arguments = AssembleArguments(
        params,
        [&](ParamGroup g, const std::string& row) -> std::optional<std::string> {
            for (const ProfileParameter& q : params)
                if (q.group == g && EqualsNoCase(q.name, row))
                    return InitialShownValue(q);
            return std::nullopt;
        },
        &problem);
    p.extension = "." + ProfileType(ini);
    return p;
}
