#include "engine/time_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/text_util.h"

namespace {

// Any double as a number of seconds the texts can hold: NaN as 0, anything
// beyond the limit (infinities included) as the limit.
double WithinFormatLimit(double x) {
    if (std::isnan(x))
        return 0;
    return std::clamp(x, -kFormatLimitSeconds, kFormatLimitSeconds);
}

// A run of decimal digits, at least one, as a whole number no larger than
// `most`; nothing for any other text.
std::optional<int64_t> DigitsUpTo(std::string_view s, int64_t most) {
    if (s.empty())
        return std::nullopt;
    int64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > most)
            return std::nullopt;
    }
    return v;
}

}  // namespace

std::string FormatSeconds(double x) {
    if (!std::isfinite(x))
        return "00:00:00";
    x = WithinFormatLimit(x);
    if (x < 0)
        return "-" + FormatSeconds(-x);
    int64_t t = static_cast<int64_t>(std::trunc(x));
    int64_t d = RoundHalfEvenToInt((x - static_cast<double>(t)) * 10.0);
    if (d >= 10) {
        t += 1;
        d = 0;
    }
    const int64_t h = t / 3600;
    const int64_t m = (t - 3600 * h) / 60;
    const int64_t s = t - 3600 * h - 60 * m;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(h),
                  static_cast<long long>(m), static_cast<long long>(s));
    std::string text = buf;
    if (d != 0)
        text += "." + IntToStr(d);
    return text;
}

double ParseTimeText(std::string_view text) {
    const size_t c1 = text.find(':');
    if (c1 == std::string_view::npos)
        return -1;
    const std::string_view hours = text.substr(0, c1);
    const std::string_view rest = text.substr(c1 + 1);
    const size_t c2 = rest.find(':');
    if (c2 == std::string_view::npos)
        return -1;
    const std::string_view minutes = rest.substr(0, c2);
    const std::string_view secs = rest.substr(c2 + 1);
    // Each field on its own is held below the longest time, so nothing
    // below can overflow; the sum is held to it as well.
    constexpr auto kMost = static_cast<int64_t>(kMaxTimeSeconds);
    const auto h = DigitsUpTo(hours, kMost / 3600);
    const auto m = DigitsUpTo(minutes, kMost / 60);
    const size_t dot = secs.find('.');
    const auto s = DigitsUpTo(secs.substr(0, dot), kMost);
    if (!h || !m || !s)
        return -1;
    double fraction = 0;
    if (dot != std::string_view::npos) {
        const std::string_view digits = secs.substr(dot + 1);
        if (digits.find_first_not_of("0123456789") != std::string_view::npos)
            return -1;
        // "0." and the digits read as one decimal: the nearest double.
        fraction = TryParseDecimal("0." + std::string(digits)).value_or(0);
    }
    const double total = static_cast<double>(*h * 3600 + *m * 60 + *s) + fraction;
    return total <= kMaxTimeSeconds ? total : -1;
}

bool ParsePositionText(std::string_view text, double& seconds) {
    if (const auto v = TryParseDecimal(text)) {
        if (!std::isfinite(*v) || std::fabs(*v) > kMaxTimeSeconds)
            return false;
        seconds = *v;
        return true;
    }
    const double t = ParseTimeText(text);
    if (t < 0)
        return false;
    seconds = t;
    return true;
}

namespace {

// Whole milliseconds, halves to even.
int64_t Milliseconds(double seconds) {
    return std::isfinite(seconds) ? RoundHalfEvenToInt(WithinFormatLimit(seconds) * 1000.0) : 0;
}

// ".25" for 250 ms, "" for 0.
std::string Fraction(int64_t ms) {
    if (ms == 0)
        return {};
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(ms));
    std::string text = buf;
    while (text.back() == '0')
        text.pop_back();
    return text;
}

}  // namespace

std::string FormatCutSeconds(double seconds) {
    const int64_t ms = Milliseconds(seconds);
    if (ms < 0)
        return "-" + FormatCutSeconds(-seconds);
    return FormatSeconds(static_cast<double>(ms / 1000)) + Fraction(ms % 1000);
}

std::string SecondsArgument(double seconds) {
    const int64_t ms = Milliseconds(seconds);
    if (ms < 0)
        return "-" + SecondsArgument(-seconds);
    return IntToStr(ms / 1000) + Fraction(ms % 1000);
}
