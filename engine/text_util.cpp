/*
 * Number and text helpers used across the program: half-even rounding, ASCII-only case folding,
 * comparison and search, strict parsing of 32-bit integers and decimal numbers, UTF-8 checking and
 * line splitting. The functions keep no state. LowerChar is the single case rule behind
 * LowerAscii, EqualsNoCase and FindNoCase, and IsValidUtf8 steps through a text with
 * Utf8SequenceLength. The parsers give nothing, rather than a partial value, when any character is
 * out of place.
 */
#include "engine/text_util.h"

#include <cfenv>
#include <charconv>
#include <cmath>

double RoundHalfEven(double x) {
    // std::nearbyint follows the current rounding mode; the program never
    // changes it from round-to-nearest-even, but say so explicitly.
    const int old = std::fegetround();
    if (old != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(x);
    if (old != FE_TONEAREST)
        std::fesetround(old);
    return r;
}

int64_t RoundHalfEvenToInt(double x) {
    const double r = RoundHalfEven(x);
    // NaN is the only value not equal to itself. The bounds sit just inside the int64 range (about
    // ±9.223e18), so the cast below never meets a value it cannot hold, and anything beyond,
    // infinities included, saturates.
    if (!(r == r))
        return 0;  // NaN
    if (r >= 9.2e18)
        return INT64_MAX;
    if (r <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(r);
}

static char LowerChar(char c) {
    // Only A to Z move, by the 32 between the ASCII cases. Every other byte, each byte of a
    // multi-byte UTF-8 sequence included, stays as it is.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string LowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = LowerChar(c);
    return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i]))
            return false;
    return true;
}

size_t FindNoCase(std::string_view hay, std::string_view needle, size_t from) {
    // An empty needle matches at `from` itself, so ("ab", "", 2) gives 2 and a `from` of 3 gives
    // npos. Otherwise each start is tried until the needle would run past the end: "Hello" and
    // "LL" give 2.
    if (needle.empty())
        return from <= hay.size() ? from : std::string_view::npos;
    if (hay.size() < needle.size())
        return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && LowerChar(hay[i + k]) == LowerChar(needle[k]))
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

std::optional<int32_t> TryStrToInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    // The sign comes before the hex marker, so "-$FF" reads as -255. "0x" needs both characters,
    // and a text that ends right after a marker gives nothing.
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= s.size())
        return std::nullopt;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    // Hexadecimal wraps modulo 2^32: "$FFFFFFFF" gives -1 and "$80000000" gives -2147483648. A
    // minus sign then negates in unsigned arithmetic, so "-$1" gives -1.
    if (hex) {
        const auto u = static_cast<uint32_t>(v);
        const auto signedValue = static_cast<int32_t>(u);
        return negative ? static_cast<int32_t>(0u - u) : signedValue;
    }
    if (negative) {
        if (v > 2147483648ull)
            return std::nullopt;
        return static_cast<int32_t>(-static_cast<int64_t>(v));
    }
    if (v > 2147483647ull)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

std::optional<double> TryParseDecimal(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    // A digit is required before or after the point, so ".5" passes while "." and "+" do not.
    // Checking the grammar first also keeps out "inf" and "nan", which from_chars would accept.
    if (digits == 0)
        return std::nullopt;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i, ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    // from_chars does not take a leading '+' and always uses '.'.
    std::string_view body = s;
    if (!body.empty() && body[0] == '+')
        body.remove_prefix(1);
    double value = 0;
    const auto res = std::from_chars(body.data(), body.data() + body.size(), value);
    if (res.ec != std::errc() || res.ptr != body.data() + body.size())
        return std::nullopt;
    return value;
}

std::string IntToStr(int64_t v) {
    return std::to_string(v);
}

size_t Utf8SequenceLength(std::string_view s, size_t at) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    if (at >= s.size())
        return 0;
    const unsigned char c = b(at);
    if (c < 0x80)
        return 1;
    size_t n = 0;
    unsigned min = 0;
    unsigned value = 0;
    // Lead bytes C0, C1 and F5 to FF never start a valid sequence; longer overlong forms fail the
    // `min` test below. For example, C3 A9 builds (0x03 << 6) | 0x29 = 0xE9, which is at least
    // 0x80, so the length is 2.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, min = 0x80, value = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, min = 0x800, value = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, min = 0x10000, value = c & 0x07u;
    } else {
        return 0;
    }
    if (at + n > s.size())
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((b(at + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (b(at + i) & 0x3Fu);
    }
    // E0 80 80 builds 0, below 0x800, and ED A0 80 builds 0xD800, a surrogate, so both give 0.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return n;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8SequenceLength(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // CR LF is taken as one break, so "a\r\nb" gives two lines, while "\r\r" gives two
            // empty lines.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}
