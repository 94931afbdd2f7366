// Reading an input's duration and frame size out of the report the
// transcoder prints when it is given only an input.
#pragma once

#include <string>
#include <string_view>

struct ProbeResult {
    std::string lengthText;  // the duration as printed, e.g. 00:01:05.32
    std::string sizeText;    // the frame size as displayed, e.g. 320x240
};

// The whole report read so far, and the input path as it was passed.
// The duration is the text after "Duration: " up to the next "," on the
// input's own duration line (indented by at most two blanks, after the
// path), never one inside a metadata value. The size is the frame size
// ("320x240") of the first video stream that is not an attached picture
// (cover art), as it is displayed: a rotation of 90 or 270 degrees in the
// stream's side data or metadata swaps its sides. A report without such a
// stream gives an empty size.
ProbeResult ParseProbeReport(std::string_view report, std::string_view path);

// The start text of every input's full range.
inline constexpr const char* kProbeStartText = "00:00:00.0";
