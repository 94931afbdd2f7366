/*
 * Converts between the texts that name which tracks of a kind to keep and TrackChoice values, and
 * applies a choice to an input's tracks. ParseTrackChoice and TrackChoiceText read and write the
 * stored form. ChosenTracks turns a choice into track positions, comparing languages with
 * SameLanguage over a fixed table of equivalent codes. The pick-list side builds captions in the
 * order All, one label per track, None, and ChoiceCaption and ChoiceOfCaption map between a choice
 * and a caption; both depend on that order.
 */
#include "engine/track_choice.h"

#include "engine/text_util.h"

namespace {

// The codes of one language: ISO 639-1, then the ISO 639-2 forms
// (bibliographic and terminological where they differ).
const std::vector<std::vector<std::string_view>>& LanguageCodes() {
    // The table is built once, on first use. Each row is one language, and SameLanguage decides by
    // the first row that holds either code, so a code belongs in one row only.
    static const std::vector<std::vector<std::string_view>> kCodes = {
        {"en", "eng"},        {"fr", "fre", "fra"}, {"de", "ger", "deu"}, {"es", "spa"},
        {"it", "ita"},        {"pt", "por"},        {"nl", "dut", "nld"}, {"sv", "swe"},
        {"da", "dan"},        {"no", "nor"},        {"nb", "nob"},        {"nn", "nno"},
        {"fi", "fin"},        {"is", "ice", "isl"}, {"pl", "pol"},        {"cs", "cze", "ces"},
        {"sk", "slo", "slk"}, {"sl", "slv"},        {"hu", "hun"},        {"ro", "rum", "ron"},
        {"bg", "bul"},        {"hr", "hrv"},        {"sr", "srp"},        {"ru", "rus"},
        {"uk", "ukr"},        {"el", "gre", "ell"}, {"tr", "tur"},        {"ar", "ara"},
        {"he", "heb"},        {"fa", "per", "fas"}, {"hi", "hin"},        {"ja", "jpn"},
        {"zh", "chi", "zho"}, {"ko", "kor"},        {"th", "tha"},        {"vi", "vie"},
        {"id", "ind"},        {"ms", "may", "msa"}, {"ca", "cat"},        {"eu", "baq", "eus"},
        {"gl", "glg"},        {"et", "est"},        {"lv", "lav"},        {"lt", "lit"},
    };
    return kCodes;
}

bool AllLetters(std::string_view s) {
    for (const char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

}  // namespace

bool ParseTrackChoice(std::string_view text, TrackChoice& choice, std::string& error) {
    if (EqualsNoCase(text, "all")) {
        choice = TrackChoice{};
        return true;
    }
    if (EqualsNoCase(text, "none")) {
        choice = TrackChoice{TrackChoice::Kind::None, 0, {}};
        return true;
    }
    // Only texts of digits reach TryStrToInt, so the blanks, sign and hex markers it accepts never
    // apply here. More than six digits, or 0, fall through to the error. "all" and "none" are
    // tested first, so the three letters "all" never become a language.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
        const auto n = text.size() <= 6 ? TryStrToInt(text) : std::nullopt;
        if (n && *n >= 1) {
            choice = TrackChoice{TrackChoice::Kind::Number, *n, {}};
            return true;
        }
    } else if ((text.size() == 2 || text.size() == 3) && AllLetters(text)) {
        // The code is stored in lower case, so TrackChoiceText writes "FRE" back as "fre".
        choice = TrackChoice{TrackChoice::Kind::Language, 0, LowerAscii(text)};
        return true;
    }
    error = "\"" + std::string(text) +
            "\" is no track choice: it takes all, none, a track's number (1 is the first) or a "
            "language code such as eng or fr.";
    return false;
}

std::string TrackChoiceText(const TrackChoice& choice) {
    switch (choice.kind) {
        case TrackChoice::Kind::All:
            return "all";
        case TrackChoice::Kind::None:
            return "none";
        case TrackChoice::Kind::Number:
            return IntToStr(choice.number);
        case TrackChoice::Kind::Language:
            return choice.language;
    }
    // This is reached only for a kind outside the four enumerators.
    return "all";
}

bool SameLanguage(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty())
        return false;
    if (EqualsNoCase(a, b))
        return true;
    const std::string la = LowerAscii(a), lb = LowerAscii(b);
    for (const auto& codes : LanguageCodes()) {
        bool hasA = false, hasB = false;
        for (const std::string_view c : codes) {
            hasA = hasA || c == la;
            hasB = hasB || c == lb;
        }
        // The first row that holds either code decides. "FR" and "fra" both lie in the French row
        // and match, while "fr" and "de" stop at the French row with only one of them found. Codes
        // outside the table match only through the case-blind test above.
        if (hasA || hasB)
            return hasA && hasB;
    }
    return false;
}

template <typename TrackFacts>
std::vector<size_t> ChosenTracks(const std::vector<TrackFacts>& tracks, const TrackChoice& choice,
                                 const char* kind, std::string& note) {
    // The note is cleared first, so it stays empty unless one of the fallbacks below writes it.
    note.clear();
    std::vector<size_t> every;
    for (size_t i = 0; i < tracks.size(); ++i)
        every.push_back(i);
    switch (choice.kind) {
        case TrackChoice::Kind::All:
            return every;
        case TrackChoice::Kind::None:
            return {};
        case TrackChoice::Kind::Number:
            // A number past the last track keeps every track: with three tracks, number 5 writes a
            // note naming track 5 and the count 3. With no tracks at all, the result is empty and
            // no note is written.
            if (choice.number >= 1 && static_cast<size_t>(choice.number) <= tracks.size())
                return {static_cast<size_t>(choice.number - 1)};
            if (!tracks.empty())
                note = "The input has no " + std::string(kind) + " track " +
                       IntToStr(choice.number) + " (it has " +
                       IntToStr(static_cast<int64_t>(tracks.size())) + "): every one is kept.";
            return every;
        case TrackChoice::Kind::Language: {
            std::vector<size_t> chosen;
            for (size_t i = 0; i < tracks.size(); ++i)
                if (SameLanguage(tracks[i].language, choice.language))
                    chosen.push_back(i);
            // As with numbers, a language that no track is in keeps every track, and the note is
            // skipped only when there are no tracks.
            if (chosen.empty() && !tracks.empty()) {
                note = "No " + std::string(kind) + " track is in \"" + choice.language +
                       "\": every one is kept.";
                return every;
            }
            return chosen;
        }
    }
    return every;
}

// The template is defined in this file, so other files can use it only for these two track types.
template std::vector<size_t> ChosenTracks(const std::vector<AudioTrackFacts>&, const TrackChoice&,
                                          const char*, std::string&);
template std::vector<size_t> ChosenTracks(const std::vector<SubtitleTrackFacts>&,
                                          const TrackChoice&, const char*, std::string&);

std::string AudioTrackLabel(size_t position, const AudioTrackFacts& track) {
    std::string label = IntToStr(static_cast<int64_t>(position + 1)) + ":";
    std::string sep = " ";
    for (const std::string* part : {&track.language, &track.layout}) {
        if (part->empty())
            continue;
        label += sep + *part;
        sep = ", ";
    }
    // If sep is still " ", neither language nor layout was added, and only then is the codec
    // shown, as in "3: aac". With both present, the label reads "2: fre, 5.1".
    if (sep == " ")
        label += " " + track.codec;
    return label;
}

std::string SubtitleTrackLabel(size_t position, const SubtitleTrackFacts& track) {
    std::string label = IntToStr(static_cast<int64_t>(position + 1)) + ":";
    if (!track.language.empty())
        label += " " + track.language + ",";
    return label + (track.picture ? " pictures" : " text");
}

// Index 0 is All, the track at position p sits at index p + 1, and None is last. ChoiceOfCaption
// relies on this order.
std::vector<std::string> AudioChoiceCaptions(const StreamFacts& streams) {
    std::vector<std::string> captions = {kAllTracks};
    for (size_t i = 0; i < streams.audio.size(); ++i)
        captions.push_back(AudioTrackLabel(i, streams.audio[i]));
    captions.push_back(kNoTracks);
    return captions;
}

std::vector<std::string> SubtitleChoiceCaptions(const StreamFacts& streams) {
    std::vector<std::string> captions = {kAllTracks};
    for (size_t i = 0; i < streams.subtitles.size(); ++i)
        captions.push_back(SubtitleTrackLabel(i, streams.subtitles[i]));
    captions.push_back(kNoTracks);
    return captions;
}

std::string ChoiceCaption(const TrackChoice& choice, const std::vector<std::string>& captions) {
    switch (choice.kind) {
        case TrackChoice::Kind::All:
            return kAllTracks;
        case TrackChoice::Kind::None:
            return kNoTracks;
        case TrackChoice::Kind::Number: {
            // The colon keeps track 1 from matching "12: …". A number with no caption among the
            // list shows as the bare number.
            const std::string prefix = IntToStr(choice.number) + ":";
            for (const std::string& c : captions)
                if (c.rfind(prefix, 0) == 0)
                    return c;
            return IntToStr(choice.number);
        }
        case TrackChoice::Kind::Language:
            return choice.language;
    }
    return kAllTracks;
}

bool ChoiceOfCaption(std::string_view caption, const std::vector<std::string>& captions,
                     TrackChoice& choice) {
    // Because the list begins with All, the caption at index i is track i, counted from 1. In
    // {"All", "1: eng, text", "None"}, the second caption gives Number 1. All and None are
    // recognised by their text. A caption not in the list leaves `choice` unchanged.
    for (size_t i = 0; i < captions.size(); ++i) {
        if (captions[i] != caption)
            continue;
        if (caption == kAllTracks)
            choice = TrackChoice{};
        else if (caption == kNoTracks)
            choice = TrackChoice{TrackChoice::Kind::None, 0, {}};
        else
            choice = TrackChoice{TrackChoice::Kind::Number, static_cast<int>(i), {}};
        return true;
    }
    return false;
}
