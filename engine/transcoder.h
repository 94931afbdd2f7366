// The external transcoder, "wmaspi.dll" in the application directory, which
// takes FFmpeg's command-line syntax: its two command lines.
#pragma once

#include <string>

// " -i " and the quoted input: the probe's command line.
std::string ProbeCommandLine(const std::string& input);
// " -y", the input options (a seek, or nothing), " -i ", the quoted input,
// the stream choice, the arguments, a blank, the quoted output.
std::string ConversionCommandLine(const std::string& inputOptions, const std::string& input,
                                  const std::string& streamChoice, const std::string& arguments,
                                  const std::string& output);

// The stream choice for an input whose streams are not known: its first
// video stream that is not an attached picture (cover art) and its first
// audio stream, each when there is one, so that a song with a cover
// converts as sound. A task whose streams were probed chooses its own
// (task_arguments.h).
inline constexpr const char* kStreamChoice = " -map 0:V:0? -map 0:a:0?";
