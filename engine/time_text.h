// Time texts: hh:mm:ss with an optional tenths digit, as the program shows and
// stores lengths, cut points, elapsed and remaining time.
#pragma once

#include <string>
#include <string_view>

// The longest time a time text may name: 100,000 hours. Anything longer is
// no length of a real input, and every time up to it is exact to the
// millisecond in a double.
inline constexpr double kMaxTimeSeconds = 100000.0 * 3600.0;

// Seconds as hh:mm:ss, each part at least two digits, followed by "." and the
// tenths digit when that digit is not 0. A fraction that rounds to ten tenths
// carries into the seconds (59.96 gives 00:01:00), so the text never ends in
// ".10". Negative values are written with a leading "-". Any double gives a
// text: NaN and infinities give 00:00:00, and a value beyond
// kFormatLimitSeconds is written as that limit.
std::string FormatSeconds(double seconds);

// The largest number of seconds the texts below write as they are (about 31
// million years); a larger one is written as this.
inline constexpr double kFormatLimitSeconds = 1e15;

// h:m:s into seconds: hours and minutes are whole numbers of decimal digits,
// the seconds decimal digits with an optional fraction after "." (whatever the
// locale; not beginning with "."). No sign, blank or exponent anywhere, and
// the whole time at most kMaxTimeSeconds. -1 for any other text.
double ParseTimeText(std::string_view text);

// An encoder position as the transcoder prints it after "time=": either a
// decimal number of seconds or a time text. Nothing when it is neither.
bool ParsePositionText(std::string_view text, double& seconds);

// Seconds as a cut point is kept: hh:mm:ss as FormatSeconds writes it, and
// the fraction to the millisecond with its trailing zeros dropped
// (00:00:01.25, 00:00:04.5), so that a typed cut keeps its precision. Like
// FormatSeconds, it takes any double.
std::string FormatCutSeconds(double seconds);

// Seconds as the transcoder takes them after -ss and -t: a decimal number to
// the millisecond without trailing zeros ("1.25", "4.5", "65"). Like
// FormatSeconds, it takes any double.
std::string SecondsArgument(double seconds);
