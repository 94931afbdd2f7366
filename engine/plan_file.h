// A batch on disk: the plan file. One format for the window's journal and
// its saved task lists, and for quillon-cli's plans. It is a text of lines,
// versioned by its first line, readable by a person and by a script:
//
//   quillon-plan 1
//   # any line beginning with "#" is a comment
//   profile MP4 - H.264 AAC
//   value Video Size=1280x720
//   arguments -c:v libx264 -crf 23 -c:a aac -b:a 128k
//   output-dir /home/u/Videos/converted
//   extension .mp4
//   rename 1
//   task 0
//   input /home/u/clips/holiday%FF.avi
//   probe 65.32 00:01:05.32 1280 720
//   streams 2 0
//   video 0 1280 720 1:1 progressive 0 h264 yuv420p
//   audio 1 48000 2 1 aac eng stereo -
//   audio 2 48000 6 0 ac3 fre 5.1(side) Director's%20commentary
//   subtitle 3 0 0 subrip eng -
//   audio-choice 2
//   subtitle-choice none
//   cut 0 65.32
//   name holiday%FF
//   ext .mp4
//   output /home/u/Videos/converted/holiday%FF.mp4
//   status Complete
//   reason
//   left /home/u/Videos/converted/holiday%FF.mp4
//   end
//
// Keys written only when they have something to say:
//
//   temporary PATH   (a task) the file its transcoder was writing, written
//                    in a journal while the task converts: the file a run
//                    that never ended left behind
//   closed 1         (before the tasks) a journal kept by a program that
//                    closed normally ("Keep the task list between sessions")
//   segment-key KEY  (a task) what the pieces of a task converted by
//   segment S E FILE segments are encoded with, and one line a piece: its
//                    start and end in seconds and its file when it is done
//                    ("-" while not; escaped as the streams' texts are):
//                    the next run encodes only the pieces not done. Readers
//                    of earlier versions pass these lines over (the task
//                    then converts whole), so the version stays 1.
//
// Each line is a key, one blank, and a value that runs to the end of the line
// (a key alone has an empty value). Values are bytes, written as they are
// except "%", control characters, DEL and bytes that are not part of valid
// UTF-8, which are written as "%" and two hexadecimal digits (a name that is
// not UTF-8 keeps its bytes; a line never holds a line break). Numbers are
// written with "." whatever the locale, seconds as the shortest text that
// reads back as the same number. Unknown keys are passed over, so a later
// minor version can add keys; a file of a later major version is refused.
// Lines end with LF; a CR before it is dropped.
//
// The streams a task's probe listed (StreamFacts, task.h) follow "probe" when
// they are known: "streams" (the chapters, the attached pictures), then
// "video" (the stream's number, the stored width and height, the pixel
// shape, the field order: progressive, tff, bff or unknown, the rotation in
// degrees, the codec, the pixel format), one "audio" a track (the stream's
// number, the sample rate, the channels, default 0 or 1, the codec, the
// language, the layout, the title) and one "subtitle" a track (the stream's
// number, pictures 0 or 1, default 0 or 1, the codec, the language, the
// title). Their texts are escaped as values are, blanks too ("%20"), and an
// empty one is "-". A task without these lines has streams not known (a plan
// of an earlier version): its conversion keeps its streams by the general
// rule. "audio-choice" and "subtitle-choice" hold the tracks the task keeps
// as quillon-cli's --audio-track and --subtitles take them (all, none, a
// number, a language code); without them, "all".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/task.h"

inline constexpr int kPlanVersion = 1;
inline constexpr const char* kPlanMagic = "quillon-plan";

// What every task of a plan is converted with.
struct PlanSettings {
    std::string profileName;  // the profile's display name
    // The parameters' values as the user chose them (parameter name, the
    // caption or free value shown), for the record and for a person reading.
    std::vector<std::pair<std::string, std::string>> values;
    std::string arguments;        // the transcoder switches they give
    std::string outputDir;        // the output folder
    std::string outputExtension;  // with its dot
    bool rename = false;          // never replace an existing file
};

// The plan's tasks keep of a Task: the input, the probed facts (streams
// included), the track choices, the cut, the output name and extension, the
// output file and whether it is fixed, the status, the reason, the file
// left and the file being written. A task's position is its place in the plan.
struct Plan {
    PlanSettings settings;
    std::vector<Task> tasks;
    // A journal written at a normal close, kept for the next start.
    bool closed = false;
};

// A value as the format writes it, and back; false for a "%" not followed by
// two hexadecimal digits.
std::string EscapePlanValue(std::string_view bytes);
bool UnescapePlanValue(std::string_view text, std::string& bytes);

// The lines of a text of this format (a plan, a plan's state), numbered from
// 1, each without its line end (LF, or CR LF); a final line break ends the
// last line and starts none.
class PlanLines {
public:
    explicit PlanLines(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line);
    size_t Number() const { return number_; }

private:
    std::string_view text_;
    size_t start_ = 0;
    size_t number_ = 0;
};
// A line's first word (its key) and the rest after one blank.
std::pair<std::string_view, std::string_view> SplitPlanLine(std::string_view line);

// Seconds as the format writes them (-1 for "not known").
std::string PlanSeconds(double seconds);

// A "segment" line's value ("12 24.5 /out/a.converting.part2.mp4"), and
// back; false for a value that does not read.
std::string SegmentLineValue(const SegmentRecord& r);
bool ReadSegmentLineValue(std::string_view raw, SegmentRecord& r);

std::string WritePlan(const Plan& plan);
// Reads a plan's text. False, with a message naming the line and what is wrong
// with it, for a text that is not a plan, a later major version, or a line
// that cannot be read; `plan` is then left as it was.
bool ReadPlan(std::string_view text, Plan& plan, std::string& error);

// The plan written to a file atomically (a temporary file beside it, flushed,
// then renamed over it): a crash leaves the old file or the new one.
bool SavePlanFile(const std::string& path, const Plan& plan, std::string& error);
bool LoadPlanFile(const std::string& path, Plan& plan, std::string& error);
