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
// escaped; bytes of 0x80 and above pass as they are (the texts are UTF-8).
std::string JsonString(std::string_view text);

// One JSON object built field by field, in order.
class JsonLine {
public:
    JsonLine& Text(std::string_view key, std::string_view value);
    JsonLine& Number(std::string_view key, double value);
    JsonLine& Integer(std::string_view key, long long value);
    std::string Done() const { return text_ + "}"; }

private:
    void Key(std::string_view key);
    std::string text_ = "{";
};
