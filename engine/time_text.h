// Time texts: hh:mm:ss with an optional tenths digit, as the program shows and
// stores lengths, cut points, elapsed and remaining time.
#pragma once

#include <string>
#include <string_view>

// Seconds as hh:mm:ss, each part at least two digits, followed by "." and the
// tenths digit when that digit is not 0. A fraction that rounds to ten tenths
// carries into the seconds (59.96 gives 00:01:00), so the text never ends in
// ".10". Negative values are written with a leading "-".
std::string FormatSeconds(double seconds);

// h:m:s (whole hours and minutes, decimal seconds with "." whatever the
// locale, not beginning with ".") into seconds; -1 for any other text.
double ParseTimeText(std::string_view text);

// An encoder position as the transcoder prints it after "time=": either a
// decimal number of seconds or a time text. Nothing when it is neither.
bool ParsePositionText(std::string_view text, double& seconds);

// Seconds as a cut point is kept: hh:mm:ss as FormatSeconds writes it, and
// the fraction to the millisecond with its trailing zeros dropped
// (00:00:01.25, 00:00:04.5), so that a typed cut keeps its precision.
std::string FormatCutSeconds(double seconds);

// Seconds as the transcoder takes them after -ss and -t: a decimal number to
// the millisecond without trailing zeros ("1.25", "4.5", "65").
std::string SecondsArgument(double seconds);
