// The frame sizes the custom size dialog accepts: sizes every shipped
// encoder takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr int kMinFrameDimension = 16;
inline constexpr int kMaxFrameDimension = 8192;

// A width or height as typed: a whole decimal number from 16 to 8192, blanks
// around it allowed. An odd number is rounded up to the next even one (the
// encoders' 4:2:0 pictures need even sizes). Nothing for anything else
// (letters, signs, fractions, "0x" forms, numbers out of range).
std::optional<int> ParseFrameDimension(std::string_view text);

// A frame size "WxH" (or "WXH") whose width and height each pass
// ParseFrameDimension, written back as the custom size dialog writes it:
// "640x480", odd numbers rounded up. Nothing for anything else.
std::optional<std::string> ParseFrameSize(std::string_view text);
