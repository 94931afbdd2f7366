/*
 * Checks typed frame sizes. ParseFrameDimension trims blanks, takes one to five digits within
 * range and rounds odd values up. ParseFrameSize splits at the first 'x' or 'X', parses both
 * halves and writes them back.
 */
#include "profiles/frame_size.h"

std::optional<int> ParseFrameDimension(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // At most five digits keeps n at or below 99999, so the int cannot overflow before the range
    // check.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < kMinFrameDimension || n > kMaxFrameDimension)
        return std::nullopt;
    // "17" gives 18; the upper bound 8192 is even, so rounding never goes past it.
    return n % 2 == 0 ? n : n + 1;
}

std::optional<std::string> ParseFrameSize(std::string_view text) {
    // "640x480x2" splits at the first 'x', and the height "480x2" then fails on its 'x'; " 641 X
    // 479 " gives "642x480".
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    const std::optional<int> width = ParseFrameDimension(text.substr(0, x));
    const std::optional<int> height = ParseFrameDimension(text.substr(x + 1));
    if (!width || !height)
        return std::nullopt;
    return std::to_string(*width) + "x" + std::to_string(*height);
}
