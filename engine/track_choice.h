// The tracks a task keeps, as texts: what quillon-cli's --audio-track and
// --subtitles take and a plan stores ("all", "none", "2", "eng"), and what
// the per-task editor's pick lists show ("All", "2: fre, 5.1", "None").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/task.h"

// "all", "none" (letter case ignored), a track's number (1 or more), or a
// language code of two or three letters ("en", "fre", "deu"). False, with
// what the text should be, for anything else.
bool ParseTrackChoice(std::string_view text, TrackChoice& choice, std::string& error);
// The text ParseTrackChoice reads back: "all", "none", "2", "eng".
std::string TrackChoiceText(const TrackChoice& choice);

// Whether two language codes name one language: letter case ignored, and
// the two-letter code of a common language the same as its three-letter
// ones ("fr", "fre" and "fra").
bool SameLanguage(std::string_view a, std::string_view b);

// The tracks of a kind a choice names, as positions in the input's list of
// that kind. A number past the last track, or a language no track is in,
// names every track and says so in `note` (empty otherwise).
template <typename TrackFacts>
std::vector<size_t> ChosenTracks(const std::vector<TrackFacts>& tracks, const TrackChoice& choice,
                                 const char* kind, std::string& note);

// A track as the pick lists and the notes name it: its number (1 is the
// first of its kind), its language and its layout ("2: fre, 5.1"), or for
// subtitles whether it is text or pictures ("1: eng, text").
std::string AudioTrackLabel(size_t position, const AudioTrackFacts& track);
std::string SubtitleTrackLabel(size_t position, const SubtitleTrackFacts& track);

// The captions of the per-task editor's "Audio Track" and "Subtitles" rows:
// "All", each track's label, "None".
inline constexpr const char* kAllTracks = "All";
inline constexpr const char* kNoTracks = "None";
std::vector<std::string> AudioChoiceCaptions(const StreamFacts& streams);
std::vector<std::string> SubtitleChoiceCaptions(const StreamFacts& streams);
// The caption a choice shows among `captions` (a language choice, which the
// lists do not offer, shows its code).
std::string ChoiceCaption(const TrackChoice& choice, const std::vector<std::string>& captions);
// The choice a caption stands for; false for a text that is none of them.
bool ChoiceOfCaption(std::string_view caption, const std::vector<std::string>& captions,
                     TrackChoice& choice);
