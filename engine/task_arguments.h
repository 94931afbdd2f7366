// What one task's conversion is given besides its input and output: the
// streams it takes from the input and the profile's switches made to fit
// that input and the output's container. Worked out from the task's probed
// streams and track choices, so that every task of a batch converted with
// one profile keeps what its own input holds:
//
// - every audio track (with its language and default flag) where the
//   container holds several, else the default one (or the first); the
//   task's choice narrows them;
// - text subtitles where the container carries them (MKV as they are, MP4,
//   MOV and 3GP as timed text, WebM as WebVTT), picture subtitles in MKV;
// - the input's metadata (title, recording date, place) and its chapters;
// - an interlaced picture deinterlaced when the profile deinterlaces "Auto";
// - a chosen size taken as a box the picture fits in, square pixels kept;
// - the audio aligned to the picture where the container cannot store
//   when a stream starts, sample rates an encoder refuses mended;
// - the source's frame timing and bit depth where the profile keeps them
//   ("Original").
//
// What the container cannot carry is left out and told in the notes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/task.h"

// What an output container can hold.
struct ContainerRules {
    std::string name;  // as the notes name it: "MKV", "AVI"
    bool severalAudio = false;
    enum class Text { None, AsTheyAre, TimedText, WebVtt } textSubtitles = Text::None;
    bool pictureSubtitles = false;
    bool chapters = false;
    // Stores when each stream starts: audio that starts late stays late.
    bool startOffset = false;
    // Cuts the encoder's lead-in and padding off the audio (an edit list).
    bool encoderDelay = false;
    // Stores each frame's own time: a variable frame rate stays variable.
    bool variableFrameRate = false;
};

// The rules of a container named by the profile's "-f" value or by the
// output's extension without its dot ("mkv", "vob", "mpeg", "3gp").
ContainerRules RulesOfContainer(std::string_view format);

// A bit rate as a switch gives it: "224k" as 224000, "2M" as 2000000; 0 when
// it is none.
long ReadBitrate(std::string_view text);

// The deinterlacer the profiles' "Auto" puts on the command line: it
// deinterlaces only the frames marked as interlaced. A task whose probe
// tells the field order resolves it: an interlaced input is deinterlaced
// whole, a progressive one is left alone. Any "bwdif" or "yadif" filter of
// the profile with "deint=interlaced" is taken the same way.
inline constexpr const char* kAutoDeinterlace = "bwdif=mode=send_frame:deint=interlaced";

// The size a picture gets in a box: the largest that fits inside it with
// the picture's display shape (`aspect`, width over height), both sides
// even; the box's own sides are made even downwards, the other side is
// rounded to the nearest even number (an exact half to the nearer multiple
// of four). False when the box or the aspect is no size.
bool FitInBox(int boxWidth, int boxHeight, double aspect, int& width, int& height);

// The display shape of the input's picture (width over height, its pixel
// shape and rotation counted); 0 when its size is not known.
double DisplayAspect(const VideoFacts& video);

struct TaskArguments {
    std::string streams;   // the stream choice and metadata, after the input
    std::string switches;  // the profile's switches as this task needs them
    std::string notes;     // what is left out and why, one a line; empty for nothing
};

// `profileArguments` are the switches AssembleArguments gave (leading
// blank included), `outputExtension` the output's extension with its dot.
TaskArguments ArgumentsForTask(const std::string& profileArguments,
                               const std::string& outputExtension, const Task& task);
