// libFuzzer harness of the INI class and what reads through it: any bytes as
// a preferences file or a profile. Reading keys, writing them back, telling a
// damaged file, the preferences in force and a profile's switches take any
// text without a crash, and a value written reads back.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/text_util.h"
#include "prefs/newinifile.h"
#include "prefs/preferences.h"
#include "profiles/profile_format.h"

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TNewInifile ini("fuzz.ini", text);
    PreferencesDamage(ini);
    const PreferencesInForce prefs = ReadPreferences(ini, "/app/");
    Require(prefs.simultaneous >= 1 && prefs.simultaneous <= kMaxSimultaneous);
    ChooseProfile(prefs, {"a", "b"});
    ini.ReadFloat("Main", "x", 1.5);
    ini.ReadBool("Main", "Auto Exit", false);

    // A profile: its walk and the switches at the shown values.
    try {
        const std::vector<ProfileParameter> params = WalkProfile(ini);
        ProfileType(ini);
        std::string problem;
        AssembleArguments(
            params,
            [&](ParamGroup g, const std::string& row) -> std::optional<std::string> {
                for (const ProfileParameter& p : params)
                    if (p.group == g && EqualsNoCase(p.name, row))
                        return InitialShownValue(p);
                return std::nullopt;
            },
            &problem);
    } catch (const IniFileError&) {
        Require(ini.Damaged());  // only a file cut at a NUL byte is refused
    }

    // A value without line breaks written into a section the file does not
    // hold yet reads back, whatever the rest of the file holds.
    const std::string value = "v=[x] " + std::to_string(size);
    WritePreferences(ini, prefs);
    ini.WriteString("Fuzz Section", "Fuzz Key", value);
    if (FindNoCase(text, "[Fuzz Section]") == std::string_view::npos)
        Require(ini.ReadString("Fuzz Section", "Fuzz Key", "") == value);
    return 0;
}
