// One task: an input file with what its probe learned, the part of it to
// convert, the name its output gets, and how its conversion went. Numbers are
// numbers and the status is an enum; the texts the list shows are formatted
// from them (task_record.h), never read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

enum class TaskStatus { Ready, Converting, Complete, Failed, Stopped };

// The status as the list shows it: "OK", "Converting", "Complete", "Failed",
// "Stop".
const char* StatusText(TaskStatus status);
// The status a text names; false for any other text.
bool StatusFromText(const std::string& text, TaskStatus& status);
// A task that has ended its conversion, in any way.
inline bool HasEnded(TaskStatus s) {
    return s == TaskStatus::Complete || s == TaskStatus::Failed || s == TaskStatus::Stopped;
}

// How the lines of a picture were taken: all at once, or as two fields of
// which one is shown first.
enum class FieldOrder { Unknown, Progressive, TopFirst, BottomFirst };
inline bool Interlaced(FieldOrder f) {
    return f == FieldOrder::TopFirst || f == FieldOrder::BottomFirst;
}

// The input's video stream (the first one that is not an attached picture).
struct VideoFacts {
    int stream = -1;          // its number in the input ("Stream #0:0" is 0); -1 for none
    std::string codec;        // "h264"
    std::string pixelFormat;  // "yuv420p10le"; empty when not printed
    int codedWidth = 0;       // the size as stored, before any rotation
    int codedHeight = 0;
    int sarNum = 1;  // the shape of a stored pixel (sample aspect ratio), 1:1 when not told
    int sarDen = 1;
    FieldOrder fieldOrder = FieldOrder::Unknown;
    int rotation = 0;  // degrees the picture is turned for display: 0, 90, 180 or 270
};

// One audio track of the input.
struct AudioTrackFacts {
    int stream = -1;
    std::string codec;     // "aac"
    std::string language;  // the language tag ("eng"); empty when none or "und"
    std::string layout;    // "stereo", "5.1(side)", "3 channels"
    int channels = 0;      // 0 when not known
    int sampleRate = 0;    // Hz; 0 when not known
    bool isDefault = false;
    std::string title;  // the track's own title, when it has one
};

// One subtitle track of the input: text (SubRip, ASS, timed text) or
// pictures (DVD, Blu-ray, DVB).
struct SubtitleTrackFacts {
    int stream = -1;
    std::string codec;  // "subrip", "hdmv_pgs_subtitle"
    std::string language;
    bool picture = false;
    bool isDefault = false;
    std::string title;
};

// Every stream the probe listed. `known` is false for a task whose streams
// were never read (one added before they were probed, or taken from a plan
// written without them): its conversion keeps the video and the audio by
// the general rule.
struct StreamFacts {
    bool known = false;
    VideoFacts video;
    std::vector<AudioTrackFacts> audio;
    std::vector<SubtitleTrackFacts> subtitles;
    int chapters = 0;
    int attachedPictures = 0;  // cover art
};

// What the probe of an input learned.
struct ProbedFacts {
    double length = -1;      // seconds; -1 when the report told none that reads
    std::string lengthText;  // the duration as the transcoder printed it ("00:01:05.32")
    int width = 0;           // the picture's size as displayed; 0 when not known
    int height = 0;
    StreamFacts streams;
};

// Which tracks of a kind (audio, subtitles) a task keeps: every one the
// output can carry, none, the one at a number (1 is the input's first of
// that kind), or those in a language.
struct TrackChoice {
    enum class Kind { All, None, Number, Language };
    Kind kind = Kind::All;
    int number = 0;
    std::string language;
    bool operator==(const TrackChoice&) const = default;
};

// One piece of a task converted by segments (segments.h): the part of the
// input from `start` to `end` (seconds), and the file its picture was
// encoded into once that is done (empty while it is not).
struct SegmentRecord {
    double start = 0;
    double end = 0;
    std::string file;
    bool operator==(const SegmentRecord&) const = default;
};

struct Task {
    uint64_t id = 0;    // given by the task list; stays with the task however the list changes
    std::string input;  // the input's path, as the system's bytes
    bool hasIdentity = false;  // the input was there when it was added
    FileIdentity identity;

    ProbedFacts probe;
    bool pending = false;  // listed, its probe not yet ended: not yet a task to convert

    // The part to convert, in seconds from the input's start. A task the
    // user did not cut starts at 0 and ends at the input's length (-1 when
    // that is not known).
    double cutStart = 0;
    double cutEnd = -1;

    std::string outputName;  // the output's name without folder and extension
    std::string outputExt;   // the extension recorded with the task (typed with a new name)
    // The output file: named by the run when the task starts, or fixed
    // beforehand by a plan (then every run of the plan writes this name).
    std::string output;
    bool outputFixed = false;
    // The file the task left: its output when Complete, a partial file when
    // stopped, a converted file that could not be named; empty for none.
    std::string left;
    // While it converts: the file its transcoder writes, named before the
    // transcoder starts (renamed to `output` when Complete); empty otherwise.
    std::string temporary;

    // The tracks the user chose to keep (the per-task editor, quillon-cli's
    // --audio-track and --subtitles).
    TrackChoice audioChoice;
    TrackChoice subtitleChoice;

    TaskStatus status = TaskStatus::Ready;
    int percent = -1;    // while several convert at once: its own percentage
    std::string reason;  // why it failed
    // What the output leaves out that the input holds, and why (a track the
    // container cannot carry), one a line; told when the task starts.
    std::string notes;
    std::string log;  // the notes, then the transcoder's last lines

    // A task converted by segments that ended before its pieces were joined
    // (stopped, drained, a crash): every piece it was cut into, those done
    // with their files, so that the next run encodes only the others; and
    // what they were encoded with (SegmentKey), so that pieces of other
    // switches are never joined. Empty for a task converted whole.
    std::vector<SegmentRecord> segments;
    std::string segmentKey;
    // Pieces laid out when a plan was made (quillon-cli --make-plan
    // --segment-length): the task is converted by exactly these, whatever
    // the run's "Segment Length", so that every shard of the plan cuts it
    // alike. `piecesHere` names the pieces (from 0) this run encodes when the
    // shards share them; the others are encoded by other runs, and the run
    // that finds every piece done joins them. Empty: all are this run's.
    bool piecesFixed = false;
    std::vector<int> piecesHere;

    // The length of the part to convert: the input's whole length when the
    // task is not cut.
    double CutLength() const;
    // True when the cut is the whole input.
    bool Uncut() const { return cutStart == 0 && cutEnd == probe.length; }
};

// The facts a probe's texts give: the length read once from the printed
// duration, the size from "320x240".
ProbedFacts FactsOf(const std::string& lengthText, const std::string& sizeText);

// A new task for an input that has been probed: status "OK", the input's own
// name as its output name, uncut.
Task NewTask(const std::string& path, const ProbedFacts& facts, const std::string& outputExtension);

// The texts the list shows: the length as the transcoder printed it, the
// size as "320x240" (empty when not known).
std::string SizeText(const ProbedFacts& facts);
