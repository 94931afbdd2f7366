// The external transcoder, "wmaspi.dll" in the application directory, which
// takes FFmpeg's command-line syntax: its two command lines.
#pragma once

#include <string>

// " -i " and the quoted input: the probe's command line.
std::string ProbeCommandLine(const std::string& input);
// " -y -i ", the quoted input, the arguments, a blank, the quoted output.
std::string ConversionCommandLine(const std::string& input, const std::string& arguments,
                                  const std::string& output);
