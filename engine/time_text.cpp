#include "engine/time_text.h"

#include <cmath>
#include <cstdio>

#include "engine/text_util.h"

std::string FormatSeconds(double x) {
    if (!std::isfinite(x))
        return "00:00:00";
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
    const auto h = TryStrToInt(hours);
    const auto m = TryStrToInt(minutes);
    if (!h || !m || secs.empty() || secs[0] == '.')
        return -1;
    const auto s = TryParseDecimal(secs);
    if (!s)
        return -1;
    const int64_t whole = static_cast<int64_t>(*h) * 3600 + static_cast<int64_t>(*m) * 60;
    return static_cast<double>(whole) + *s;
}

bool ParsePositionText(std::string_view text, double& seconds) {
    if (const auto v = TryParseDecimal(text)) {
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
    return std::isfinite(seconds) ? RoundHalfEvenToInt(seconds * 1000.0) : 0;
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
    int64_t ms = Milliseconds(seconds);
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
