/*
 * Builds the terminal program's texts: words and command lines quoted for a shell, JSON string
 * literals, base64, and one-line JSON objects. A JsonLine starts as "{", and each field call
 * passes through Key, which puts the escaped key and a colon before the value. Done appends the
 * closing brace.
 */
#include "cli/cli_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/text_util.h"

std::string ShellQuote(std::string_view word) {
    auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
    };
    // An empty word is never bare, so it comes out as '' and the shell still receives it as an
    // argument.
    bool bare = !word.empty();
    for (const char c : word)
        bare = bare && plain(c);
    if (bare)
        return std::string(word);
    std::string quoted = "'";
    for (const char c : word) {
        // A quote cannot appear inside single quotes, so it closes the quoting, adds an escaped
        // quote and reopens: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string ShellCommand(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& w : words)
        line += (line.empty() ? "" : " ") + ShellQuote(w);
    return line;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            // A nonzero n copies the whole sequence and skips its other n-1 bytes. Zero replaces
            // only this one byte, and the next byte is examined on its own.
            const size_t n = Utf8SequenceLength(text, i);
            if (n == 0) {
                out += "\\ufffd";
            } else {
                out.append(text.substr(i, n));
                i += n - 1;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

std::string Base64(std::string_view bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every 3 bytes make 4 digits, with a final partial group rounded up: 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        unsigned v = 0;
        // A short last group is filled with zero bits so that all three bytes are always shifted
        // in.
        for (size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

void JsonLine::Key(std::string_view key) {
    // A size above 1 means a field already follows the "{", so a comma separates it.
    if (text_.size() > 1)
        text_ += ",";
    text_ += JsonString(key) + ":";
}

JsonLine& JsonLine::Text(std::string_view key, std::string_view value) {
    Key(key);
    text_ += JsonString(value);
    return *this;
}

JsonLine& JsonLine::Name(std::string_view key, std::string_view bytes) {
    Text(key, bytes);
    if (!IsValidUtf8(bytes)) {
        // The extra field follows the Text field, which holds U+FFFD escapes.
        Key(std::string(key) + "_bytes");
        text_ += "\"" + Base64(bytes) + "\"";
    }
    return *this;
}

JsonLine& JsonLine::Number(std::string_view key, double value) {
    Key(key);
    // NaN and infinities are not JSON numbers.
    if (!std::isfinite(value)) {
        text_ += "null";
        return *this;
    }
    char buf[32];
    // Two decimals, e.g. 3.14159 is written as 3.14.
    std::snprintf(buf, sizeof buf, "%.2f", value);
    text_ += buf;
    return *this;
}

JsonLine& JsonLine::Integer(std::string_view key, long long value) {
    Key(key);
    text_ += std::to_string(value);
    return *this;
}
