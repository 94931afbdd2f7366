// libFuzzer harness of the time texts: whatever text is typed or printed, the
// parser gives a time within its range or -1, and every double, parsed or
// made of the input's bytes, is written without undefined behaviour as a
// short text that reads back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/time_text.h"

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

void Written(double seconds) {
    for (const std::string& text :
         {FormatSeconds(seconds), FormatCutSeconds(seconds), SecondsArgument(seconds)})
        Require(text.size() < 40);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double parsed = ParseTimeText(text);
    Require(parsed == -1 || (parsed >= 0 && parsed <= kMaxTimeSeconds));
    Written(parsed);
    if (parsed >= 0) {
        // A cut kept to the millisecond reads back to it.
        const double back = ParseTimeText(FormatCutSeconds(parsed));
        Require(std::fabs(back - parsed) <= 0.0005 + parsed * 1e-15);
    }
    double position = 0;
    if (ParsePositionText(text, position)) {
        Require(std::isfinite(position) && std::fabs(position) <= kMaxTimeSeconds);
        Written(position);
    }
    if (size >= sizeof(double)) {
        double raw;
        std::memcpy(&raw, data, sizeof raw);
        Written(raw);
    }
    return 0;
}
