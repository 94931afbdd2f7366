// The frame sizes the custom size dialog accepts: sizes every shipped
// encoder takes.
#pragma once

#include <optional>
#include <string_view>

inline constexpr int kMinFrameDimension = 16;
inline constexpr int kMaxFrameDimension = 8192;

// A width or height as typed: a whole decimal number from 16 to 8192, blanks
// around it allowed. An odd number is rounded up to the next even one (the
// encoders' 4:2:0 pictures need even sizes). Nothing for anything else
// (letters, signs, fractions, "0x" forms, numbers out of range).
std::optional<int> ParseFrameDimension(std::string_view text);
