// Running a program to its end through the program's own pipe, for tests
// that make clips with ffmpeg or read files back with ffprobe.
#pragma once

#include <string>

// Starts `program` with the words of `commandLine`, returns everything it
// printed; its exit code goes to `exitCode` (-1 when it did not exit on its own
// or could not start).
std::string RunToEnd(const std::string& program, const std::string& commandLine,
                     int* exitCode = nullptr);

// A clip of `seconds` from ffmpeg's test sources (MPEG-4 video at 25 fps of
// `size`, with an MP2 sine tone when `audio`). Returns ffmpeg's complaint, or
// an empty text when the clip was made.
std::string MakeTestClip(const std::string& path, int seconds, bool audio,
                         const std::string& size = "320x240");
