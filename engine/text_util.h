// Small text and number rules shared by every part of the program.
// Texts are 8-bit (UTF-8 in practice); "letter case ignored" means the ASCII
// letters A to Z only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Rounds to the nearest integer, exact halves to the even neighbour.
double RoundHalfEven(double x);
int64_t RoundHalfEvenToInt(double x);

std::string LowerAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Position (0-based) of the first occurrence of needle in hay, letters compared
// without regard to case; npos when absent.
size_t FindNoCase(std::string_view hay, std::string_view needle, size_t from = 0);

// The integer conversion of the INI class: leading blanks, one sign, decimal
// digits, or hexadecimal digits after "$", "x" or "0x"; nothing after the
// digits; 32-bit range (hexadecimal up to FFFFFFFF wraps into it).
std::optional<int32_t> TryStrToInt(std::string_view s);

// A decimal number with "." as decimal separator, whatever the locale:
// optional sign, digits with an optional fraction (".5" counts), optional
// exponent. No blanks anywhere.
std::optional<double> TryParseDecimal(std::string_view s);

// Decimal text of an integer.
std::string IntToStr(int64_t v);

// The length of the valid UTF-8 sequence that begins at `at` (1 for an
// ASCII byte), or 0 when the bytes there are not one: a stray continuation
// byte, a sequence cut short, an overlong form, a surrogate or a value past
// U+10FFFF.
size_t Utf8SequenceLength(std::string_view text, size_t at);
// True when the whole text is valid UTF-8.
bool IsValidUtf8(std::string_view text);

// Splits a text into lines at CR LF, lone LF or lone CR; a final line without
// a break is kept, no empty entry follows a final break; a NUL ends the text.
std::vector<std::string> SplitLines(std::string_view text);
