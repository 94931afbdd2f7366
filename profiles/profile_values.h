// A profile chosen for a run and the values chosen for its parameters, held
// without the parameter editors: each value starts as the editor shows it
// right after the profile is loaded, and is changed by name as a user changes
// an editor row. The terminal program converts with these; the window's
// editors hold the same values for the same choices.
#pragma once

#include <string>
#include <vector>

#include "profiles/profile_format.h"

// Reads a profile for a run: its output type and parameters. False, with the
// reason, when its file is missing or cannot be read: a run must not go on
// without the switches of the profile chosen.
bool ReadProfileForRun(const std::string& path, std::string& type,
                       std::vector<ProfileParameter>& params, std::string& reason);

class ChosenValues {
public:
    explicit ChosenValues(std::vector<ProfileParameter> params);

    // Sets the parameter named `name` (letter case ignored) to `text`, as the
    // editor row lets a user: a pick list takes one of its captions (letter
    // case ignored), and "Video Size", when it offers "Custom Size", also a
    // size "WxH" that the custom size dialog accepts; a free value that is
    // not read-only takes any text. False with a message saying what the
    // parameter takes when it is unknown or the text is refused.
    bool Set(const std::string& name, const std::string& text, std::string& error);

    // The value shown for a parameter (the editors have no row for a
    // parameter without a group: empty).
    std::string Shown(const ProfileParameter& p) const;
    // The values by group and name, as the argument assembly reads them.
    ShownValueLookup Lookup() const;
    const std::vector<ProfileParameter>& Parameters() const { return params_; }

private:
    std::vector<ProfileParameter> params_;
    std::vector<std::string> shown_;  // one per parameter
};

// A profile's switches at its own values and its output type (without the
// dot); false with the reason when it cannot be read or used.
bool ProfileDefaults(const std::string& path, std::string& type, std::string& arguments,
                     std::string& reason);
