// Conversion by segments: one long task cut at its input's keyframes into
// pieces whose video is encoded apart (each by its own transcoder, so that a
// batch of one long file keeps every "Simultaneous Conversions" slot busy),
// its sound encoded once for the whole task, and the pieces joined by stream
// copy with that sound into the task's output, which is then checked and
// named as any task's.
//
// Here: the setting, the choice of cut points, which tasks convert whole and
// why, the names of the pieces, the concat list, and the command lines. The
// run of the pieces is BatchRun's (batch_run.h); the reading of keyframe
// times is KeyframeJob's (keyframe_job.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/task.h"

// "Segment Length": 0 converts every task whole, kSegmentAuto chooses per
// task (AutoSegmentLength), a positive number is the length of a piece in
// seconds.
inline constexpr int kSegmentAuto = -1;
// Auto: a task of this length or less converts whole.
inline constexpr double kAutoSegmentAbove = 120;
// Auto: no piece is shorter than this.
inline constexpr double kAutoSegmentLeast = 30;

// The length of a piece for a task of `taskLength` seconds with `slots`
// conversions at once; 0 when the task converts whole. Auto cuts a task
// longer than two minutes into about twice as many pieces as there are
// slots (so that a slot freed early finds work), none shorter than 30 s.
// A set length cuts a task longer than one and a half pieces.
double SegmentLengthFor(int setting, double taskLength, int slots);

// One piece: from `start` to `end`, seconds of the input.
struct SegmentSpan {
    double start = 0;
    double end = 0;
    double Length() const { return end - start; }
    bool operator==(const SegmentSpan&) const = default;
};

// The pieces of the part from `start` to `end` (seconds of the input) cut
// at `keyframes` (the picture's keyframe times, in any order): for each
// multiple of `length` after `start`, the keyframe nearest to it, when it
// leaves at least half a length on both sides. One span (the whole part)
// when no keyframe serves. When the picture's first keyframe comes after
// `start` (a picture that begins later than the sound), the first span
// starts there.
std::vector<SegmentSpan> PlanSegments(std::vector<double> keyframes, double start, double end,
                                      double length);

// Why a task converts whole with these switches into this container; empty
// when it may be cut into pieces. The pieces are joined by stream copy, so:
// MPEG program streams (.mpg, .mpeg, .vob), ASF/WMV, FLV/SWF and 3GP keep
// timestamps the join cannot carry over safely; a hardware encoder takes
// few sessions at once; a profile without a picture, an input with no known
// picture or length, and names holding a line break (the concat list is
// read by lines) convert whole too.
std::string WholeReason(const std::string& profileArguments, const std::string& outputExtension,
                        const Task& task);

// The temporary files of a task's pieces, beside its temporary output
// `temporary` ("<name>.converting.mp4"): "<name>.converting.part3.mp4" for
// the picture of piece 3 (from 1), "<name>.converting.sound.mp4" for the
// sound and the rest, "<name>.converting.list.txt" for the concat list.
std::string SegmentFileName(const std::string& temporary, int index);
std::string SoundFileName(const std::string& temporary);
std::string ConcatListName(const std::string& temporary);

// The concat demuxer's list naming `files` (names as the list's folder
// holds them), one "file '<name>'" line each, a quote written as '\'', and
// after each the length of its span ("duration"): a piece begins where the
// spans before it end, whatever the last frame of the piece before it
// claims (a variable frame rate).
std::string ConcatList(const std::vector<std::string>& files,
                       const std::vector<SegmentSpan>& spans);

// Seconds for a command line, to the microsecond ("1.042708").
std::string MicroSeconds(double seconds);

// The command line of piece `span` of `task` (its picture only: the
// profile's switches as the task needs them, "-an -sn -dn"), writing
// `output`. `last` is true for the last piece, which runs to the cut's end.
std::string SegmentCommandLine(const std::string& profileArguments,
                               const std::string& outputExtension, const Task& task,
                               const SegmentSpan& span, bool last, const std::string& output);

// The command line of the task's sound and everything else it keeps but
// its picture (audio, subtitles, metadata, chapters), whole, writing
// `output`; empty when the task keeps nothing but its picture.
std::string SoundCommandLine(const std::string& profileArguments,
                             const std::string& outputExtension, const Task& task,
                             const std::string& output);

// The command line that joins the pieces named in `list` by stream copy
// with `sound` (when not empty; else the input's metadata) into `output`.
// `pictureStart` is where the first piece starts (after the cut's start
// when the picture begins later than the sound).
std::string JoinCommandLine(const std::string& profileArguments, const Task& task,
                            const std::string& list, const std::string& sound,
                            const std::string& output, double pictureStart);

// What a task's pieces are encoded with (the switches, the container, the
// input, the cut and the track choices), as a short text: pieces recorded
// under another key are never joined (the profile or the cut changed).
std::string SegmentKey(const std::string& profileArguments, const std::string& outputExtension,
                       const Task& task);

// True when `segments` cut the task's part from its cut start to its cut
// end into pieces that follow each other without a gap.
bool SegmentsCoverCut(const std::vector<SegmentRecord>& segments, const Task& task);

// True when `file`, recorded as a piece of `task` whose output is `output`,
// may be read and later removed as one: a file of the output's folder that
// is neither the task's input nor its output (a record edited by hand
// never makes the program remove another file).
bool PieceFileOfTask(const Task& task, const std::string& output, const std::string& file);

// Removes the pieces a task recorded (Task::segments) and forgets them: a
// task converted again or taken out of the list. Only files in the folder
// of the task's output are removed, never its input or its output.
void RemoveSegmentFiles(Task& task);

// Reads keyframe times out of the transcoder's "framecrc" lines of one
// stream, line by line: "#tb 0: 1/12800" gives the time base, a packet line
// "0, dts, pts, duration, size, crc" without flags (or with the key flag)
// is a keyframe.
class KeyframeReader {
public:
    void Line(std::string_view line);
    // The keyframe times in seconds, ascending, each once.
    std::vector<double> Times() const;
    int Packets() const { return packets_; }

private:
    long long num_ = 0;
    long long den_ = 0;
    int packets_ = 0;
    std::vector<double> times_;
};

// The transcoder's command line that lists the packets of the input's
// picture without decoding them.
std::string KeyframeCommandLine(const std::string& input);
