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
