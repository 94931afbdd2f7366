// Reading an input's duration and frame size out of the report the
// transcoder prints when it is given only an input.
#pragma once

#include <string>
#include <string_view>

struct ProbeResult {
    std::string lengthText;  // the duration as printed, e.g. 00:01:05.32
    std::string sizeText;    // the frame size as printed, with its leading blank
};

// The whole report read so far, and the input path as it was passed.
// The duration is the text between "Duration: " after the path and the next
// ","; the size is the third comma-separated part of the first video stream
// line, where commas inside parentheses or brackets do not count. A report
// without a video stream gives an empty size.
ProbeResult ParseProbeReport(std::string_view report, std::string_view path);

// The start text of every input's full range.
inline constexpr const char* kProbeStartText = "00:00:00.0";
