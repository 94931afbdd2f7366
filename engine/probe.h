// Reading an input's duration and frame size out of the report the
// transcoder prints when it is given only an input.
#pragma once

#include <string>
#include <string_view>

#include "engine/task.h"

struct ProbeResult {
    std::string lengthText;  // the duration as printed, e.g. 00:01:05.32
    std::string sizeText;    // the frame size as displayed, e.g. 320x240
    StreamFacts streams;     // every stream listed (known once a stream line was read)
};

// The whole report read so far, and the input path as it was passed.
// The duration is the text after "Duration: " up to the next "," on the
// input's own duration line (indented by at most two blanks, after the
// path), never one inside a metadata value. The size is the frame size
// ("320x240") of the first video stream that is not an attached picture
// (cover art), as it is displayed: a rotation of 90 or 270 degrees in the
// stream's side data or metadata swaps its sides. A report without such a
// stream gives an empty size.
//
// The streams are read from their own lines ("  Stream #0:1[0x2](eng):
// Audio: aac (LC), 48000 Hz, 5.1, fltp, 384 kb/s (default)") and the lines
// indented under them (the title in their metadata, the rotation in their
// side data); a line's language tag, the values of metadata and the path
// never count as a stream: ffmpeg indents every continuation of a value
// deeper than the stream lines. The video is the first video stream that
// is not an attached picture: its codec, pixel format, stored size, pixel
// shape ("[SAR 64:45 DAR 16:9]", the stream's own pair winning over the
// codec's), field order ("top first", "bottom first", "progressive" in the
// pixel format's parentheses; a swapped order counts as the one displayed
// first) and rotation. Each audio track gives its codec, language ("und"
// counts as none), layout and channels, sample rate, default flag and
// title; each subtitle track its codec, language, whether it is pictures
// (every codec that is not a known text one), default flag and title. The
// chapters and the attached pictures are counted. A last line not yet ended
// is not read.
ProbeResult ParseProbeReport(std::string_view report, std::string_view path);

// The bits per sample a pixel format names: 10 for "yuv420p10le" or "p010le",
// 8 for "yuv420p" and any format without a depth in its name.
int PixelFormatDepth(std::string_view pixelFormat);

// The channels a layout name stands for ("mono" 1, "5.1(side)" 6, "3
// channels" 3); 0 when it names none known.
int ChannelsOfLayout(std::string_view layout);

// Subtitle codecs whose cues are text (SubRip, ASS, timed text, WebVTT...).
bool IsTextSubtitleCodec(std::string_view codec);

// The start text of every input's full range.
inline constexpr const char* kProbeStartText = "00:00:00.0";
