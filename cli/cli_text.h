// Texts of the terminal program: words quoted for a POSIX shell, JSON
// strings, and the one-line JSON objects of its event stream.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A word a POSIX shell reads back as it is: plain words (letters, digits and
// "@%+=:,./_-") stay bare, anything else goes between single quotes, with a
// single quote written as '\''.
std::string ShellQuote(std::string_view word);
// The words joined by blanks, each quoted as above.
std::string ShellCommand(const std::vector<std::string>& words);

// A JSON string with its quotes: quote, backslash and control characters
// escaped, valid UTF-8 passed as it is, and every byte that is not part of
// valid UTF-8 written as U+FFFD, so that the line is valid JSON whatever the
// text holds.
std::string JsonString(std::string_view text);

// The bytes in base64 (RFC 4648, with "=" padding).
std::string Base64(std::string_view bytes);

// One JSON object built field by field, in order.
class JsonLine {
public:
    JsonLine& Text(std::string_view key, std::string_view value);
    // A file name, which is bytes: as Text, and when it is not valid UTF-8
    // also `key`_bytes, its bytes in base64, so that a script can name the
    // very file.
    JsonLine& Name(std::string_view key, std::string_view bytes);
    JsonLine& Number(std::string_view key, double value);
    JsonLine& Integer(std::string_view key, long long value);
    std::string Done() const { return text_ + "}"; }

private:
    void Key(std::string_view key);
    std::string text_ = "{";
};
