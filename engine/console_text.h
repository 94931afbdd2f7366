// The transcoder's console text, read as lines. A line ends with "\n" or
// "\r" (ffmpeg rewrites its progress line with "\r"), so a marker split
// between two reads of the pipe is read whole once its line is complete.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// A line of the encoder's statistics: it begins with "frame=" (video),
// "size=" or "Lsize=" (sound alone; "L" on the last one) and carries
// "time=": "frame=   62 fps=0.0 q=2.0 size=  64kB time=00:00:02.50 ...".
bool IsProgressLine(std::string_view line);

// The encoder position in one line of console text: the last "time="
// followed by seconds or a time text, up to the next blank or the line's
// end. False if the line is not a progress line or holds no position.
// Only a line that ConsoleReader reads as Status is one of the encoder's:
// a name may hold such a text after a line break.
bool ParseEncoderPosition(std::string_view line, double& seconds);

// The kinds of streams a report block lists.
struct StreamKinds {
    bool video = false;  // a video stream that is not an attached picture (cover art)
    bool audio = false;
    int count = 0;  // streams of any kind, attached pictures included
};

// What ffmpeg reports on one input or output: "Input #0, avi, from 'a.avi':"
// or "Output #0, mp4, to 'b.mp4':" and the indented lines below it.
struct ReportBlock {
    bool output = false;       // an "Output #" block, else an "Input #" one
    int index = 0;             // the number after "#"
    std::string durationText;  // the text after "  Duration: " up to its ","; empty when none
    StreamKinds streams;
};

// What a line of the transcoder's text is. ffmpeg reports on each input and
// output in a block: a header at the start of a line, which holds the name
// as it was given (line breaks included), and indented lines below it (the
// duration, metadata, chapters, streams and their tags). Its banner's lines
// and the stream mapping are indented too. Only what stands at the start of
// a line outside those blocks is ffmpeg's own: the encoder's statistics and
// its messages, errors among them. Names and metadata are the user's text,
// and no word in them is ever read as a verdict or a position.
enum class LineKind {
    Report,   // a block's header or any indented line
    Status,   // the encoder's statistics (IsProgressLine)
    Message,  // ffmpeg's own words
};

class ConsoleReader {
public:
    ConsoleReader() = default;
    // The names the transcoder was given, inputs and outputs each in the
    // order of the command line, so that a header whose name holds line
    // breaks is read as one header. A name not given counts as one line.
    ConsoleReader(std::vector<std::string> inputs, std::vector<std::string> outputs);

    // The kind of the next line, lines given in order as LineSplitter cuts
    // them (ffmpeg's "[info] " and similar level tags are not expected).
    LineKind Read(std::string_view line);

    // The blocks read so far, in order.
    const std::vector<ReportBlock>& Blocks() const { return blocks_; }
    // The block of that output or input; null when none was read.
    const ReportBlock* Block(bool output, int index) const;

private:
    LineKind ReadHeader(std::string_view line);

    std::vector<std::string> inputs_;
    std::vector<std::string> outputs_;
    std::vector<ReportBlock> blocks_;
    bool inBlock_ = false;
    int nameLinesLeft_ = 0;  // lines of the header's name still to come
};

// How many lines LineSplitter makes of a text that holds `name` between two
// other characters: one more than the runs of line breaks in it.
int LinesOfName(std::string_view name);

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
