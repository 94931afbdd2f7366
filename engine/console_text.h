// The transcoder's console text, read as lines. A line ends with "\n" or
// "\r" (ffmpeg rewrites its progress line with "\r"), so a marker split
// between two reads of the pipe is read whole once its line is complete.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

// Cuts a byte stream into lines. Empty lines are not passed on.
class LineSplitter {
public:
    using LineFn = std::function<void(std::string_view line)>;
    void Feed(std::string_view bytes, const LineFn& onLine);
    // The text after the last line end, as a last line.
    void Flush(const LineFn& onLine);

private:
    std::string partial_;
};

// The last lines of a transcoder's text, about `limit` bytes of them, kept so
// that a failed task can say why. Consecutive progress lines are kept as
// the last one only, so that a long run does not push the report out.
class TextTail {
public:
    explicit TextTail(size_t limit = 16 * 1024) : limit_(limit) {}
    void Add(std::string_view line);
    // The kept lines, each followed by "\n".
    std::string Text() const;
    const std::deque<std::string>& Lines() const { return lines_; }

private:
    size_t limit_;
    size_t size_ = 0;
    bool lastWasProgress_ = false;
    std::deque<std::string> lines_;
};

// A line of the encoder's statistics ("frame= ... time=00:00:05.20 ..."):
// it stands at the start of the line (the report's own lines, metadata
// included, are indented) and carries "time=".
bool IsProgressLine(std::string_view line);

// The encoder position in one line of console text: the last "time="
// followed by seconds or a time text, up to the next blank or the line's
// end. False if the line is not a progress line or holds no position.
bool ParseEncoderPosition(std::string_view line, double& seconds);

// The line that says why the transcoder failed: the last line that reads as
// an error, else the last line that is not progress or ffmpeg's closing
// words. Empty when there is none. When that error is ffmpeg's own
// summing-up ("Error initializing output stream 0:1 -- ..."), the cause is
// in the lines a part of ffmpeg printed under its name right above it
// ("[mp2 @ 0x55d0c3a4] bitrate 224 is not allowed in mp2"): the first of
// them that reads as an error, else the nearest, without the name.
std::string FailureLine(const std::deque<std::string>& lines);

// A line that tells of a failure even when the transcoder exits with 0
// (ffmpeg 5.1 does so when the disk is full while it writes the trailer).
bool IsWriteFailureLine(std::string_view line);
